// The helper's download of covers named by an https address, on libcurl: https only, redirects
// included (at most 3), a 10 s limit, and a failure status gives nothing.
#pragma once

#include <cstddef>
#include <string>

#include "platform/property_value.h"

namespace pelko {

platform::Bytes curlArtworkDownload(const std::string& address, size_t cap);

}  // namespace pelko
