// Picture tests: a rendered bitmap against a reference PNG in the tree, with a small
// per-channel tolerance. Run with PELKO_UPDATE_PICTURES=1 to write the references on
// purpose (then look at each one before committing it).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/bitmap.h"

namespace pelko::ui::testing {

// reference: a path below the source tree, e.g. "notch/testdata/resting_handle.png".
::testing::AssertionResult matchesReference(const Bitmap& picture, const std::string& reference);

}  // namespace pelko::ui::testing
