// The time as components see it: a wall date and a monotonic uptime, both in seconds.
// Only platform/ reads the system clocks; components take a Clock (usually the run loop).
#pragma once

namespace pelko {

// Seconds since 1970-01-01 00:00 UTC.
using Date = double;

class Clock {
public:
    virtual ~Clock() = default;
    virtual Date now() const = 0;
    // Seconds since some fixed point; never jumps.
    virtual double uptime() const = 0;
};

namespace platform {
// The real clocks.
Date systemNow();
double systemUptime();
}  // namespace platform

}  // namespace pelko
