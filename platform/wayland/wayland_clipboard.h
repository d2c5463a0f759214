// The desktop's clipboard on a wlroots compositor (or any that offers zwlr_data_control_manager_v1):
// the program's general pasteboard and what the clipboard history reads, without a focused
// window, as the X form reads the CLIPBOARD selection. Every new selection moves the change
// count, the program's own at its write. Reads come through pipes from the program that owns
// the selection; what the program owns itself is answered from what it holds.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/pasteboard.h"
#include "platform/published.h"
#include "platform/wayland/wayland_connection.h"

struct zwlr_data_control_device_v1;
struct zwlr_data_control_offer_v1;
struct zwlr_data_control_source_v1;

namespace pelko::platform {

class WaylandClipboard final : public Pasteboard {
public:
    // None when the compositor offers no data control or the seat is missing.
    static std::unique_ptr<WaylandClipboard> make(WaylandConnection& connection);
    ~WaylandClipboard() override;
    WaylandClipboard(const WaylandClipboard&) = delete;
    WaylandClipboard& operator=(const WaylandClipboard&) = delete;

    void clear() override;
    void writeString(const std::string& text) override;
    void writePicture(std::shared_ptr<const Picture> picture) override;
    void write(Contents contents) override;
    void readString(std::function<void(std::optional<std::string>)> done) override;
    int changeCount() const override { return changes_; }
    void readTypes(std::function<void(std::optional<std::vector<std::string>>)> done) override;
    void readData(const std::string& type, size_t limit, std::function<void(std::optional<std::string>)> done) override;

    // Fires with every new selection (the program's own too).
    Signal<> changed;
    static constexpr size_t defaultLimit = 32u << 20;
    double timeout = 2;  // seconds a read waits for the owner's next bytes

private:
    explicit WaylandClipboard(WaylandConnection& connection);
    struct Listeners;
    friend struct Listeners;
    void own(std::optional<Contents> contents);
    void selected(zwlr_data_control_offer_v1* offer);
    // The offer's type to ask for the bytes of `type` (its text under the name it offers).
    std::optional<std::string> offeredName(const std::string& type) const;

    WaylandConnection& connection_;
    zwlr_data_control_device_v1* device_ = nullptr;
    std::map<zwlr_data_control_offer_v1*, std::vector<std::string>> offers_;  // their types, as they come
    zwlr_data_control_offer_v1* current_ = nullptr;
    zwlr_data_control_source_v1* source_ = nullptr;
    std::optional<Contents> owned_;
    int echoes_ = 0;  // selections of the program's own still to come back
    bool first_ = true;
    int changes_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelko::platform
