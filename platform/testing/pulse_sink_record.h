// Sink records shaped as libpulse hands them to its callbacks, for tests of what the sound
// server's devices read as: the ports with their types and availability, the active one among
// them, and the sink's properties.
#pragma once

#include <pulse/def.h>
#include <pulse/introspect.h>
#include <pulse/proplist.h>
#include <pulse/volume.h>

#include <string>
#include <utility>
#include <vector>

namespace pelko::testing {

class SinkRecord {
public:
    struct Port {
        std::string name, description;
        uint32_t type = PA_DEVICE_PORT_TYPE_UNKNOWN;
        int available = PA_PORT_AVAILABLE_UNKNOWN;
    };

    SinkRecord(std::string name, std::string description, std::vector<std::pair<std::string, std::string>> properties,
               std::vector<Port> ports, const std::string& active = "")
        : name_(std::move(name)), description_(std::move(description)), ports_(std::move(ports)) {
        info_.name = name_.c_str();
        info_.index = 7;
        info_.description = description_.c_str();
        info_.driver = "module-alsa-card.c";
        info_.proplist = pa_proplist_new();
        for (auto& [key, value] : properties) pa_proplist_sets(info_.proplist, key.c_str(), value.c_str());
        pa_cvolume_set(&info_.volume, 2, PA_VOLUME_NORM / 2);
        info_.monitor_source = PA_INVALID_INDEX;
        info_.card = 0;
        port_infos_.resize(ports_.size());
        for (size_t i = 0; i < ports_.size(); ++i) {
            auto& p = port_infos_[i];
            p.name = ports_[i].name.c_str();
            p.description = ports_[i].description.c_str();
            p.priority = uint32_t(10000 - 100 * i);
            p.available = ports_[i].available;
            p.type = ports_[i].type;
            pointers_.push_back(&p);
            if (ports_[i].name == active) info_.active_port = &p;
        }
        pointers_.push_back(nullptr);
        info_.n_ports = uint32_t(ports_.size());
        info_.ports = ports_.empty() ? nullptr : pointers_.data();
    }
    ~SinkRecord() { pa_proplist_free(info_.proplist); }
    SinkRecord(const SinkRecord&) = delete;
    SinkRecord& operator=(const SinkRecord&) = delete;

    const pa_sink_info& info() const { return info_; }

    // A laptop's built-in card as the server's ALSA card module gives it: speakers and a
    // headphone jack on one sink.
    static std::vector<std::pair<std::string, std::string>> builtInProperties() {
        return {{"device.api", "alsa"},
                {"device.bus", "pci"},
                {"device.class", "sound"},
                {"device.form_factor", "internal"}};
    }

private:
    std::string name_, description_;
    std::vector<Port> ports_;
    std::vector<pa_sink_port_info> port_infos_;
    std::vector<pa_sink_port_info*> pointers_;
    pa_sink_info info_{};
};

}  // namespace pelko::testing
