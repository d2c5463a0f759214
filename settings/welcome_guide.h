// The welcome guide: a window of four pages that introduces the notch, shows its gestures on a
// live miniature notch, offers the add-ons, the login item and the calendar. One shared object
// for the run. Its first closing ends onboarding: it sets hasSeenWelcomeGuide, registers the
// login item when the switch was left on, calls onFirstFinish and, 8 s later, lets the add-on
// registry start the add-ons that wait for it. The window and the demo notch are made by makers
// that the program installs (their views live higher up); without them the guide only keeps
// its state, as in tests.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/notch_page.h"
#include "core/notch_presentation.h"
#include "platform/event_store.h"
#include "platform/published.h"
#include "platform/run_loop.h"

namespace pelko {

class WelcomeGuide : public ObservableObject {
public:
    enum class Page { welcome = 0, howTo = 1, addOns = 2, ready = 3 };
    enum class Gesture { point = 0, sideways = 1, down = 2 };
    static std::optional<Page> pageFromRaw(int raw);
    static Gesture gestureFromRaw(int raw);  // raw modulo 3
    static std::string_view caption(Gesture gesture);
    // The notch page the demo opens for a gesture.
    static NotchPage notchPage(Gesture gesture);
    // The closed demo's presentation at a step (music, open, airpods, volume).
    static NotchPresentation demoPresentation(int step);

    // The demo notch: a view model of the demo data, made when the window opens.
    class Demo {
    public:
        virtual ~Demo() = default;
        virtual void setPage(NotchPage page) = 0;
        virtual void setForcedPresentation(NotchPresentation presentation) = 0;
        virtual void sendChange() = 0;
        virtual void showWorldClock() = 0;
    };
    // The window on screen. close() orders it out and calls windowWillClose().
    class Window {
    public:
        virtual ~Window() = default;
        virtual void makeKeyAndOrderFront() = 0;
        virtual void close() = 0;
    };

    WelcomeGuide();
    ~WelcomeGuide() override;

    static WelcomeGuide& shared();
    // Tests put a fresh one in; nullptr restores the program's.
    static void setShared(WelcomeGuide* guide);

    Published<Page> page{this, Page::welcome};
    Published<Gesture> gesture{this, Gesture::point};
    Published<bool> opensAtLogin{this, true};
    Published<platform::CalendarAccess> calendarStatus;
    std::function<void()> onFirstFinish = [] {};
    // Each time the window has gone.
    std::function<void()> onClose;
    // Whether the machine has a camera (the program's asks the system); without one the guide
    // teaches no mirror. Unset, as in the pictures, it counts as yes.
    std::function<bool()> hasCamera;
    // The gestures the how-to page teaches, in order: point, sideways and, with a camera, down.
    std::vector<Gesture> gestures() const;
    // Starts the add-ons that wait for a finished guide, when the registry runs (the program's).
    std::function<void()> applyAddOns;

    void show();
    void show(Gesture gesture);
    void next();
    void back();
    void allowCalendar();
    void setOpensAtLogin(bool on);
    void windowWillClose();
    // Closes the window as its close button does.
    void close();

    void advanceDemo();
    void refreshStatus();

    bool isShowing() const { return open_; }
    int showCount() const { return shows_; }
    int demoStep() const { return demoStep_; }
    const std::shared_ptr<Demo>& demo() const { return demo_; }

    using DemoMaker = std::function<std::shared_ptr<Demo>()>;
    using WindowMaker = std::function<std::unique_ptr<Window>(WelcomeGuide&)>;
    void setMakers(DemoMaker demo, WindowMaker window) {
        demoMaker_ = std::move(demo);
        windowMaker_ = std::move(window);
    }
    // Lets the window go without the closing steps: quitting is not finishing the guide (the
    // program, at its end, before its display goes).
    void releaseWindow() {
        timers_.clear();
        window_.reset();
        closed_.reset();
        demo_.reset();
        open_ = false;
    }

    static constexpr double demoInterval = 2.6, statusInterval = 1.0, addOnsDelay = 8.0;

private:
    bool opensAtLoginNow() const;
    void setLoginItem(bool on) const;

    bool open_ = false;
    int shows_ = 0;
    int demoStep_ = 0;
    std::unique_ptr<Window> window_, closed_;
    std::shared_ptr<Demo> demo_;
    std::vector<platform::Cancellable> timers_;
    DemoMaker demoMaker_;
    WindowMaker windowMaker_;
    std::shared_ptr<WelcomeGuide*> self_;
};

}  // namespace pelko
