// Keeps the display awake: while a hold lasts the desktop neither blanks the screen nor lets
// the computer sleep on idle. Stay awake and the lock-screen cover's screen light each take a
// hold and release it; a hold also ends when this process ends.
//
//   auto hold = IdleInhibitor::shared().inhibit("Pelko: Stay awake");
//   if (hold != IdleInhibitor::none) … ; IdleInhibitor::shared().release(hold);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelko::platform {

class IdleInhibitor {
public:
    using Hold = uint32_t;
    static constexpr Hold none = 0;

    virtual ~IdleInhibitor() = default;
    // Takes a hold under the reason; none when the desktop refused it or no way is open.
    virtual Hold inhibit(const std::string& reason) = 0;
    // Ends a hold; none, or a hold already ended, does nothing.
    virtual void release(Hold hold) = 0;
    // The reasons of the holds the desktop itself lists for this program, where it can be
    // asked; none when it cannot tell.
    virtual std::optional<std::vector<std::string>> listedHolds() = 0;
    // Tells the desktop the user is active now, as input would: a blanked screen lights up and
    // the idle countdown starts again. False when no way is open.
    virtual bool declareUserActivity() = 0;

    // The program installs the desktop's; the default keeps holds in memory.
    static IdleInhibitor& shared();
    static void setShared(IdleInhibitor* inhibitor);
};

}  // namespace pelko::platform
