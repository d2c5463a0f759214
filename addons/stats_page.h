// The system-stats page. Its byte-count text is shared: the downloads and drive alerts and
// the drives page write sizes with it.
// FIXME: the page itself comes with the add-ons issue.
#pragma once

#include <string>

namespace pelko {

struct StatsPage {
    // Decimal multiples of 1000, file style: "0 bytes", "1 byte", "999 bytes", "12 KB", "1.5 MB", "2.25 GB".
    static std::string size(double bytes);
};

}  // namespace pelko
