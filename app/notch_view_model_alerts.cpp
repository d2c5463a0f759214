// NotchViewModel: the alert policy and the handlers that turn events into alerts.
#include <cmath>
#include <filesystem>
#include <system_error>

#include "addons/colour_picker.h"
#include "addons/stats_page.h"
#include "app/notch_view_model.h"
#include "platform/pasteboard.h"
#include "platform/screen_capture.h"
#include "platform/locale_text.h"
#include "platform/time_zone.h"
#include "platform/workspace.h"

namespace pelko {

namespace fs = std::filesystem;

namespace {

// Leaves ringing, image and imageURL at their defaults; callers that need them set them on the
// result before show(). An empty dismissAfter means no timeout, unless the alert rings.
NotchAlert makeAlert(std::string symbol, Color tint, std::string title, std::string subtitle,
                     std::vector<NotchAlert::Action> actions, bool silent, std::optional<double> dismissAfter) {
    NotchAlert a;
    a.symbol = std::move(symbol);
    a.tint = tint;
    a.title = std::move(title);
    a.subtitle = std::move(subtitle);
    a.actions = std::move(actions);
    a.silent = silent;
    a.dismissAfter = dismissAfter;
    return a;
}

// Minutes between two instants, rounded half away from zero, at least 1.
long minutesUntil(Date from, Date to) { return std::max(1L, std::lround((to - from) / 60)); }

// For "/a/b/" the filename is empty, so the parent path "/a/b" supplies "b".
std::string fileName(const fs::path& p) {
    auto name = p.filename().string();
    // A folder's path may end in a separator.
    return name.empty() ? p.parent_path().filename().string() : name;
}

}  // namespace

// Builds a button that runs before, then the dismissal, then after; either may be empty. Only the
// dismissal is guarded here, so work that uses this must be wrapped in weakly() by the caller.
// Work that raises another alert belongs in after, since the dismissal would clear one raised in
// before.
NotchAlert::Action NotchViewModel::dismissing(std::string title, bool prominent, std::function<void()> before,
                                              std::function<void()> after) {
    NotchAlert::Action a;
    a.title = std::move(title);
    a.prominent = prominent;
    auto dismiss = weakly([this] { dismissAlert(); });
    a.run = [before = std::move(before), dismiss, after = std::move(after)] {
        if (before) before();
        dismiss();
        if (after) after();
    };
    return a;
}

// Replaces whatever alert is up; there is no queue, so handlers that should not interrupt test
// alert themselves first.
void NotchViewModel::show(NotchAlert next) {
    // Read before the move below, which leaves next unusable.
    auto id = next.id;
    bool ringing = next.ringing, silent = next.silent;
    auto delay = next.dismissAfter;
    alert = std::move(next);
    // Ringing wins over silent; an alert with neither set plays a single sound.
    if (ringing) sound.ring();
    else if (!silent) sound.play("Ping");
    // The previous alert's timeout must not carry over to this one.
    alertHide.cancel();
    // A ringing alert without its own timeout stops after 120 seconds, so an unattended timer does
    // not ring on. Others without one stay until they are dismissed or replaced.
    if (!delay && ringing) delay = 120;
    if (!delay) return;
    // A member: it ends with this model.
    alertHide = loop_.schedule(*delay, [this, id] {
        // The id ties the timeout to the alert it was set for, so it cannot take down a later one.
        if (alert.get() && alert.get()->id == id) dismissAlert();
    });
}

// The common end for buttons and the timeout. Cancelling the timeout here means a button press
// leaves no timer pending.
void NotchViewModel::dismissAlert() {
    sound.stop();
    alertHide.cancel();
    alert = std::nullopt;
}

// MARK: clock, calendar, moments, focus and AI tools

void NotchViewModel::timerFinished(const ClockState::ClockTimer& timer) {
    auto length = ClockState::format(timer.duration);
    WhereWasI::Happening note;
    note.symbol = "timer";
    note.tint = colors::orange;
    note.title = timer.title.value_or("Timer");
    note.detail = length + ", rang";
    // Noted before the alert is raised, so the event stays on record even if the alert is soon
    // replaced.
    AddOns::shared().whereWasI.note(std::move(note));

    // The button can be pressed long after this call returns, so it keeps a copy of the duration
    // rather than the timer reference. The repeated timer counts from the moment of the press.
    double duration = timer.duration;
    auto repeat = dismissing("Repeat", false, weakly([this, duration] { clock.startTimer(duration, loop_.now()); }));
    auto a = makeAlert("timer", colors::orange, timer.title.value_or("Timer Done"), length + " timer",
                       {std::move(repeat), dismissing("Stop", true)}, false, std::nullopt);
    // Selects the ringing sound and, with no timeout given above, the 120 second limit in show().
    a.ringing = true;
    show(std::move(a));
}

void NotchViewModel::alarmRinging(const ClockState::Alarm& alarm) {
    // The id is all the button needs, and copying it avoids holding on to the caller's alarm.
    // Snoozing happens before the dismissal and counts from the press.
    auto id = alarm.id;
    auto snooze = dismissing("Snooze", false, weakly([this, id] { clock.snooze(id, loop_.now()); }));
    auto a = makeAlert("alarm.fill", colors::orange, alarm.title.value_or("Alarm"), alarm.timeText(),
                       {std::move(snooze), dismissing("Stop", true)}, false, std::nullopt);
    a.ringing = true;
    show(std::move(a));
}

// Also used by announce() for a Ready moment. A start 290 seconds away reads "In 5 min", and one
// already past still reads "In 1 min". With a link the main button joins the meeting; without one
// it opens the calendar entry.
void NotchViewModel::meetingSoon(const CalendarReminders::Reminder& reminder) {
    long m = minutesUntil(loop_.now(), reminder.start);
    std::vector<NotchAlert::Action> actions;
    if (reminder.joinURL) {
        auto url = *reminder.joinURL;
        actions.push_back(dismissing("Join", true, [url] { platform::Workspace::shared().openURL(url); }));
    } else {
        actions.push_back(dismissing("Open", false, [reminder] { CalendarReminders::openInCalendar(reminder); }));
    }
    // Get Ready needs a join link, the moments add-on and its ready kind switched on. Otherwise
    // Dismiss takes its place, so the alert has two buttons in either case.
    if (reminder.joinURL && settings.addOns->contains(AddOn::moments) && settings.moments->contains(MomentKind::ready)) {
        auto openPage = weakly([this] {
            if (showPage) showPage(Page::moments);
        });
        actions.push_back(dismissing("Get Ready", false, {}, [openPage] {
            // Set before the page opens, so that the camera rule in the constructor already finds
            // the wish for a mirror when the moments page comes up. The page is opened after the
            // dismissal.
            AddOns::shared().moments.wantsMirror = true;
            openPage();
        }));
    } else {
        actions.push_back(dismissing("Dismiss", false));
    }
    show(makeAlert(reminder.joinURL ? "video.fill" : "calendar", reminder.color, reminder.title,
                   "In " + std::to_string(m) + " min · " + timeOfDay(reminder.start), std::move(actions),
                   false, 90));
}

// An announcement that comes while another alert is up or the notch is locked is dropped, not kept
// for later.
void NotchViewModel::announce(const Moments::Announcement& announcement) {
    if (alert.get() || isLocked.get()) return;
    // Turning the offer down also finishes the moment itself, after the alert has gone.
    auto notNow = [this] {
        return dismissing("Not Now", false, {}, [] { AddOns::shared().moments.finish(); });
    };
    auto momentsPage = [this](std::string title) {
        return dismissing(std::move(title), true, {}, weakly([this] {
                              if (showPage) showPage(Page::moments);
                          }));
    };
    auto now = loop_.now();
    using A = Moments::Announcement;
    // Each kind of announcement has its own branch, chosen at compile time. The final else takes
    // whatever is left, so a new kind added without a branch would be shown as the morning
    // greeting.
    std::visit(
        [&](const auto& a) {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, A::NearlyOver>) {
                auto subtitle = a.next ? "Something else at " + timeOfDay(a.next->start)
                                       : "Due to end at " + timeOfDay(a.item.end);
                show(makeAlert("hourglass", colors::orange, std::to_string(minutesUntil(now, a.item.end)) + " min left",
                               subtitle, {}, true, 7));
            } else if constexpr (std::is_same_v<T, A::FollowUp>) {
                show(makeAlert("text.badge.checkmark", colors::blue, "Anything to follow up?",
                               a.title.value_or("From your call"), {momentsPage("Add"), notNow()}, true, 20));
            } else if constexpr (std::is_same_v<T, A::Leave>) {
                // Plays a sound and stays for 40 seconds, because leaving is tied to a time; the
                // other alerts built directly in this visitor are silent and shorter.
                show(makeAlert("figure.walk", a.item.color, a.item.title,
                               timeOfDay(a.item.start) + " at " + a.item.placeName(),
                               {momentsPage("See More"), notNow()}, false, 40));
            } else if constexpr (std::is_same_v<T, A::Ready>) {
                // The calendar raises its own meeting alert when its reminders are on.
                if (settings.calendarReminders.get()) return;
                // Reuses the meeting alert, so both routes offer the same buttons.
                meetingSoon({a.item.title, a.item.start, a.item.color, a.item.joinURL, ""});
            } else if constexpr (std::is_same_v<T, A::WindDown>) {
                show(makeAlert("moon.stars.fill", colors::indigo, "Winding down?", "See what's first tomorrow",
                               {momentsPage("Have a Look"), notNow()}, true, 20));
            } else {
                std::string subtitle = "Here's your day";
                std::optional<CalendarReminders::AgendaItem> first;
                // Takes the first match in the agenda's order: a timed item still to come today.
                // All-day items are passed over because they have no useful start time to show.
                for (auto& item : calendar.agenda(now))
                    if (!item.isAllDay && item.start > now && platform::calendar::sameDay(item.start, now, platform::TimeZone::current())) {
                        first = item;
                        break;
                    }
                auto& weather = AddOns::shared().weather;
                std::optional<Weather::Forecast> forecast;
                // Only the first saved place is used, and the test for an empty list has to come
                // before front().
                if (settings.addOns->contains(AddOn::weather) && !weather.places->empty())
                    forecast = weather.forecast(weather.places->front());
                // The next event is preferred, then the weather, and with neither the general line
                // set above remains.
                if (first) subtitle = first->title + " at " + timeOfDay(first->start);
                else if (forecast) subtitle = forecast->summary + ", " + Weather::temperature(forecast->celsius);
                show(makeAlert("sun.horizon.fill", colors::yellow, "Good morning", subtitle,
                               {momentsPage("See Today"), notNow()}, true, 25));
            }
        },
        announcement.value);
}

