/*
 * Builds the notch page for a script that is either being edited or rolling past. body() observes
 * the model and picks writing() or reading() by isRunning, so the buttons just change the model
 * and the views follow. reading() asks roll() for the script at one moment, from a timeline while
 * it runs and once while it is paused. Start, pause and progress take their times from the page's
 * run loop, so they agree on one clock. The views' callbacks keep pointers to the model, the hold
 * flag and the loop, which must therefore outlive them.
 */
#include "more_addons/teleprompter_page.h"

#include <memory>

#include "addons/small_button.h"
#include "clock/clock_state.h"
#include "platform/ui/controls.h"
#include "platform/ui/text_field.h"

namespace pelko {

using namespace ui;

namespace {

// While the page is on screen the notch is held open exactly while a reading is under way.
struct HoldWatch {
    Subscription running;
};

}  // namespace

// Tests the word count and not the string, so a script of blanks alone gives an empty text too.
// 97.5 seconds read "1:38".
std::string TeleprompterPage::readingTime(const Teleprompter& prompter) {
    return prompter.words() > 0 ? ClockState::format(prompter.length(), false) : "";
}

View TeleprompterPage::writing() const {
    Teleprompter* model = &prompter;
    // Callbacks take copies and pointers instead of `this`: the page is a short-lived value, and
    // they run after it may be gone.
    std::function<void()> close = requestClose;
    Views layers{TextEditor(TextBinding::to(prompter.script))
                     .font(Font::system(13))
                     .foregroundStyle(ui::Color::white)
                     .tint(ui::Color::yellow)
                     .accessibilityLabel("Script")
                     .onExitCommand([close] {
                         if (close) close();
                     })
                     .padding(6)
                     .background(RoundedRectangle(12).fill(ui::Color::white.opacity(0.08)))};
    // Shown while the script has no character at all: a single space hides it, although Start
    // stays disabled. It takes no hits, so a click reaches the editor beneath.
    if (prompter.script->empty())
        layers.push_back(Text(placeholder)
                             .font(Font::system(13))
                             .foregroundStyle(ui::Color::white.opacity(0.35))
                             .padding(EdgeInsets{6, 11, 0, 0})
                             .allowsHitTesting(false)
                             .accessibilityHidden(true));
    View editor = ZStack(Alignment::topLeading, std::move(layers));
    platform::RunLoop* clock = &loop;
    // Disabled without words, as start() does not begin a reading then. The time is taken at the
    // press, not when the button is built.
    View startButton =
        SmallButton{"Start", std::nullopt, true, ui::Color::yellow, [model, clock] { model->start(clock->now()); }}
            .body()
            .disabled(prompter.words() == 0);
    View controls =
        HStack(
            VerticalAlignment::center, 10,
            {SystemImage("tortoise.fill").foregroundStyle(ui::Color::white.opacity(0.5)),
             Slider(Binding<double>::to(prompter.pace), 60, 260, std::nullopt, "Words a minute").frame({.width = 110}),
             SystemImage("hare.fill").foregroundStyle(ui::Color::white.opacity(0.5)),
             Text(readingTime(prompter)).monospacedDigit().foregroundStyle(ui::Color::white.opacity(0.55)), Spacer(),
             startButton})
            .font(Font::system(11));
    return VStack(HorizontalAlignment::center, 8, {editor, controls});
}

// Besides drawing, the frame that finds the roll at its end asks for the stop. Once the reading
// has stopped, the isRunning test keeps a late frame from asking again.
View TeleprompterPage::roll(Date at) const {
    const double p = prompter.progress(at);
    if (p >= 1 && prompter.isRunning.get()) {
        // Reaching the end stops the reading, after this frame.
        Teleprompter* model = &prompter;
        // Posted because stop() changes the observed model, which must not happen while its view
        // is being built. More than one frame may post before the first task runs, so the task
        // checks again.
        loop.post([model] {
            if (model->isRunning.get()) model->stop();
        });
    }
    const std::string words = prompter.script.get();
    // The width is clamped at zero for a page narrower than the margins. The text keeps its full
    // height, which the guide needs: at 400 high and p = 0.5 the guide is 400 * 0.5 - 26 = 174, so
    // the top stands 174 above the page's top. At p = 0 it stands 26 below it, and at p = 1 the
    // last 26 are still in view.
    View script = GeometryReader([words, p](Size size) {
        View text =
            Text(words)
                .font(Font::system(21, FontWeight::semibold))
                .lineSpacing(5)
                .multilineTextAlignment(TextAlignment::center)
                .foregroundStyle(ui::Color::white)
                .frame(
                    FlexFrame{.minWidth = std::max(0.0, size.width - 30), .maxWidth = std::max(0.0, size.width - 30)})
                .fixedSize(false, true)
                // The roll: the text's top moves from `start` up by its own height times p.
                .alignmentGuide(VerticalAlignment::top, [p](const ViewDimensions& d) { return d.height * p - start; });
        // The clear layer fills the page, so the text is placed against the page's top and not
        // against its own size.
        return ZStack(Alignment::top,
                      {View(ui::Color::clear).frame(FlexFrame{.maxWidth = infinity, .maxHeight = infinity}), text});
    });
    return script;
}

View TeleprompterPage::reading() const {
    Teleprompter* model = &prompter;
    platform::RunLoop* clock = &loop;
    const TeleprompterPage page = *this;
    // Without a timeline nothing asks for another frame. Progress stands still during a pause, so
    // the moment passed here does not move the text.
    View rolling = prompter.isPaused.get() ? roll(loop.now())
                                           : TimelineView(TimelineSchedule::periodic(frameInterval),
                                                          [page](Date d) { return page.roll(d); });
    // Lines fade in over the top 14% of the height, are full down to 55% and fade out to the
    // bottom. The content shape lets a tap count anywhere in the area, between the lines too.
    View area = rolling.clipped()
                    .mask(View(LinearGradient{Gradient{{{ui::Color::black.opacity(0.2), 0},
                                                        {ui::Color::black, 0.14},
                                                        {ui::Color::black, 0.55},
                                                        {ui::Color::clear, 1}}},
                                              UnitPoint::top(), UnitPoint::bottom()}))
                    .frame(FlexFrame{.maxWidth = infinity, .maxHeight = infinity})
                    .contentShape(Rectangle())
                    .onTapGesture([model, clock] { model->pauseOrResume(clock->now()); });
    View buttons =
        HStack(VerticalAlignment::center, 8,
               {SmallButton{prompter.isPaused.get() ? "Resume" : "Pause", std::nullopt, false, ui::Color::orange,
                            [model, clock] { model->pauseOrResume(clock->now()); }}
                    .body(),
                SmallButton{"Stop", std::nullopt, false, ui::Color::orange, [model] { model->stop(); }}.body()});
    return VStack(HorizontalAlignment::center, 4, {area, buttons});
}

View TeleprompterPage::body() const {
    Teleprompter* model = &prompter;
    Published<bool>* hold = &holdsOpen;
    View content =
        Observing(prompter, [page = *this] { return page.prompter.isRunning.get() ? page.reading() : page.writing(); });
    // The watch lives in the page's state, so redraws share one subscription. The flag is first
    // brought level with the model, as a reading may be under way when the page appears, and then
    // follows each change.
    return Stateful<HoldWatch>(
               "teleprompter.hold",
               [model, hold] {
                   auto watch = std::make_shared<HoldWatch>();
                   if (hold->get() != model->isRunning.get()) *hold = model->isRunning.get();
                   watch->running = model->isRunning.sinkChanges([hold](bool running) { *hold = running; });
                   return watch;
               },
               [content](const std::shared_ptr<HoldWatch>&) { return content; })
        .onDisappear([model, hold] {
            // The flag is cleared directly as well, so letting go of the notch does not depend on
            // the subscription still being there.
            if (model->isRunning.get()) model->stop();
            *hold = false;
        });
}

}  // namespace pelko
