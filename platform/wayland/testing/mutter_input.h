// Test support: drives mutter's pointer as a user would, through its RemoteDesktop interface
// on the session bus (a session of the tests' own, started once). mutter takes relative moves
// without a screen cast: the pointer is put in the top left corner first, and every move after
// that goes from where the last one left it. Points are global (origin at the bottom left of
// the screen, y up) on a one-screen desktop of the given size.
#pragma once

#include <memory>
#include <string>

#include "platform/geometry.h"

namespace sdbus {
class IConnection;
class IProxy;
}  // namespace sdbus

namespace pelko::testing {

class MutterInput {
public:
    MutterInput(const std::string& busAddress, Size screen);
    ~MutterInput();
    MutterInput(const MutterInput&) = delete;
    MutterInput& operator=(const MutterInput&) = delete;
    // Whether the session started (why not, when not).
    bool isReady() const { return session_ != nullptr; }
    const std::string& error() const { return error_; }

    void moveTo(Point global);
    // In steps of at most `step` points every 8 ms, as a hand glides.
    void glide(Point to, double step = 4);
    void press(int button = 0x110);  // BTN_LEFT
    void release(int button = 0x110);
    void click(int button = 0x110);
    Point location() const { return at_; }

private:
    std::unique_ptr<sdbus::IConnection> bus_;
    std::unique_ptr<sdbus::IProxy> session_;
    Size screen_;
    Point at_;
    std::string error_;
};

}  // namespace pelko::testing
