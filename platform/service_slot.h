// The shared-instance seam of a platform service: shared() gives the installed instance,
// else the default one; tests install theirs with setShared() (nullptr restores the default).
#pragma once

namespace pelko::platform {

template <class Interface>
class ServiceSlot {
public:
    static Interface& get(Interface& fallback) { return installed() ? *installed() : fallback; }
    static void set(Interface* service) { installed() = service; }

private:
    static Interface*& installed() {
        static Interface* p = nullptr;
        return p;
    }
};

}  // namespace pelko::platform