// The phase passed in is the one that has just ended, so the main button starts the other: after
// work it offers a rest, after a rest it offers work.
void NotchViewModel::focusFinished(FocusTimer::Phase phase) {
    auto start = [](FocusTimer::Phase p) { return [p] { AddOns::shared().focus.start(p); }; };
    bool work = phase == FocusTimer::Phase::work;
    auto first = work ? dismissing("Start Break", true, start(FocusTimer::Phase::rest))
                      : dismissing("Focus", true, start(FocusTimer::Phase::work));
    show(makeAlert(work ? "target" : "cup.and.saucer.fill", work ? colors::purple : colors::green,
                   work ? "Time for a break" : "Break's over",
                   work ? std::to_string(AddOns::shared().focus.finished.get()) + " done today" : "Ready when you are",
                   {std::move(first), dismissing("Later", false)}, false, 60));
}

// The note is written in every case; the alert is extra and is held back while another alert is
// up, while the notch is locked or open, or when the agent extra is off.
void NotchViewModel::agentFinished(const AIWork::Work& work) {
    auto name = work.tool == AIWork::Tool::codex ? "Codex" : "Claude Code";
    auto symbol = AIWork::symbol(work.tool);
    auto tint = AIWork::tint(work.tool);
    WhereWasI::Happening note;
    note.symbol = symbol;
    note.tint = tint;
    note.title = std::string(name) + " finished";
    note.detail = work.project;
    AddOns::shared().whereWasI.note(std::move(note));
    if (alert.get() || isLocked.get() || isOpen.get() || !settings.liveExtras->contains(LiveExtra::agent)) return;
    show(makeAlert(symbol, tint, std::string(name) + " has finished", work.project, {}, true, 5));
}

