// Brings another program's window forward, found by the process that owns it. The X form asks
// the window manager through _NET_ACTIVE_WINDOW for the first window whose _NET_WM_PID is the
// process; without a display nothing is found.
#pragma once

#include <vector>

namespace pelko::platform {

class WindowActivation {
public:
    virtual ~WindowActivation() = default;
    // False when the process shows no window.
    virtual bool activate(int pid) = 0;

    static WindowActivation& shared();
    // The program installs the X form; nullptr restores the one that finds nothing.
    static void setShared(WindowActivation* service);
};

// Records what it was asked; the processes in `windows` have one.
class MemoryWindowActivation final : public WindowActivation {
public:
    bool activate(int pid) override;
    std::vector<int> windows;
    std::vector<int> activated;
};

}  // namespace pelko::platform
