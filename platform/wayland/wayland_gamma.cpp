/*
 * Shows gamma tables on outputs through one control per output, made on demand. Both read and
 * write go through control(), which finds the output, takes its control and waits for the
 * compositor's size or refusal. A write sends the samples in a memory file and keeps the table for
 * later reads. Controls are let go through release() when the output is gone, a straight ramp is
 * written or a write is refused.
 */
#include "platform/wayland/wayland_gamma.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland/wlr-gamma-control-unstable-v1-client.h>

#include <algorithm>
#include <cmath>

#include "platform/system_log.h"

namespace pelko::platform {

// The listener data is the output's Control, not the WaylandGamma object. The callbacks only
// record what came; control() and write() look at it after their sync.
struct WaylandGamma::Listeners {
    static void gammaSize(void* data, zwlr_gamma_control_v1*, uint32_t size) {
        static_cast<Control*>(data)->size = size;
    }
    static void failed(void* data, zwlr_gamma_control_v1*) { static_cast<Control*>(data)->failed = true; }
    static constexpr zwlr_gamma_control_v1_listener listener{gammaSize, failed};
};

std::unique_ptr<WaylandGamma> WaylandGamma::make(WaylandConnection& connection) {
    if (!connection.globals().gammaControl) return nullptr;
    return std::unique_ptr<WaylandGamma>(new WaylandGamma(connection));
}

WaylandGamma::~WaylandGamma() {
    for (auto& [id, c] : controls_)
        if (c.control) zwlr_gamma_control_v1_destroy(c.control);
    connection_.flush();
}

// These ids are the registry names that read and write take.
std::vector<uint32_t> WaylandGamma::active() {
    std::vector<uint32_t> ids;
    for (const auto* o : connection_.outputs()) ids.push_back(o->globalName);
    return ids;
}

WaylandGamma::Control* WaylandGamma::control(uint32_t id) {
    const WaylandOutput* output = nullptr;
    for (const auto* o : connection_.outputs())
        if (o->globalName == id) output = o;
    if (!output) {
        release(id);
        return nullptr;
    }
    auto [it, added] = controls_.try_emplace(id);
    Control& c = it->second;
    // Only the first call asks the compositor. A refused entry stays in the table, so later calls
    // return null without asking or logging again.
    if (added) {
        c.control = zwlr_gamma_control_manager_v1_get_gamma_control(connection_.globals().gammaControl, output->output);
        // The control's data stays put: the map's nodes do not move.
        zwlr_gamma_control_v1_add_listener(c.control, &Listeners::listener, &c);
        connection_.sync();
        if (c.failed)
            platformNotice("The compositor gives no gamma ramps for " + output->name +
                           " (it has none, or another program holds them): the warm screen leaves it as it is");
    }
    // A size of 0 means that none has come, and a ramp needs at least a first and a last sample.
    if (c.failed || c.size < 2) return nullptr;
    return &c;
}

// The proxy is destroyed before its entry is erased, because its listener data points into that
// entry. Pointers from control() for this id are invalid afterwards.
void WaylandGamma::release(uint32_t id) {
    auto it = controls_.find(id);
    if (it == controls_.end()) return;
    if (it->second.control) zwlr_gamma_control_v1_destroy(it->second.control);
    controls_.erase(it);
    connection_.flush();
}

std::optional<GammaTable> WaylandGamma::read(uint32_t id) {
    Control* c = control(id);
    if (!c) return std::nullopt;
    return c->shown.value_or(identityTable(c->size));
}

bool WaylandGamma::write(uint32_t id, const GammaTable& table) {
    Control* c = control(id);
    if (!c || table.size() != c->size || table.green.size() != c->size || table.blue.size() != c->size) return false;
    const GammaTable straight = identityTable(c->size);
    // Values within half a 16-bit step, about 0.0000076, count as equal.
    auto near = [](const std::vector<float>& a, const std::vector<float>& b) {
        for (size_t i = 0; i < a.size(); ++i)
            if (std::abs(a[i] - b[i]) > 0.5f / 65535.f) return false;
        return true;
    };
    if (near(table.red, straight.red) && near(table.green, straight.green) && near(table.blue, straight.blue)) {
        // The compositor's own ramps come back as the control goes.
        release(id);
        return true;
    }
    // Red, green and blue samples, 16 bits each, in a file the compositor reads once.
    const size_t bytes = size_t(c->size) * 3 * sizeof(uint16_t);
    // A ramp of 256 entries takes 256 * 3 * 2 = 1536 bytes.
    const int fd = memfd_create("pelko-gamma", MFD_CLOEXEC);
    if (fd < 0) return false;
    std::vector<uint16_t> samples;
    samples.reserve(size_t(c->size) * 3);
    // The channels follow one another whole, not interleaved. A value of 0.5 becomes 32768, and
    // 1.2 is clamped to 1 and becomes 65535.
    for (const auto* channel : {&table.red, &table.green, &table.blue})
        for (float v : *channel) samples.push_back(uint16_t(std::lround(std::clamp(v, 0.f, 1.f) * 65535.f)));
    bool written = true;
    // A write may take only part of the bytes, so the loop goes on from where it stopped; an error
    // or a count of 0 ends it as a failure.
    for (size_t at = 0; written && at < bytes;) {
        const ssize_t n = ::write(fd, reinterpret_cast<const char*>(samples.data()) + at, bytes - at);
        written = n > 0;
        if (written) at += size_t(n);
    }
    // The compositor's descriptor shares this file offset, which stands at the end after writing,
    // so it has to go back to the start.
    if (!written || lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return false;
    }
    // libwayland duplicates the descriptor as it queues the request, so this one can be closed
    // straight away.
    zwlr_gamma_control_v1_set_gamma(c->control, fd);
    ::close(fd);
    connection_.sync();
    if (c->failed) {
        release(id);
        return false;
    }
    // Kept only once the sync has brought no refusal, so read does not report a table that was
    // turned down.
    c->shown = table;
    return true;
}

}  // namespace pelko::platform
