#include "moments/where_was_i.h"

#include <cmath>

namespace pelko {

void WhereWasI::note(Happening happening) {
    if (!leftAt_) return;
    happened_.insert(happened_.begin(), std::move(happening));
    if (happened_.size() > 8) happened_.pop_back();
}

void WhereWasI::leave(Date at) {
    if (!leftAt_) leftAt_ = at;
}

void WhereWasI::comeBack(Date) {
    if (!leftAt_) return;
    leftAt_.reset();
    happened_.clear();
}

std::string WhereWasI::duration(double seconds) {
    // std::round rounds halves away from zero.
    double minutes = std::round(seconds / 60);
    if (minutes < 1) return "1 min";
    if (minutes < 60) return std::to_string(int64_t(minutes)) + " min";
    double hours = std::round(seconds / 3600);
    if (hours <= 23) return hours == 1 ? "1 hour" : std::to_string(int64_t(hours)) + " hours";
    double days = std::round(seconds / 86400);
    return days < 2 ? "1 day" : std::to_string(int64_t(days)) + " days";
}

}  // namespace pelko
