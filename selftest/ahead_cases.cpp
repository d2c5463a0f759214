#include "selftest/ahead_cases.h"

#include "monitors/camera_mirror.h"
#include "platform/camera_capture.h"
#include "platform/run_loop.h"
#include "selftest/lock_cases.h"

namespace pelko {

namespace {

// The mirror's start, retry and stop on a camera that opens and never gives a frame (one another
// program holds), in virtual time. Not FFmpeg's test source with every frame dropped: a read
// that finds nothing never leaves FFmpeg, so a reader that got there first is never stopped.
void testMirror(const Check& check) {
    using Status = CameraMirror::Status;
    platform::ManualRunLoop loop;
    platform::SilentCaptureSessions stuck;
    platform::CaptureSessions::setShared(&stuck);
    {
        CameraMirror mirror(loop);
        mirror.setRunning(true);
        auto first = mirror.session.get();
        loop.advance(CameraMirror::startTimeout + 0.05);
        bool retried = mirror.status.get() == Status::starting && mirror.session.get() != first;
        loop.advance(CameraMirror::startTimeout);
        check("mirror: a failed start is tried again once", retried && mirror.status.get() == Status::unavailable);
    }
    {
        CameraMirror mirror(loop);
        mirror.setRunning(true);
        mirror.setRunning(false);
        loop.advance(CameraMirror::stopDelay - 0.1);
        bool kept = mirror.isActive() && mirror.status.get() == Status::starting;
        loop.advance(0.2);
        check("mirror: stays ready briefly, starts or gives up quickly",
              CameraMirror::stopDelay == 5 && CameraMirror::startTimeout == 4 && kept && !mirror.isActive() &&
                  mirror.status.get() == Status::off);
    }
    platform::CaptureSessions::setShared(nullptr);
    CameraMirror fresh(loop);
    check("mirror: off until asked for", fresh.status.get() == Status::off);
}

}  // namespace

void testAhead(const Check& check) {
    // FIXME: the morning, desktop, displays, foresight, travel, done and screenshot groups join
    // with their issues, around these.
    testLock(check);
    testMirror(check);
}

}  // namespace pelko
