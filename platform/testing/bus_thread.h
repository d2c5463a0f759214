// Test support: a stand-in service's D-Bus connection served on a thread of its own. The
// thread answers calls as they come; run() makes a change there (emitting signals, changing
// what the getters return) and waits until it is done. Gone with this object, after the jobs
// already given.
#pragma once

#include <functional>
#include <memory>

namespace sdbus {
class IConnection;
}

namespace pelko::testing {

class BusThread {
public:
    explicit BusThread(sdbus::IConnection& bus);
    ~BusThread();
    BusThread(const BusThread&) = delete;
    BusThread& operator=(const BusThread&) = delete;

    void run(std::function<void()> job);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace pelko::testing
