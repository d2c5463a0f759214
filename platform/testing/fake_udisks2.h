// Test support: UDisks2 on a private bus, as far as the drives layer uses it: an object
// manager with drives and their filesystem blocks (or loop devices), mount points that change,
// and Unmount, Eject and Loop.Delete that remember being called. It answers on a thread of its
// own; every change is made there too.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pelko::testing {

class FakeUDisks2 {
public:
    struct Disk {
        Disk(std::string name, std::string label = "", std::string mountPoint = "")
            : name(std::move(name)), label(std::move(label)), mountPoint(std::move(mountPoint)) {}
        std::string name;        // "sdb": the objects' path names
        std::string label;       // IdLabel
        std::string mountPoint;  // empty: not mounted
        bool removable = true, ejectable = true;
        bool system = false, ignore = false;
        bool loop = false;  // a loop device: a disk image, with no drive
    };

    explicit FakeUDisks2(const std::string& busAddress);
    ~FakeUDisks2();

    // Adds the drive and its block (InterfacesAdded), mounted when it has a mount point.
    void add(const Disk& disk);
    void remove(const std::string& name);
    void mount(const std::string& name, const std::string& mountPoint);
    // Unmount fails with DeviceBusy while the disk is busy.
    void setBusy(const std::string& name, bool busy);

    // "unmount sdb", "eject sdb", "delete loop0", "busy sdb", in the order they came.
    std::vector<std::string> calls() const;

private:
    struct State;
    void onThread(std::function<void(State&)> change);
    std::unique_ptr<State> state_;
    mutable std::mutex lock_;
    std::vector<std::string> calls_;
};

}  // namespace pelko::testing
