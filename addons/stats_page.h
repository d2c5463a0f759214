// The system-stats page of the open notch: two cards with the processor and memory load and
// their recent history as small line graphs, and three pills with the free disk space and the
// download and upload rates. Showing it makes the stats model sample; it stops when the page goes.
//
// Its two text helpers are shared: the downloads alert and the drives page write byte counts
// with size(), the self-test prints both.
#pragma once

#include <string>
#include <vector>

#include "addons/system_stats.h"
#include "platform/ui/shape.h"
#include "platform/ui/view.h"

namespace pelko {

// A line through the values (each 0…1, clamped), the newest on the right edge; the full
// width holds `capacity` of them, so a short history leaves the left part empty.
struct Sparkline {
    std::vector<double> values;
    int capacity = 40;
    ui::Path path(const Rect& rect) const;
    ui::Shape shape() const;
};

struct StatsPage {
    SystemStats& stats;

    ui::View body() const;

    // Bytes as gibibytes, with at most one fraction digit in the locale's form and no unit
    // (16 GiB → "16", 12.5 GiB → "12.5").
    static std::string gigabytes(double bytes);
    // Bytes in decimal multiples of 1000, file style: "0 bytes", "1 byte", "999 bytes", "12 KB",
    // "1.5 MB", "2.25 GB"; zero is a number, never a word.
    static std::string size(double bytes);
};

}  // namespace pelko
