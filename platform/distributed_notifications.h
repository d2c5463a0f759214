// Notifications that one program posts for any other to hear, by name, with a dictionary of
// details and the identifier of the program that posted them. Linux desktops have no such
// centre (players announce themselves over MPRIS, which the now-playing helper follows), so
// the one form is in memory: nothing arrives unless someone in this process posts it, as the
// tests do. Observers run on the poster's thread, which is the main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/property_value.h"
#include "platform/published.h"

namespace pelko::platform {

class DistributedNotifications {
public:
    using Handler = std::function<void(const PropertyDictionary& userInfo, const std::string& sender)>;

    // Every notification of that name, whoever posts it, until the subscription ends.
    [[nodiscard]] Subscription observe(const std::string& name, Handler handler);
    void post(const std::string& name, const PropertyDictionary& userInfo, const std::string& sender);

    static DistributedNotifications& shared();
    // Tests install their own; nullptr restores the shared one.
    static void setShared(DistributedNotifications* centre);

private:
    struct Entry {
        std::string name;
        Signal<PropertyDictionary, std::string> signal;
    };
    std::vector<std::unique_ptr<Entry>> entries_;
};

}  // namespace pelko::platform
