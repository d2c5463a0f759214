/*
 * Publishes disks as UDisks2 objects on the bus it is given and records the calls made on them.
 * Test calls become closures that onThread runs on the bus thread, where the D-Bus handlers run
 * too, so the disk map needs no lock. Property getters read the live entry, so a change is a write
 * to the entry followed by a signal. The call log is also read from the test's thread and has a
 * mutex of its own.
 */
#include "platform/testing/fake_udisks2.h"

#include <sdbus-c++/sdbus-c++.h>

#include <map>

#include "platform/testing/bus_thread.h"

namespace pelko::testing {

namespace {
constexpr const char* root = "/org/freedesktop/UDisks2";
constexpr const char* blockInterface = "org.freedesktop.UDisks2.Block";
constexpr const char* filesystemInterface = "org.freedesktop.UDisks2.Filesystem";
constexpr const char* driveInterface = "org.freedesktop.UDisks2.Drive";
constexpr const char* loopInterface = "org.freedesktop.UDisks2.Loop";
using Options = std::map<std::string, sdbus::Variant>;

// UDisks2 sends paths as byte arrays with a closing zero byte: "/dev/sdb" becomes nine bytes.
std::vector<uint8_t> nulEnded(const std::string& s) {
    std::vector<uint8_t> out(s.begin(), s.end());
    out.push_back(0);
    return out;
}
}  // namespace

// Members are destroyed in reverse order: the thread first, then the objects, and last the
// connection they are registered on.
struct FakeUDisks2::State {
    struct Entry {
        // Disk has no default constructor, and the map's operator[] needs a default entry. The
        // objects below are declared later so that they go first, as their getters refer to this
        // disk.
        Disk disk{""};
        bool busy = false;
        std::unique_ptr<sdbus::IObject> drive, block;
    };
    std::unique_ptr<sdbus::IConnection> bus;
    std::unique_ptr<sdbus::IObject> manager;
    std::map<std::string, Entry> disks;
    std::unique_ptr<BusThread> thread;
};

FakeUDisks2::FakeUDisks2(const std::string& busAddress) : state_(std::make_unique<State>()) {
    auto& s = *state_;
    s.bus = sdbus::createSessionBusConnectionWithAddress(busAddress);
    s.bus->requestName("org.freedesktop.UDisks2");
    s.manager = sdbus::createObject(*s.bus, root);
    // The InterfacesAdded and InterfacesRemoved signals of the objects below this path depend on
    // this object manager.
    s.manager->addObjectManager();
    s.manager->finishRegistration();
    s.thread = std::make_unique<BusThread>(*s.bus);
}

FakeUDisks2::~FakeUDisks2() {
    // The objects go on the bus thread, so none disappears while a call on it is being answered;
    // only then is the thread stopped.
    onThread([](State& s) { s.disks.clear(); });
    state_->thread.reset();
}

void FakeUDisks2::onThread(std::function<void(State&)> change) {
    // The closure holds the change by reference, so this relies on run returning only after the
    // change has been made.
    state_->thread->run([this, &change] { change(*state_); });
}

void FakeUDisks2::add(const Disk& disk) {
    onThread([this, disk](State& s) {
        // The getters keep this reference. Map entries stay in place while others come and go, and
        // erasing an entry destroys its objects with it.
        auto& e = s.disks[disk.name];
        e.disk = disk;
        std::string drivePath = std::string(root) + "/drives/" + disk.name;
        // "sdb" gets the drive path drives/sdb and the block path block_devices/sdb1; "loop0"
        // keeps its bare name.
        std::string blockPath = std::string(root) + "/block_devices/" + disk.name + (disk.loop ? "" : "1");
        auto say = [this](std::string call) {
            std::lock_guard guard(lock_);
            calls_.push_back(std::move(call));
        };
        // The handlers outlive this closure and its copy of the disk, so they take the name by
        // value.
        const std::string name = disk.name;
        if (!disk.loop) {
            e.drive = sdbus::createObject(*s.bus, drivePath);
            e.drive->registerProperty("Removable").onInterface(driveInterface).withGetter([&e] {
                return e.disk.removable;
            });
            e.drive->registerProperty("MediaRemovable").onInterface(driveInterface).withGetter([] { return false; });
            e.drive->registerProperty("Ejectable").onInterface(driveInterface).withGetter([&e] {
                return e.disk.ejectable;
            });
            // Eject is only recorded; the disk stays on the bus until remove is called.
            e.drive->registerMethod("Eject").onInterface(driveInterface).implementedAs([say, name](const Options&) {
                say("eject " + name);
            });
            e.drive->finishRegistration();
            // Announced before the block, so a listener that hears of the block can already look
            // up its drive.
            e.drive->emitInterfacesAddedSignal();
        }
        e.block = sdbus::createObject(*s.bus, blockPath);
        auto* object = e.block.get();
        e.block->registerProperty("Device").onInterface(blockInterface).withGetter([name] {
            return nulEnded("/dev/" + name);
        });
        e.block->registerProperty("IdLabel").onInterface(blockInterface).withGetter([&e] { return e.disk.label; });
        e.block->registerProperty("HintSystem").onInterface(blockInterface).withGetter([&e] { return e.disk.system; });
        e.block->registerProperty("HintIgnore").onInterface(blockInterface).withGetter([&e] { return e.disk.ignore; });
        e.block->registerProperty("Drive").onInterface(blockInterface).withGetter([&e, drivePath] {
            // D-Bus has no null object path; "/" stands for no drive.
            return sdbus::ObjectPath(e.disk.loop ? "/" : drivePath);
        });
        e.block->registerProperty("MountPoints").onInterface(filesystemInterface).withGetter([&e] {
            std::vector<std::vector<uint8_t>> points;
            if (!e.disk.mountPoint.empty()) points.push_back(nulEnded(e.disk.mountPoint));
            return points;
        });
        e.block->registerMethod("Unmount")
            .onInterface(filesystemInterface)
            .implementedAs([&e, say, name, object](const Options&) {
                // The thrown error becomes the D-Bus error reply. The mount point stays and no
                // change is signalled.
                if (e.busy) {
                    say("busy " + name);
                    throw sdbus::Error("org.freedesktop.UDisks2.Error.DeviceBusy", "Target is busy");
                }
                say("unmount " + name);
                e.disk.mountPoint.clear();
                // The signal comes after the clearing because the getter supplies the value it
                // carries. It leaves before the reply to Unmount.
                object->emitPropertiesChangedSignal(filesystemInterface, {"MountPoints"});
            });
        if (disk.loop) {
            e.block->registerMethod("Delete").onInterface(loopInterface).implementedAs([say, name](const Options&) {
                say("delete " + name);
            });
        }
        e.block->finishRegistration();
        e.block->emitInterfacesAddedSignal();
    });
}

void FakeUDisks2::remove(const std::string& name) {
    onThread([name](State& s) {
        auto it = s.disks.find(name);
        if (it == s.disks.end()) return;
        // The objects send their own removal signals, so these must precede the erase. A loop
        // device has no drive to announce.
        it->second.block->emitInterfacesRemovedSignal();
        if (it->second.drive) it->second.drive->emitInterfacesRemovedSignal();
        s.disks.erase(it);
    });
}

void FakeUDisks2::mount(const std::string& name, const std::string& mountPoint) {
    onThread([name, mountPoint](State& s) {
        // An unknown name is ignored, with no signal.
        auto it = s.disks.find(name);
        if (it == s.disks.end()) return;
        it->second.disk.mountPoint = mountPoint;
        it->second.block->emitPropertiesChangedSignal(filesystemInterface, {"MountPoints"});
    });
}

void FakeUDisks2::setBusy(const std::string& name, bool busy) {
    onThread([name, busy](State& s) {
        if (auto it = s.disks.find(name); it != s.disks.end()) it->second.busy = busy;
    });
}

std::vector<std::string> FakeUDisks2::calls() const {
    std::lock_guard guard(lock_);
    return calls_;
}

}  // namespace pelko::testing