// MARK: files, devices and places

void NotchViewModel::deviceLow(const DeviceBatteries::Device& device) {
    // A low device does not push aside an alert that is already showing.
    if (alert.get()) return;
    show(makeAlert(device.symbol, colors::red, device.name, std::to_string(device.level) + "% left. Charge it soon.", {},
                   true, 6));
}

void NotchViewModel::downloadsFinished(const std::vector<fs::path>& urls) {
    if (urls.empty()) return;
    // Each file gets its own note, with a link that reveals it, before the alert is considered.
    // Downloads that finish while the notch is locked can therefore still be found afterwards.
    for (auto& url : urls) {
        WhereWasI::Happening note;
        note.symbol = "arrow.down";
        note.tint = colors::blue;
        note.title = fileName(url);
        note.detail = "Downloaded. Click to show";
        note.open = [url] { platform::Workspace::shared().revealFiles({url}); };
        AddOns::shared().whereWasI.note(std::move(note));
    }
    if (alert.get() || isLocked.get()) return;
    std::string title, subtitle = "Downloaded";
    if (urls.size() == 1) {
        // The error_code overloads keep a file that has been moved or deleted in the meantime from
        // throwing here.
        std::error_code ec;
        title = fileName(urls.front());
        // A folder has no single file size, so it keeps the plain subtitle.
        if (!fs::is_directory(urls.front(), ec)) {
            subtitle = "Downloaded · ";
            auto bytes = fs::file_size(urls.front(), ec);
            if (!ec) subtitle += StatsPage::size(double(bytes));
        }
    } else {
        // Several files share one alert with a count, and its button reveals them all together.
        title = std::to_string(urls.size()) + " downloads";
    }
    show(makeAlert("arrow.down.circle.fill", colors::blue, title, subtitle,
                   {dismissing("Show", true, [urls] { platform::Workspace::shared().revealFiles(urls); })}, true, 6));
}

