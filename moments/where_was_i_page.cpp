/*
 * Turns the recorder's current story into a view, or into the empty page when there is none.
 * body() observes the recorder and has content() build everything anew from a copy of the story,
 * so no view state is kept here. The optional left column holds the place to go back to, and the
 * scrolling column beside it gets a heading only for a section that has rows. Buttons carry copies
 * of what they need, because they are pressed after the building is over; those that go back to an
 * application also ask for the notch to be closed.
 */
#include "moments/where_was_i_page.h"

#include "addons/empty_page.h"
#include "notch/activity_views.h"
#include "platform/locale_text.h"
#include "platform/pasteboard.h"
#include "platform/time_zone.h"
#include "platform/utf8.h"
#include "platform/workspace.h"

namespace pelko {

using namespace ui;

namespace {

// A row's layout: the icon beside a title and, when there is one, a detail.
View line(const std::string& title, const std::string& detail, View icon) {
    Views column{
        Text(title).font(Font::system(12, FontWeight::medium)).lineLimit(1).truncationMode(TruncationMode::middle)};
    if (!detail.empty())
        column.push_back(
            Text(detail).font(Font::system(10)).foregroundStyle(ui::Color::white.opacity(0.5)).lineLimit(1));
    return HStack(VerticalAlignment::center, 8,
                  {std::move(icon), VStack(HorizontalAlignment::leading, 0, column), Spacer(0)})
        .frame(std::nullopt, 30)
        .contentShape(Rectangle());
}

View row(const std::string& symbol, ui::Color tint, const std::string& title, const std::string& detail,
         std::function<void()> action) {
    View tile = SystemImage(symbol)
                    .font(Font::system(11, FontWeight::semibold))
                    .foregroundStyle(ui::Color::white)
                    .frame(22, 22)
                    .background(RoundedRectangle(6, RoundedCornerStyle::continuous).fill(tint));
    // A row without an action gets one that does nothing, since calling an empty std::function
    // throws.
    return Button(
               action ? std::move(action) : [] {}, line(title, detail, std::move(tile)))
        .buttonStyle(ButtonStyle::plain())
        .accessibilityLabel(title);
}

View heading(const std::string& text) {
    return Text(text)
        .font(Font::system(11, FontWeight::semibold))
        .foregroundStyle(ui::Color::white.opacity(0.5))
        .padding(Edges(Edge::top), 3)
        .accessibilityAddTraits({.isHeader = true})
        .accessibilityLabel(text);
}

std::string shortTime(Date date) {
    return platform::shortTimeText(date, platform::TimeZone::current());
}

}  // namespace

// Walks the text one character at a time and stops after reading 200 of them. White space counts
// towards the 200 even where it is dropped, so the title can come out shorter, and a very long
// text costs no more steps of the loop than a short one.
std::string WhereWasIPage::copiedTitle(const std::string& raw) {
    // Repairing comes first because the loop trusts each lead byte for the length; a broken
    // sequence could otherwise put it in the middle of a character.
    const std::string text = platform::repairedUTF8(raw);
    std::string out;
    bool gap = false;
    size_t count = 0;
    for (size_t i = 0; i < text.size() && count < 200; ++count) {
        // Well-formed UTF-8: the lead byte gives the length.
        const auto b = static_cast<unsigned char>(text[i]);
        const size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        if (b == ' ' || (b >= 0x09 && b <= 0x0D)) {
            // White space is only remembered here and written once a further character comes. That
            // joins a run into one space and leaves none at the end; at the start out is still
            // empty, so no gap is noted.
            gap = !out.empty();
        } else {
            if (gap) out += ' ';
            gap = false;
            out.append(text, i, length);
        }
        i += length;
    }
    return out;
}

std::string WhereWasIPage::emptyDetail(int minutes) {
    // One minute needs its own wording; the other counts take the number and the plural.
    return "Step away for " + (minutes == 1 ? std::string("a minute") : std::to_string(minutes) + " minutes") +
           " or more. When you're back, this shows what you were doing and what you missed.";
}

View WhereWasIPage::body() const {
    // The closure holds its own copy of the page, whose references still lead to the same recorder
    // and settings, so it doesn't depend on this object staying alive.
    return Observing(place, [page = *this] { return page.content(); });
}

View WhereWasIPage::content() const {
    const auto& current = place.story.get();
    if (!current)
        return EmptyPage{"arrow.uturn.backward", "Your place is kept here", emptyDetail(settings.whereMinutes.get())}
            .body();
    // Working on a copy keeps the whole page on one story, whatever the recorder publishes later.
    const WhereWasI::Story story = *current;
    auto close = requestClose;
    // Makes a button's action for a spot. The spot and the close callback are captured by value
    // because the local story is gone when the button is pressed.
    auto goTo = [close](const WhereWasI::Spot& spot) {
        return [close, spot] {
            WhereWasI::go(spot);
            if (close) close();
        };
    };

    Views sections;
    if (!story.missed.empty() || !story.happened.empty()) {
        sections.push_back(heading("While you were away"));
        // Ids carry their section's prefix, so an event with the same id under "Next" would still
        // be a different row.
        for (const auto& event : story.missed)
            sections.push_back(
                row("calendar", ui::Color::from(event.color), event.title, "Started " + shortTime(event.start), {})
                    .id("missed-" + event.id));
        for (const auto& h : story.happened)
            sections.push_back(row(h.symbol, ui::Color::from(h.tint), h.title, h.detail, h.open).id(h.id.text()));
    }
    if (story.next) {
        const auto& event = *story.next;
        std::function<void()> open;
        // Without a link to join, open stays empty and row() puts in the action that does nothing.
        if (event.joinURL) open = [url = *event.joinURL] { platform::Workspace::shared().openURL(url); };
        sections.push_back(heading("Next"));
        sections.push_back(row(event.joinURL ? "video.fill" : "calendar", ui::Color::from(event.color), event.title,
                               shortTime(event.start), open)
                               .id("next-" + event.id));
    }
    if (story.copied || !story.others.empty()) {
        sections.push_back(heading("Before you left"));
        // The row shows the tidied, shortened title, but its action holds the raw text, so a click
        // puts back all of it with its line breaks.
        if (story.copied)
            sections.push_back(row("doc.on.clipboard.fill", ui::Color::indigo, copiedTitle(*story.copied),
                                   "Copied. Click to copy again",
                                   [text = *story.copied] {
                                       auto& board = platform::Pasteboard::general();
                                       board.clear();
                                       board.writeString(text);
                                   })
                                   .id("copied"));
        // A spot without a title shows its application's name as the title and leaves the detail
        // empty, so the name isn't written twice.
        for (const auto& other : story.others)
            sections.push_back(
                Button(goTo(other), line(other.title.value_or(other.name), other.title ? other.name : std::string(),
                                         AppIcon(other.bundleID).frame(22, 22)))
                    .buttonStyle(ButtonStyle::plain())
                    .accessibilityLabel(other.title.value_or(other.name))
                    .id("other-" + other.bundleID));
    }
    // The spot is left out of this test because it has a column of its own: a story with only a
    // spot still gets this line beside it.
    if (story.missed.empty() && story.happened.empty() && !story.next && !story.copied && story.others.empty())
        sections.push_back(Text("Nothing else to catch up on.")
                               .font(Font::system(12))
                               .foregroundStyle(ui::Color::white.opacity(0.5))
                               .padding(Edges(Edge::top), 8)
                               .accessibilityLabel("Nothing else to catch up on."));

    Views columns;
    if (story.spot) {
        const auto& spot = *story.spot;
        // The time is the length of the absence, from leaving to coming back, and doesn't grow
        // while the page stays open. Leaving 2880 seconds before the return reads "48 min ago".
        const std::string ago = WhereWasI::duration(story.back - story.left) + " ago";
        columns.push_back(
            VStack(HorizontalAlignment::leading, 0,
                   {AppIcon(spot.bundleID).frame(44, 44), Spacer(4),
                    Text(spot.title.value_or(spot.name))
                        .font(Font::system(14, FontWeight::semibold))
                        .lineLimit(2)
                        .truncationMode(TruncationMode::middle),
                    Text(spot.title ? spot.name + " \u00b7 " + ago : ago)
                        .font(Font::system(11))
                        .foregroundStyle(ui::Color::white.opacity(0.55))
                        .lineLimit(1),
                    Button(goTo(spot), Text("Continue")
                                           .font(Font::system(12, FontWeight::semibold))
                                           .foregroundStyle(ui::Color::white)
                                           .frame(FlexFrame{.maxWidth = infinity})
                                           .frame(std::nullopt, 28)
                                           .background(Capsule().fill(ui::Color::blue))
                                           .contentShape(Capsule()))
                        .buttonStyle(ButtonStyle::plain())
                        .accessibilityLabel("Continue")
                        .padding(Edges(Edge::top), 8)})
                .padding(12)
                .frame(
                    FlexFrame{.minWidth = 168, .maxWidth = 168, .maxHeight = infinity, .alignment = Alignment::leading})
                .background(RoundedRectangle(16, RoundedCornerStyle::continuous).fill(ui::Color::white.opacity(0.09))));
    }
    // The sections fade out over their last points, so a row the page has no room for shows
    // as more to scroll to rather than cut through its text; the room under the last row lets
    // it clear the fade once scrolled to.
    constexpr double fade = 16;
    // As a mask, black keeps the content and clear hides it: the plain black part takes the height
    // that is left and the gradient the last 16 points.
    View edge =
        VStack(HorizontalAlignment::center, 0,
               {View(ui::Color::black), View(LinearGradient{Gradient::colors({ui::Color::black, ui::Color::clear}),
                                                            UnitPoint::top(), UnitPoint::bottom()})
                                            .frame(std::nullopt, fade)});
    // This column takes whatever width is left, so without a spot it fills the page alone.
    columns.push_back(ScrollView("where-was-i", Axis::vertical,
                                 VStack(HorizontalAlignment::leading, 4, sections).padding(Edges(Edge::bottom), fade),
                                 false)
                          .mask(edge)
                          .frame(FlexFrame{.maxWidth = infinity}));
    return HStack(VerticalAlignment::top, 10, columns);
}

}  // namespace pelko
