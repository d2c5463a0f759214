// The where-was-I page: its empty text, which sections a story shows, what its buttons do, and
// a picture of a full story.
#include "moments/where_was_i_page.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <algorithm>

#include "platform/defaults.h"
#include "platform/pasteboard.h"
#include "platform/testing/test_env.h"
#include "platform/ui/offscreen_host.h"
#include "platform/ui/testing/picture_test.h"
#include "platform/workspace.h"

namespace pelko {
namespace {

using namespace ui;
using Spot = WhereWasI::Spot;

constexpr Date t = 1'797'336'000;  // 12:00 UTC

// Gives the page a real recorder and settings over in-memory services. These are registered as the
// shared ones, since the page's buttons reach the workspace and the pasteboard that way and not
// through the page's fields.
struct WhereWasIPageTest : ::testing::Test {
    // The rows show local clock times, so the zone is fixed for the life of each test.
    pelko::testing::ScopedEnv zone{"TZ", "UTC"};
    // Order matters: the loop and the defaults are built before the settings and the recorder that
    // take them, and are destroyed after them.
    platform::ManualRunLoop loop{t};
    std::unique_ptr<platform::Defaults> defaults = platform::Defaults::inMemory();
    Settings settings{*defaults};
    WhereWasI place{loop};
    int closed = 0;
    platform::RecordingWorkspace workspace;
    platform::MemoryPasteboard board;
    // The locale is global to the process, so the one found here is kept and put back by the
    // destructor.
    icu::Locale locale = icu::Locale::getDefault();
    Size size{460, 150};

    WhereWasIPageTest() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale::getUS(), status);
        platform::RunLoop::setMain(&loop);
        Settings::setShared(&settings);
        platform::Workspace::setShared(&workspace);
        platform::Pasteboard::setGeneral(&board);
        // The ids the stories use must be listed here for their buttons to end up in
        // workspace.launched.
        workspace.installed = {"org.gnome.TextEditor", "org.mozilla.firefox"};
    }
    // The shared pointers lead to members of this fixture, so they are cleared before those
    // members are destroyed.
    ~WhereWasIPageTest() override {
        platform::Pasteboard::setGeneral(nullptr);
        platform::Workspace::setShared(nullptr);
        Settings::setShared(nullptr);
        platform::RunLoop::setMain(nullptr);
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(locale, status);
    }

    View page() {
        return WhereWasIPage{[this] { ++closed; }, place, settings}
            .body()
            .foregroundStyle(ui::Color::white)
            .colorScheme(ColorScheme::dark);
    }
    // Updates the host first, so a story or setting changed just before is what the labels are
    // read from.
    std::vector<std::string> labels(OffscreenHost& host) {
        host.update(page(), size);
        return ui::testing::labelsOf(host.accessibilityElements());
    }
    bool has(OffscreenHost& host, const std::string& label) {
        auto all = labels(host);
        return std::find(all.begin(), all.end(), label) != all.end();
    }
    bool press(OffscreenHost& host, const std::string& label) {
        host.update(page(), size);
        return ui::testing::pressLabelled(host, label);
    }
    // The smallest story with a place to go back to: away for 2880 seconds, which is 48 minutes,
    // and nothing in the other sections.
    static WhereWasI::Story story() {
        WhereWasI::Story s;
        s.left = t - 2880;
        s.back = t;
        s.spot = Spot{"org.gnome.TextEditor", "Text Editor", "Plans for the garden.txt", std::nullopt};
        return s;
    }
};

TEST_F(WhereWasIPageTest, WithoutAStoryItSaysWhatItWillDo) {
    EXPECT_EQ(WhereWasIPage::emptyDetail(1),
              "Step away for a minute or more. When you're back, this shows what you were doing and what you missed.");
    EXPECT_EQ(
        WhereWasIPage::emptyDetail(15),
        "Step away for 15 minutes or more. When you're back, this shows what you were doing and what you missed.");
    OffscreenHost host(1);
    // The empty page takes its minutes from this setting, so the picture depends on it.
    settings.whereMinutes = 15;
    EXPECT_FALSE(has(host, "Continue"));
    EXPECT_TRUE(ui::testing::matchesReference(renderView(page().background(View(ui::Color::black)), {460, 150}),
                                              "moments/testdata/where_was_i_page_empty.png"));
}

TEST_F(WhereWasIPageTest, ContinueGoesBackAndCloses) {
    OffscreenHost host(1);
    place.story = story();
    EXPECT_TRUE(has(host, "Nothing else to catch up on."));
    ASSERT_TRUE(press(host, "Continue"));
    // The application isn't running here, so going back starts it.
    EXPECT_EQ(workspace.launched, std::vector<std::string>{"org.gnome.TextEditor"});
    EXPECT_EQ(closed, 1);
}