// Takes the place of any alert already showing, unlike the microphone and drive alerts below.
void NotchViewModel::headphonesWent(const std::string& name, std::function<void()> unmute) {
    auto playAloud = dismissing("Play Aloud", false, [unmute, resume = weakly([this] {
                                                          // The control is a toggle, so it is used only when
                                                          // nothing is playing; otherwise it would pause music
                                                          // the user has already restarted. Just this part
                                                          // touches the model, so just this part is wrapped in
                                                          // weakly().
                                                          if (!nowPlaying.isPlaying.get()) nowPlaying.togglePlayPause();
                                                      })] {
        // Runs ahead of the resume, and both come before the alert is dismissed. An empty unmute
        // is skipped.
        if (unmute) unmute();
        resume();
    });
    show(makeAlert("speaker.slash.fill", colors::pink, name, "Gone, so paused",
                   {std::move(playAloud), dismissing("OK", true)}, true, 20));
}

void NotchViewModel::microphoneKept(const std::string& name, std::function<void()> switchBack) {
    if (alert.get() || isLocked.get()) return;
    // switchBack may be empty: dismissing() tests it, and the button then only closes the alert.
    show(makeAlert("mic.fill", colors::pink, "Using " + name, "So your headphones keep sounding clear",
                   {dismissing("Use Headphones", false, switchBack), dismissing("OK", true)}, true, 8));
}

