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
#include <vector>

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

    // None when there is no session bus or no portal on it, running or startable (the bus
    // starts it when asked). Whether it offers Screenshot, and which version, comes later
    // (whenKnown). `connection`: a bus of the tests' own.
    static std::unique_ptr<PortalScreenshot> make(RunLoop& loop);
    static std::unique_ptr<PortalScreenshot> make(RunLoop& loop, std::unique_ptr<sdbus::IConnection> connection);
    ~PortalScreenshot();
    PortalScreenshot(const PortalScreenshot&) = delete;
    PortalScreenshot& operator=(const PortalScreenshot&) = delete;

    // Once the portal has said its Screenshot's version (none: it offers no Screenshot), on
    // the main loop; at once when it has already said it.
    void whenKnown(std::function<void(std::optional<uint32_t>)> done);
    // The user takes a picture of the screen or an area of it (interactive); `done` gets its
    // bytes (a PNG), or none when cancelled or refused. Once, later, on the main loop.
    void takePicture(std::function<void(std::optional<std::string>)> done);
    // The user picks a colour anywhere on screen (version 2 and later; asked once the version
    // is known).
    void pickColour(std::function<void(std::optional<Color>)> done);

private:
    PortalScreenshot(RunLoop& loop, std::unique_ptr<LoopBus> bus);
    struct Request;
    void known(std::optional<uint32_t> version);
    void ask(const std::string& method, std::function<void(PortalAnswer)> done);
    void answered(Request* request, PortalAnswer answer);

    RunLoop& loop_;
    std::unique_ptr<LoopBus> bus_;
    std::unique_ptr<sdbus::IProxy> portal_;
    bool versionKnown_ = false, offered_ = false;
    uint32_t version_ = 0;
    std::vector<std::function<void()>> waiting_;  // picks asked before the version came
    std::function<void(std::optional<uint32_t>)> onKnown_;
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
