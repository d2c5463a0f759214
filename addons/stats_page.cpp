// The stats page's shared text helpers (the page itself is drawn in stats_page_view.cpp).
#include "addons/stats_page.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "platform/locale_text.h"

namespace pelko {

std::string StatsPage::gigabytes(double bytes) {
    // NaN and infinity count as 0 bytes; 1073741824 is 1024 cubed.
    double gib = std::isfinite(bytes) ? bytes / 1073741824.0 : 0;
    return platform::decimalText(gib, 1);
}

std::string StatsPage::size(double bytes) {
    int64_t whole = std::isfinite(bytes) && std::fabs(bytes) < 9.2e18 ? int64_t(bytes) : 0;  // the fraction is dropped
    // The range check above keeps the value clear of the lowest int64, so the negation fits and
    // the call recurses once.
    if (whole < 0) return "-" + size(-double(whole));
    if (whole < 1000) return std::to_string(whole) + (whole == 1 ? " byte" : " bytes");
    static const char* units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    static const int decimals[] = {0, 1, 2, 2, 2, 2};
    double v = double(whole) / 1000;
    int u = 0;
    auto rounded = [&](double x, int d) {
        double f = std::pow(10.0, d);
        return std::round(x * f) / f;
    };
    // The rounded value picks the unit: 999,600 bytes would round to 1000 KB, so it moves on to
    // 0.9996 MB and prints as 1 MB.
    while (u < 5 && rounded(v, decimals[u]) >= 1000) {
        v /= 1000;
        ++u;
    }
    return platform::decimalText(rounded(v, decimals[u]), decimals[u]) + " " + units[u];
}

}  // namespace pelko