void NotchViewModel::driveArrived(const Drives::Drive& drive) {
    if (alert.get() || isLocked.get()) return;
    auto url = drive.url;
    auto open = dismissing("Open", false, [url] { platform::Workspace::shared().openFile(url); });
    // Ejecting starts before the dismissal and works on a copy of the drive, as the caller's
    // reference may be gone by the time of the press. The drives page opens afterwards, if the
    // model still lives and showPage is set.
    auto eject = dismissing("Eject", true, [drive] { AddOns::shared().drives.eject(drive); }, weakly([this] {
                                if (showPage) showPage(Page::drives);
                            }));
    // The free space is optional; a drive that does not report it reads "Connected".
    show(makeAlert("externaldrive.fill", colors::gray, drive.name,
                   drive.free ? StatsPage::size(double(*drive.free)) + " free" : "Connected",
                   {std::move(open), std::move(eject)}, true, 6));
}

void NotchViewModel::taskFinished(const LongTasks::Finished& task) {
    // Both pointers refer to string literals, which last for the whole program, so returning them
    // by value from the lambda is sound.
    struct KindText { const char* symbol; const char* title; };
    auto kind = [&]() -> KindText {
        switch (task.kind) {
            case LongTasks::Kind::copy: return {"doc.on.doc.fill", "Finished copying"};
            case LongTasks::Kind::airDrop: return {"airplayaudio", "AirDrop received"};
            case LongTasks::Kind::upload: return {"icloud.and.arrow.up.fill", "Finished uploading"};
            case LongTasks::Kind::download: return {"arrow.down.circle.fill", "Finished downloading"};
            case LongTasks::Kind::unzip: return {"doc.zipper", "Finished unzipping"};
            case LongTasks::Kind::other: break;
        }
        return {"checkmark.circle.fill", "Finished"};
    }();
    std::vector<NotchAlert::Action> actions;
    std::error_code ec;
    // The Show button is offered only for a file that still exists; an error during the test
    // counts as missing and does not throw.
    if (task.url && fs::exists(*task.url, ec)) {
        auto url = *task.url;
        actions.push_back(dismissing("Show", true, [url] { platform::Workspace::shared().revealFiles({url}); }));
    }
    // The name is used even if the file has gone, since it still tells the user which task ended.
    // The time taken appears only when there is no path at all.
    auto subtitle = task.url ? fileName(*task.url) : "Took " + WhereWasI::duration(task.seconds);
    show(makeAlert(kind.symbol, colors::green, kind.title, subtitle, std::move(actions), false, 10));
}

void NotchViewModel::screenshotTaken(const fs::path& url) {
    if (isLocked.get()) return;
    // Loaded once and shared by the alert's preview and the Copy button, so copying does not read
    // the file again. If loading failed, Copy leaves the pasteboard as it was, because the test
    // comes before the clear.
    auto picture = platform::loadPicture(url);
    auto copy = dismissing("Copy", true, [picture] {
        if (!picture) return;
        auto& board = platform::Pasteboard::general();
        board.clear();
        board.writePicture(picture);
    });
    // Holds the main loop rather than this, so the button needs no living model. The text is read
    // a turn after the dismissal, giving the press time to finish first.
    auto* loop = &loop_;
    auto copyText = dismissing("Copy Text", false, {}, [loop, url] { loop->post([url] { Screenshots::copyText(url); }); });
    auto a = makeAlert("camera.viewfinder", colors::teal, "Screenshot", "Drag it anywhere",
                       {std::move(copy), std::move(copyText)}, true, 8);
    a.image = picture;
    a.imageURL = url;
    show(std::move(a));
}