TEST_F(WhereWasIPageTest, SectionsAndTheirRows) {
    OffscreenHost host(1);
    size = {460, 600};  // every row in view
    auto s = story();
    s.spot.reset();
    int opened = 0;
    // Two happenings cover both kinds of row: this one has an action, and the next leaves open
    // empty.
    WhereWasI::Happening h;
    h.symbol = "arrow.down.circle.fill";
    h.tint = colors::blue;
    h.title = "report.pdf";
    h.detail = "Downloaded. Click to show";
    h.open = [&] { ++opened; };
    WhereWasI::Happening plain;
    plain.symbol = "timer";
    plain.title = "Timer";
    s.happened = {h, plain};
    CalendarReminders::AgendaItem missed;
    missed.id = "standup";
    missed.title = "Stand-up";
    missed.start = t - 1800;
    // The copy starts an hour after the missed event and is the only one of the two with a link.
    CalendarReminders::AgendaItem next = missed;
    next.id = "review";
    next.title = "Design review";
    next.start = t + 1800;
    next.joinURL = "https://meet.example.com/abc";
    s.missed = {missed};
    s.next = next;
    // With no title, the row is labelled by the application's name.
    s.others = {Spot{"org.mozilla.firefox", "Firefox", std::nullopt, std::nullopt}};
    std::string copied;
    // Each round adds 11 characters, so the text runs well past the 200 the title reads.
    for (int i = 0; i < 30; ++i) copied += "word  word\n";  // 330 characters
    s.copied = copied;
    place.story = s;

    auto all = labels(host);
    for (const char* label : {"While you were away", "Stand-up", "report.pdf", "Timer", "Next", "Design review",
                              "Before you left", "Firefox"})
        EXPECT_NE(std::find(all.begin(), all.end(), label), all.end()) << label;
    EXPECT_FALSE(has(host, "Continue"));  // no spot: no spot column
    EXPECT_FALSE(has(host, "Nothing else to catch up on."));

    EXPECT_TRUE(press(host, "Stand-up"));  // does nothing
    EXPECT_TRUE(press(host, "Timer"));     // nothing to open
    EXPECT_TRUE(press(host, "report.pdf"));
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(press(host, "Design review"));
    EXPECT_EQ(workspace.opened, std::vector<std::string>{"https://meet.example.com/abc"});
    EXPECT_TRUE(press(host, "Firefox"));
    EXPECT_EQ(workspace.launched, std::vector<std::string>{"org.mozilla.firefox"});
    // Of the rows pressed, only the application's closes the page; the download and the meeting
    // leave it open.
    EXPECT_EQ(closed, 1);

    const std::string title = WhereWasIPage::copiedTitle(copied);
    EXPECT_EQ(title.substr(0, 20), "word word word word ");
    // Eighteen rounds of 11 make 198 characters, so the last two read are "wo". Each round shrinks
    // to 10, which leaves a title of 182.
    EXPECT_EQ(title.substr(title.size() - 8), " word wo");  // cut at 200 characters, then tidied
    EXPECT_EQ(title.find("  "), std::string::npos);
    // Nothing after the first 200 characters has a say in the title.
    EXPECT_EQ(title, WhereWasIPage::copiedTitle(copied.substr(0, 200)));
    EXPECT_EQ(WhereWasIPage::copiedTitle("  \n caf\u00e9\t au  lait \n"), "caf\u00e9 au lait");
    // The tidied title is also the row's accessibility label, so it finds the button.
    ASSERT_TRUE(press(host, title));
    EXPECT_EQ(board.string, copied);  // all of it, unchanged
}

// This story has no calendar events, so the picture shows no clock time. Its other application has
// a title, which puts the name on the second line.
TEST_F(WhereWasIPageTest, APictureOfAStory) {
    auto s = story();
    WhereWasI::Happening h;
    h.symbol = "checkmark.circle.fill";
    h.tint = colors::green;
    h.title = "Finished copying";
    h.detail = "holiday.mov";
    s.happened = {h};
    s.others = {Spot{"org.mozilla.firefox", "Firefox", "Seed catalogue", std::nullopt}};
    s.copied = "Sweet peas, early March";
    place.story = s;
    EXPECT_TRUE(ui::testing::matchesReference(renderView(page().background(View(ui::Color::black)), {460, 150}),
                                              "moments/testdata/where_was_i_page.png"));
}

}  // namespace
}  // namespace pelko
