/*
 * Builds the page as a view tree that a timeline evaluates again every 60 seconds. Each evaluation
 * reads the model's limits: an empty list gives one of two empty states, and otherwise each limit
 * becomes a card, in the model's order. Every card in a row is given the same date from the
 * timeline, so their reset texts agree with each other. The model is asked to refresh when the
 * page appears, not on each redraw.
 */
#include "more_addons/codex_page.h"

#include "addons/empty_page.h"
#include "core/platform_words.h"
#include "notch/status_widgets.h"
#include "platform/locale_text.h"

namespace pelko {

using namespace ui;

namespace {
const std::string kSymbol = AIWork::symbol(AIWork::Tool::codex);
}

// The share runs from 0 to 1 and the highest threshold is tested first, since 0.9 and above would
// also pass the 0.75 test. So 0.89 gives orange and 0.9 gives red.
ui::Color CodexPage::barColor(double used) {
    if (used >= 0.9) return ui::Color::red;
    if (used >= 0.75) return ui::Color::orange;
    return ui::Color::from(AIWork::tint(AIWork::Tool::codex));
}

View CodexPage::card(const AIWork::Limit& limit, Date now) {
    const std::string percent = platform::percentText(limit.used);
    const auto reset = limit.resetText(now);
    View heading = HStack(VerticalAlignment::center, 5,
                          {SystemImage(kSymbol)
                               .font(Font::system(10, FontWeight::bold))
                               .foregroundStyle(ui::Color::from(AIWork::tint(AIWork::Tool::codex))),
                           Text(limit.title()).font(Font::system(13, FontWeight::semibold)).lineLimit(1)});
    View used = HStack(VerticalAlignment::firstTextBaseline, 5,
                       {Text(percent)
                            .font(Font::system(34, FontWeight::medium))
                            .monospacedDigit()
                            .contentTransition(ContentTransition::numericText()),
                        Text("used").font(Font::system(13)).foregroundStyle(ui::Color::white.opacity(0.55))});
    // A missing reset time keeps its line, so every card has the same height.
    View resets = Text(reset.value_or(" "))
                      .font(Font::system(11))
                      .foregroundStyle(ui::Color::white.opacity(0.5))
                      .padding(Edges(Edge::top), 5);
    // The unbounded width and height let the cards fill the row. The children are hidden from
    // accessibility and one label speaks for the card; it ends after "used" when there is no reset
    // time.
    return VStack(
               HorizontalAlignment::leading, 0,
               {heading, Spacer(2), used,
                LevelBar(limit.used, barColor(limit.used)).frame(std::nullopt, 7).padding(Edges(Edge::top), 2), resets})
        .padding(12)
        .frame(FlexFrame{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::leading})
        .background(RoundedRectangle(16, RoundedCornerStyle::continuous).fill(ui::Color::white.opacity(0.09)))
        .accessibilityElementIgnoringChildren()
        .accessibilityLabel(limit.title() + ", " + percent + " used" + (reset ? ", " + *reset : ""));
}

View CodexPage::body() const {
    // The closures capture the model's pointer, not the page, because the page may be a temporary
    // that is gone before they run. The model has to outlive the view.
    AIWork* model = &ai;
    return TimelineView(TimelineSchedule::periodic(60, 0.0),
                        [model](Date now) {
                            const auto& limits = model->limits.get();
                            if (limits.empty()) {
                                if (!model->hasRead.get())
                                    return EmptyPage{kSymbol, "Checking\u2026", "This takes a moment."}.body();
                                return EmptyPage{kSymbol, "Nothing from Codex yet",
                                                 platformWords("Use Codex on this Mac and your limits show here.")}
                                    .body();
                            }
                            Views cards;
                            // The window's length in minutes identifies a card across redraws, so
                            // lengths must differ within one list.
                            for (const auto& limit : limits)
                                cards.push_back(card(limit, now).id(std::to_string(limit.minutes)));
                            return HStack(VerticalAlignment::center, 8, std::move(cards));
                        })
        .onAppear([model] { model->refresh(); })
        .frame(FlexFrame{.maxWidth = infinity, .maxHeight = infinity});
}

}  // namespace pelko