void NotchViewModel::travelled(const ClockState::TimeZone& to, const ClockState::TimeZone& from) {
    auto now = loop_.now();
    // Both offsets are taken at the same instant, so daylight saving in force now is counted. From
    // 0 to 3600 seconds gives 1, shown as "1 hour ahead of home"; from 0 to -18000 gives "5 hours
    // behind home".
    double h = (to.secondsFromGMT(now) - from.secondsFromGMT(now)) / 3600.0;
    double magnitude = std::fabs(h);
    char amount[32];
    // Whole hours print without a decimal and others with one, as in "3" and "5.5".
    if (magnitude == std::floor(magnitude)) std::snprintf(amount, sizeof amount, "%.0f", magnitude);
    else std::snprintf(amount, sizeof amount, "%.1f", magnitude);
    std::string line = std::string(amount) + " hour" + (magnitude == 1 ? "" : "s") + " " +
                       (h > 0 ? "ahead of" : "behind") + " home";

    const auto& id = to.identifier();
    auto parts = platform::TimeZone::identifierParts(id);
    // The last part of the identifier serves as the city, with underscores turned into spaces: the
    // parts America and New_York give "New York". Without parts the whole identifier is used.
    std::string city = parts.empty() ? id : parts.back();
    std::replace(city.begin(), city.end(), '_', ' ');

    auto showClock = dismissing("Show", true, {}, weakly([this] {
                                    // The tab is chosen before the page opens, so the clock comes
                                    // up on the world view.
                                    clock.tab = ClockState::Tab::world;
                                    if (showPage) showPage(Page::clock);
                                }));
    show(makeAlert("airplane", colors::cyan, "Welcome to " + city, line,
                   {std::move(showClock), dismissing("OK", false)}, true, 20));
}

// The notch is asked to close before picking starts. The callback takes arguments, which weakly()
// cannot wrap, so the life check is written out here.
void NotchViewModel::pickColour() {
    if (requestClose) requestClose();
    std::weak_ptr<int> life = life_;
    ColourPicker::pick([this, life](const std::string& hex, const Color& colour) {
        if (life.expired()) return;
        show(makeAlert("eyedropper", colour, hex, "Copied, ready to paste", {}, true, 3));
    });
}

void NotchViewModel::captureText() {
    if (requestClose) requestClose();
    std::weak_ptr<int> life = life_;
    // Shared by the capture and the refused permission, so both end in textCaptured() behind the
    // same life check.
    auto report = [this, life](TextCapture::Result r) {
        if (!life.expired()) textCaptured(r);
    };
    auto& access = platform::ScreenCaptureAccess::shared();
    // With access already given the capture starts straight away, and no request is made.
    if (access.preflight()) {
        TextCapture::capture(report);
        return;
    }
    access.request([report](bool granted) {
        // A refusal is reported as a result with no words, which leads to the alert that offers
        // the settings.
        if (!granted) report({TextCapture::Result::Kind::needsPermission, 0});
    });
}

// Turns a capture's outcome into a short silent alert. The permission alert stays for 15 seconds
// rather than 3 because it has a button to press, and a cancelled capture shows nothing, as the
// user ended it.
void NotchViewModel::textCaptured(TextCapture::Result r) {
    using K = TextCapture::Result::Kind;
    switch (r.kind) {
        case K::copied:
            show(makeAlert("text.viewfinder", colors::blue,
                           r.words == 1 ? "1 word copied" : std::to_string(r.words) + " words copied", "Ready to paste",
                           {}, true, 3));
            break;
        case K::nothing:
            show(makeAlert("text.viewfinder", colors::blue, "No text found", "Try a tighter selection", {}, true, 3));
            break;
        case K::needsPermission:
            show(makeAlert("hand.raised.fill", colors::blue, "Permission needed", "Allow screen recording",
                           {dismissing("Open", true, [] { TextCapture::openSettings(); })}, true, 15));
            break;
        case K::cancelled: break;
    }
}

}  // namespace pelko
