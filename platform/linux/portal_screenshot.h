// The desktop portal's screenshot and colour picker (org.freedesktop.portal.Screenshot on the
// session bus), for desktops whose compositor lets no client read the screen (GNOME, KDE). Each
// call is answered later through a Request object: its path comes from the program's name on
// the bus and a token of the call's own, so its Response signal is listened for before the call
// goes out. The picture comes back as an address: only a file:// path to a regular file is read.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/color.h"
#include "platform/colour_sampler.h"
#include "platform/run_loop.h"

namespace sdbus {
class IConnection;
class IProxy;
class Variant;
}  // namespace sdbus

namespace pelko::platform {

class LoopBus;

// What a Response says: the user's answer and, for a screenshot, the picture's path; for
// PickColor, the colour.
struct PortalAnswer {
    bool granted = false;  // response 0; 1 is the user's cancel, 2 anything else
    std::optional<std::filesystem::path> picture;
    std::optional<Color> colour;
};
// Reads a Response's code and results; an address that is not a local file's, or a colour out
// of 0…1, reads as none.
PortalAnswer readPortalAnswer(uint32_t response, const std::map<std::string, sdbus::Variant>& results);
// The picture the portal wrote, read as it lies (no link followed, a regular file, at most
// `limit` bytes); none otherwise.
std::optional<std::string> readPortalPicture(const std::filesystem::path& path, size_t limit = 256u << 20);

class PortalScreenshot {
public:
    static constexpr const char* service = "org.freedesktop.portal.Desktop";
    static constexpr const char* objectPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* interface = "org.freedesktop.portal.Screenshot";
    static constexpr const char* requestInterface = "org.freedesktop.portal.Request";

    // None when the session bus or a portal with Screenshot is not there (the bus starts the
    // portal when asked). `connection`: a bus of the tests' own.
    static std::unique_ptr<PortalScreenshot> make(RunLoop& loop);
    static std::unique_ptr<PortalScreenshot> make(RunLoop& loop, std::unique_ptr<sdbus::IConnection> connection);
    ~PortalScreenshot();
    PortalScreenshot(const PortalScreenshot&) = delete;
    PortalScreenshot& operator=(const PortalScreenshot&) = delete;

    uint32_t version() const { return version_; }
    // The user takes a picture of the screen or an area of it (interactive); `done` gets its
    // bytes (a PNG), or none when cancelled or refused. Once, later, on the main loop.
    void takePicture(std::function<void(std::optional<std::string>)> done);
    // The user picks a colour anywhere on screen (version 2 and later).
    void pickColour(std::function<void(std::optional<Color>)> done);

private:
    PortalScreenshot(RunLoop& loop, std::unique_ptr<LoopBus> bus, uint32_t version);
    struct Request;
    void ask(const std::string& method, std::function<void(PortalAnswer)> done);
    void answered(Request* request, PortalAnswer answer);

    RunLoop& loop_;
    std::unique_ptr<LoopBus> bus_;
    std::unique_ptr<sdbus::IProxy> portal_;
    uint32_t version_ = 0;
    uint64_t tokens_ = 0;
    std::vector<std::unique_ptr<Request>> requests_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The colour picker through the portal's PickColor.
class PortalColourSampler final : public ColourSampler {
public:
    explicit PortalColourSampler(PortalScreenshot& portal) : portal_(portal) {}
    void sample(std::function<void(std::optional<Color>)> done) override { portal_.pickColour(std::move(done)); }

private:
    PortalScreenshot& portal_;
};

}  // namespace pelko::platform
