/*
 * Keeps a pointer and buttons in memory and sends each change to the subscribers. Wheel steps go
 * from scroll() through ScrollPhases, which labels them and later adds an end from a run-loop
 * timer, and come out of the scrolled signal. The shared input falls back to such a memory one on
 * the main loop.
 */
#include "platform/global_input.h"

#include "platform/screens.h"
#include "platform/service_slot.h"

namespace pelko::platform {

GlobalInput& GlobalInput::shared() {
    static MemoryGlobalInput fallback(RunLoop::main());
    return ServiceSlot<GlobalInput>::get(fallback);
}

void GlobalInput::setShared(GlobalInput* input) { ServiceSlot<GlobalInput>::set(input); }

Point pointerAwayFrom(Point lastSeen) {
    const auto screens = ScreensService::shared().screens();
    // Here y grows upwards, so minY is the bottom edge: in a frame from 0 to 1080, (500, 900)
    // becomes (500, 0).
    for (const auto& s : screens)
        if (s.frame.contains(lastSeen)) return {lastSeen.x, s.frame.minY()};
    if (screens.empty()) return {lastSeen.x, lastSeen.y - 1e6};
    return {screens.front().frame.midX(), screens.front().frame.minY()};
}

ScrollPhases::ScrollPhases(RunLoop& loop, std::function<void(const ScrollEvent&)> deliver)
    : loop_(loop), deliver_(std::move(deliver)) {}

void ScrollPhases::step(ScrollEvent event) {
    event.phase = inGesture_ ? ScrollPhase::changed : ScrollPhase::began;
    inGesture_ = true;
    last_ = event;
    // Replacing end_ drops the earlier timer, so steps at 0, 0.1 and 0.39 s bring one end, at 0.69
    // s.
    end_ = loop_.schedule(gap, [this] {
        inGesture_ = false;
        ScrollEvent end = last_;
        end.scrollingDeltaX = end.scrollingDeltaY = 0;
        end.phase = ScrollPhase::ended;
        end.uptime = loop_.uptime();
        deliver_(end);
    });
    deliver_(event);
}

MemoryGlobalInput::MemoryGlobalInput(RunLoop& loop)
    : loop_(loop), phases_(loop, [this](const ScrollEvent& e) { scrolled.send(e); }) {}

void MemoryGlobalInput::moveTo(Point p) {
    location_ = p;
    mouseMoved.send(p);
}

void MemoryGlobalInput::press(MouseButton button) {
    // The state changes before the signal goes out, so subscribers read the new buttons.
    // MouseButton::other has no bit and only sends its event.
    buttons_ |= MouseButtons::bit(button);
    mouseDown.send(ButtonEvent{button, location_});
}

void MemoryGlobalInput::release(MouseButton button) {
    buttons_ &= ~MouseButtons::bit(button);
    mouseUp.send(ButtonEvent{button, location_});
}

void MemoryGlobalInput::scroll(double deltaX, double deltaY, bool precise, bool natural) {
    ScrollEvent e;
    e.scrollingDeltaX = deltaX;
    e.scrollingDeltaY = deltaY;
    e.hasPreciseScrollingDeltas = precise;
    e.isDirectionInvertedFromDevice = natural;
    e.location = location_;
    e.uptime = loop_.uptime();
    phases_.step(e);
}

}  // namespace pelko::platform
