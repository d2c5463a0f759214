/*
 * Builds the card for an event about to start: a mirror column beside a column with a countdown, a
 * microphone test, the sound output with its battery level, and a Join button. The countdown text
 * and the sound line are worked out from arguments alone, while the view helpers read the models
 * and lay out the result. The microphone test starts from a tap and is stopped both by Join and
 * when the card disappears. Leaving also resets the mirror to its button.
 */
#include "addons/small_button.h"
#include "clock/clock_state.h"
#include "core/settings.h"
#include "media/system_outputs.h"
#include "moments/mic_check.h"
#include "moments/moment_row.h"
#include "moments/moments_page.h"
#include "moments/where_was_i.h"
#include "monitors/camera_mirror.h"
#include "monitors/mirror_view.h"
#include "platform/ui/animation.h"
#include "platform/workspace.h"

namespace pelko {

using namespace ui;

namespace {

// The default output as the outputs list has it: its name and symbol, none when it is not listed.
std::optional<std::pair<std::string, std::string>> defaultOutput() {
    auto& audio = platform::AudioObjects::shared();
    // A failed read becomes id 0 and goes through the same search; if no listed device has that
    // id, the result is none.
    const auto id =
        audio.getUInt32(platform::audioSystemObject, platform::audio::address(platform::audio::defaultOutput))
            .value_or(0);
    for (const auto& device : SystemOutputs::all(audio))
        if (device.id == id) return std::pair(device.name, device.symbol());
    return std::nullopt;
}

// Draws nine capsules, the last one orange when lit. Unlit ones stay as faint shapes, so the row
// keeps its width while the level moves, and each change of level eases over 0.1 s.
View bars(double level) {
    Views capsules;
    for (int i = 0; i < 9; ++i) {
        const ui::Color lit = i == 8 ? ui::Color::orange : ui::Color::green;
        capsules.push_back(
            Capsule().fill(ReadyMoment::barLit(i, level) ? lit : ui::Color::white.opacity(0.18)).frame(3, 14));
    }
    return HStack(VerticalAlignment::center, 2, capsules)
        .animation(Animation::easeOut(0.1), AnimationValue(level))
        .accessibilityHidden(true);
}

// Turns the state of the check into one row. Only the off and denied states carry a button, and
// both buttons call start, so Allow is simply another attempt.
View microphone(MicCheck& mic) {
    using Status = MicCheck::Status;
    MicCheck* m = &mic;
    auto button = [m](const char* title) {
        return SmallButton{title, std::nullopt, false, ui::Color::orange, [m] { m->start(); }}.body();
    };
    std::string symbol = "mic.fill", title;
    View trailing = EmptyView();
    switch (mic.status.get()) {
        case Status::off:
            title = "Microphone";
            trailing = button("Test");
            break;
        case Status::listening:
            // The title changes once something has been heard, while the bars go on following the
            // level.
            title = mic.heard.get() ? "All good" : "Say hello\u2026";
            trailing = bars(mic.level.get());
            break;
        case Status::denied:
            symbol = "mic.slash.fill";
            title = "Microphone is off for Pelko";
            trailing = button("Allow");
            break;
        case Status::unavailable:
            title = "No microphone found";
            break;
    }
    // The tint follows heard, not the status, so it stays green for as long as that flag is set.
    const ui::Color tint = mic.heard.get() ? ui::Color::green : ui::Color::white.opacity(0.6);
    return MomentRow{symbol, tint, title, "", trailing}.body();
}

View soundLine(const MomentsRef& c) {
    const auto line = ReadyMoment::sound(c->settings.isPreview, defaultOutput(), c->batteries.devices.get());
    // A level of 20 is already low and turns red, 21 is green. An unknown level is never low and
    // shows no percentage.
    const bool low = line.level && *line.level <= 20;
    View trailing = EmptyView();
    if (line.level)
        trailing = Text(std::to_string(*line.level) + "%")
                       .font(Font::system(12, FontWeight::semibold))
                       .monospacedDigit()
                       .foregroundStyle(low ? ui::Color::red : ui::Color::green);
    return MomentRow{line.symbol, low ? ui::Color::red : ui::Color::white.opacity(0.6), line.name, "", trailing}.body();
}

// The camera view is built only once the mirror is asked for; until then a button of the same
// shape takes its place.
View mirrorColumn(const MomentsRef& c) {
    Moments* moments = &c->moments;
    View inside =
        c->moments.wantsMirror.get()
            ? MirrorView(c->camera).clipShape(RoundedRectangle(22, RoundedCornerStyle::continuous))
            : Button([moments] { moments->wantsMirror = true; },
                     VStack(HorizontalAlignment::center, 6,
                            {SystemImage("person.crop.square").font(Font::system(26, FontWeight::light)),
                             Text("Show Mirror").font(Font::system(12, FontWeight::semibold))})
                         .foregroundStyle(ui::Color::white.opacity(0.8))
                         .frame(FlexFrame{.maxWidth = infinity, .maxHeight = infinity})
                         .background(
                             RoundedRectangle(22, RoundedCornerStyle::continuous).fill(ui::Color::white.opacity(0.08)))
                         .contentShape(RoundedRectangle(22, RoundedCornerStyle::continuous)))
                  .buttonStyle(ButtonStyle::plain())
                  .accessibilityLabel("Show Mirror");
    // Both states get the same fixed width, so the other column does not shift when the mirror
    // opens.
    return inside.frame(FlexFrame{.minWidth = 196, .maxWidth = 196, .maxHeight = infinity});
}

}  // namespace

// Gives the text and whether the event has started. The difference is in seconds: 90 s ahead gives
// "Starts in" and false, 120 s past gives -120, which is negated for "Started … ago" and true.
// Exactly zero counts as started.
std::pair<std::string, bool> ReadyMoment::countdown(Date start, Date at) {
    const double left = start - at;
    if (left > 0) return {"Starts in " + ClockState::format(left), false};
    return {"Started " + WhereWasI::duration(-left) + " ago", true};
}

// Finds the name, symbol and battery level for the sound line. A preview uses a fixed name and
// symbol, and a missing output gets general ones; the level stays empty unless a device can be
// matched.
ReadyMoment::Sound ReadyMoment::sound(bool preview, const std::optional<std::pair<std::string, std::string>>& output,
                                      const std::vector<DeviceBatteries::Device>& devices) {
    Sound line;
    line.name = preview ? "AirPods Pro" : output ? output->first : "Sound output";
    line.symbol = preview ? "airpodspro" : output ? output->second : "speaker.wave.2.fill";
    std::vector<const DeviceBatteries::Device*> headsets;
    for (const auto& d : devices)
        if (d.symbol.find("airpods") != std::string::npos || d.symbol.find("headphones") != std::string::npos)
            headsets.push_back(&d);
    // A device with the same name as the output wins, even if its own level is unknown, because
    // the search returns here.
    for (const auto& d : devices)
        if (d.name == line.name) {
            line.level = d.level;
            return line;
        }
    // Without a name match, a lone headset lends its level to an output whose symbol is exactly
    // "headphones". One headset at 80 gives 80; with two there is no telling which is in use, so
    // no level is shown.
    if (output && output->second == "headphones" && headsets.size() == 1) line.level = headsets.front()->level;
    return line;
}

View ReadyMoment::body(Date now) const {
    const MomentsRef& c = context;
    // The event is copied because the timeline and the Join handler run after this call has
    // returned.
    const CalendarReminders::AgendaItem e = event;
    // The timeline ticks every second and passes its own time, so the countdown moves on without
    // the whole card being rebuilt.
    View heading = TimelineView(TimelineSchedule::periodic(1, now), [e](Date at) {
        auto [text, started] = ReadyMoment::countdown(e.start, at);
        return VStack(HorizontalAlignment::leading, 0,
                      {Text(e.title).font(Font::system(14, FontWeight::semibold)).lineLimit(1),
                       Text(text)
                           .font(Font::system(12))
                           .monospacedDigit()
                           .foregroundStyle(started ? ui::Color::orange : ui::Color::white.opacity(0.6))})
            .accessibilityLabel(e.title + ", " + text);
    });
    MicCheck* mic = &c->mic;
    auto ctx = c;
    View join = Button(
                    [mic, ctx, e] {
                        // The check is stopped first, so that it is not still listening when the
                        // link opens. An event without a link just closes the card.
                        mic->stop();
                        if (e.joinURL) platform::Workspace::shared().openURL(*e.joinURL);
                        ctx->close();
                    },
                    Text("Join")
                        .font(Font::system(13, FontWeight::semibold))
                        .foregroundStyle(ui::Color::black)
                        .frame(FlexFrame{.maxWidth = infinity})
                        .frame({.height = 30})
                        .background(Capsule().fill(ui::Color::green))
                        .contentShape(Capsule()))
                    .buttonStyle(ButtonStyle::plain())
                    .accessibilityLabel("Join");
    // The check's level comes 15 times a second, the headphones' battery now and then: each row
    // follows its own model.
    View micRow = Observing(c->mic, [mic] { return microphone(*mic); });
    View soundRow = Observing(c->batteries, [c] { return soundLine(c); });
    View right = VStack(HorizontalAlignment::leading, 6, {heading, micRow, soundRow, Spacer(0), join});
    Views columns;
    // An unset hasCamera callback counts as having a camera; only a clear no drops the mirror
    // column.
    if (!c->hasCamera || c->hasCamera()) columns.push_back(mirrorColumn(c));
    columns.push_back(right);
    // The handlers below keep plain pointers, so these models must outlive the card.
    DeviceBatteries* batteries = &c->batteries;
    Moments* moments = &c->moments;
    return HStack(VerticalAlignment::center, 10, columns)
        .onAppear([batteries] { batteries->refresh(); })
        .onDisappear([mic, moments] {
            // This covers leaving without Join. After Join it can be a second stop, so stopping
            // must work on a check that is already stopped.
            mic->stop();
            // The wish is kept in the shared model, not in this view; without the reset the next
            // card would open with the camera view showing.
            moments->wantsMirror = false;
        });
}

}  // namespace pelko
