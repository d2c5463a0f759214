#include "addons/stats_page.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace pelko {

std::string StatsPage::size(double bytes) {
    int64_t whole = std::isfinite(bytes) ? int64_t(bytes) : 0;  // the fraction is dropped
    if (whole < 0) return "-" + size(-double(whole));
    if (whole < 1000) return std::to_string(whole) + (whole == 1 ? " byte" : " bytes");
    static const char* units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    static const int decimals[] = {0, 1, 2, 2, 2, 2};
    double v = double(whole) / 1000;
    int u = 0;
    auto rounded = [&](double x, int d) { double f = std::pow(10.0, d); return std::round(x * f) / f; };
    while (u < 5 && rounded(v, decimals[u]) >= 1000) {
        v /= 1000;
        ++u;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals[u], rounded(v, decimals[u]));
    std::string text = buf;
    // Trailing zeros of the fraction are not written ("1 MB", "1.5 GB").
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    return text + " " + units[u];
}

}  // namespace pelko
