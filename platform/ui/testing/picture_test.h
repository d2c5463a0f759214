// Picture tests: a rendered bitmap against a reference PNG in the tree, strictly: a channel may
// be off by rounding, and a handful of scattered pixels by more, but no group of touching
// pixels larger than an anti-aliased edge gives (a changed character fails). Run with
// PELKO_UPDATE_PICTURES=1 to write the references on purpose (each rewritten one is announced;
// look at it before committing it); under CI that is refused.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/bitmap.h"
#include "platform/ui/view.h"
#include "platform/ui/view_host.h"

namespace pelko::ui::testing {

// reference: a path below the source tree, e.g. "notch/testdata/resting_handle.png".
::testing::AssertionResult matchesReference(const Bitmap& picture, const std::string& reference);

// Whether two bitmaps of one size hold the same bytes (two ways of drawing one frame).
bool samePixels(const Bitmap& a, const Bitmap& b);

// The size a view chooses for an offer (default environment).
Size sizeFor(const View& view, ProposedSize offer);
// Presses (pointer down and up at its middle) the element whose accessibility label is
// `label` in what the host shows; false when there is none.
bool pressLabelled(ViewHost& host, const std::string& label);
// The middle of the element whose accessibility label is `label` in what the host shows, in
// host points; none when there is none.
std::optional<Point> centreOfLabelled(const ViewHost& host, const std::string& label);
// The accessibility labels of the elements, in their order.
std::vector<std::string> labelsOf(const std::vector<AccessibilityElement>& elements);
// Types the text a key press a character, as a keyboard would.
void typeKeys(ViewHost& host, const std::string& text);
// The frames of the drawn leaves (shapes, texts, images) of a view laid out in size, in drawing order.
std::vector<Rect> drawnFrames(const View& view, Size size);

}  // namespace pelko::ui::testing
