/*
 * Picks one backlight device at construction and remembers its folder name, whether its file may
 * be written and whether a logind session answered. The level itself is never kept: get and set
 * read the device's files anew on each call, and both first ask builtInDisplay whether the device
 * is still there. Setting tries the session first and turns to the file when there is no session
 * or its call throws.
 */
#include "platform/linux/sysfs_backlight.h"

#include <sdbus-c++/sdbus-c++.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <vector>

#include "platform/linux/loop_bus.h"
#include "platform/system_log.h"

namespace pelko::platform {

namespace fs = std::filesystem;

namespace {

std::string firstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// Lower is better.
int rank(const fs::path& device) {
    auto type = firstLine(device / "type");
    std::error_code ec;
    // Without a link this gives an empty path instead of throwing, so a raw device that has none
    // ranks 2, not 0.
    auto target = fs::read_symlink(device / "device", ec).string();
    bool panel = target.find("eDP") != std::string::npos || target.find("LVDS") != std::string::npos ||
                 target.find("DSI") != std::string::npos;
    if (type == "raw" && panel) return 0;
    if (type == "firmware") return 1;
    if (type == "raw") return 2;
    if (type == "platform") return 3;
    return 4;
}

}  // namespace

std::optional<std::string> SysfsBacklight::choose(const fs::path& root) {
    std::error_code ec;
    std::vector<std::pair<int, std::string>> found;
    // A root that cannot be opened yields an empty range here, so it ends as "no device" like an
    // empty folder.
    for (auto& entry : fs::directory_iterator(root, ec)) {
        if (!fs::exists(entry.path() / "max_brightness")) continue;
        found.emplace_back(rank(entry.path()), entry.path().filename().string());
    }
    if (found.empty()) return std::nullopt;
    // Pairs compare by rank and then by name, so equal ranks do not depend on the folder's listing
    // order: acpi_video0 wins over acpi_video1.
    std::sort(found.begin(), found.end());
    return found.front().second;
}

SysfsBacklight::SysfsBacklight(RunLoop& loop, fs::path root, std::unique_ptr<sdbus::IConnection> system)
    : root_(std::move(root)) {
    device_ = choose(root_).value_or("");
    writable_ = !device_.empty() && access((root_ / device_ / "brightness").c_str(), W_OK) == 0;
    if (!system || device_.empty()) return;
    try {
        bus_ = std::make_unique<LoopBus>(loop, std::move(system));
        session_ =
            sdbus::createProxy(bus_->connection(), "org.freedesktop.login1", "/org/freedesktop/login1/session/auto");
        // Only a session that answers can set the brightness.
        session_->getProperty("Id").onInterface("org.freedesktop.login1.Session");
        bus_->scheduleProcess();
    } catch (const sdbus::Error& e) {
        // Without the proxy, canSet and set go by writable_ alone.
        session_.reset();
        if (!writable_)
            platformNotice("backlight: logind has no session for us (" + e.getMessage() + "): it cannot be set");
    }
}

SysfsBacklight::~SysfsBacklight() = default;

std::optional<uint32_t> SysfsBacklight::builtInDisplay() {
    if (device_.empty() || !fs::exists(root_ / device_)) return std::nullopt;
    return panel;
}

std::optional<long> SysfsBacklight::number(const char* file) const {
    auto text = firstLine(root_ / device_ / file);
    char* end = nullptr;
    // strtol stops at the first character that is no digit; when it has consumed nothing, end
    // still points at the start and there is no number.
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || end == text.c_str()) return std::nullopt;
    return v;
}

int32_t SysfsBacklight::get(uint32_t display, float& value) {
    if (display != panel || !builtInDisplay()) return -1;
    auto max = number("max_brightness");
    auto now = number("brightness");
    if (!max || !now || *max <= 0) return -1;
    value = std::clamp(float(*now) / float(*max), 0.0f, 1.0f);
    return 0;
}

void SysfsBacklight::set(uint32_t display, float value) {
    if (display != panel || !builtInDisplay() || !std::isfinite(value)) return;
    auto max = number("max_brightness");
    if (!max || *max <= 0) return;
    // With a maximum of 10, 0.34 gives 3.4 and so 3, while 0 is raised to 1. The check for a
    // positive maximum must come first, as clamp needs its lower bound not to exceed the upper.
    auto raw = uint32_t(std::clamp(std::lround(double(value) * double(*max)), 1L, *max));
    if (session_) {
        try {
            session_->callMethod("SetBrightness")
                .onInterface("org.freedesktop.login1.Session")
                .withArguments(std::string("backlight"), device_, raw);
            bus_->scheduleProcess();
            return;
        } catch (const sdbus::Error& e) {
            bus_->scheduleProcess();
            if (!writable_) {
                // A slider may call this many times in a row, so the refusal is logged once per
                // object.
                if (!saidRefused_) platformNotice("backlight: logind refused the brightness (" + e.getMessage() + ")");
                saidRefused_ = true;
                return;
            }
        }
    }
    if (!writable_) return;
    std::ofstream out(root_ / device_ / "brightness");
    out << raw << '\n';
}

}  // namespace pelko::platform
