// Removable drives and their eject state. Held by the add-on registry.
// FIXME: UDisks2 and the ejecting itself come with the monitors issue.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/published.h"

namespace pelko {

class Drives : public ObservableObject {
public:
    struct Drive {
        std::string id;
        std::filesystem::path url;  // the volume's folder
        std::string name;
        std::optional<int64_t> free;  // bytes
        bool operator==(const Drive&) const = default;
    };
    enum class EjectState { ejecting, ejected, blocked };

    Published<std::vector<Drive>> drives{this};
    Published<std::map<std::string, EjectState>> state{this};
    std::function<void(const Drive&)> onArrive;

    // A request for the state it is in changes nothing.
    void setRunning(bool on) { running_ = on; }
    bool isRunning() const { return running_; }

    // Starts ejecting unless it is being ejected already.
    void eject(const Drive& drive) {
        auto it = state->find(drive.id);
        if (it != state->end() && it->second == EjectState::ejecting) return;
        state.modify([&](auto& s) { s[drive.id] = EjectState::ejecting; });
    }

private:
    bool running_ = false;
};

}  // namespace pelko
