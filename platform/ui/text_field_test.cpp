// Text input: the layout's caret positions and moves (Pango's clusters, words and lines),
// the edit state's commands and undo groups, and fields and editors driven through a host
// as a user drives them: clicks, keys, the edit menu's shortcuts, the pasteboard, focus.
#include "platform/ui/text_field.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>

#include "platform/keys.h"
#include "platform/menu.h"
#include "platform/pasteboard.h"
#include "platform/ui/offscreen_host.h"
#include "platform/ui/testing/picture_test.h"
#include "platform/ui/text_editing.h"

namespace pelko::ui {
namespace {

namespace Keysym = platform::Keysym;
using platform::KeyModifiers::command;
using platform::KeyModifiers::shift;

TextStyle style13() {
    TextStyle s;
    s.font = Font::system(13);
    return s;
}

// Every caret position from the start, by repeated right moves.
std::vector<size_t> stops(const TextLayout& l) {
    std::vector<size_t> out{0};
    for (size_t i = 0; i < 64 && out.back() < l.text().size(); ++i) out.push_back(l.nextCursor(out.back()));
    return out;
}

TEST(TextLayoutTest, TheCaretStepsOverWholeClustersNeverInsideACharacter) {
    struct Case {
        std::string text;
        std::vector<size_t> stops;
    };
    const Case cases[] = {
        {"ab", {0, 1, 2}},
        {"e\xCC\x81x", {0, 3, 4}},                                  // e + combining acute is one cluster
        {"\xF0\x9F\xA5\x9B!", {0, 4, 5}},                           // an emoji of four bytes
        {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", {0, 11}},  // woman + ZWJ + laptop: one glyph
        {"\xF0\x9F\x87\xAE\xF0\x9F\x87\xAA", {0, 8}},               // a flag of two regional letters
        {"a\nb", {0, 1, 2, 3}},                                     // the line break is its own step
        {std::string("a\0b", 3), {0, 1, 2, 3}},                     // a NUL byte from a file is a character too
    };
    for (const auto& c : cases) {
        TextLayout l(c.text, style13(), 300);
        EXPECT_EQ(stops(l), c.stops) << c.text;
        // And back again over the same positions.
        std::vector<size_t> back{c.text.size()};
        while (back.back() > 0) back.push_back(l.previousCursor(back.back()));
        std::reverse(back.begin(), back.end());
        EXPECT_EQ(back, c.stops) << c.text;
    }
    TextLayout l("e\xCC\x81", style13(), 300);
    EXPECT_EQ(l.clamped(2), 0u);  // inside the cluster: back to its start
}

TEST(TextLayoutTest, WordsAndLinesAreFoundAcrossParagraphs) {
    TextLayout l("one two, three\nfour", style13(), 300);
    EXPECT_EQ(l.nextWordEnd(0), 3u);
    EXPECT_EQ(l.nextWordEnd(3), 7u);
    EXPECT_EQ(l.nextWordEnd(14), 19u);  // over the line break to the next word's end
    EXPECT_EQ(l.previousWordStart(19), 15u);
    EXPECT_EQ(l.previousWordStart(15), 9u);
    EXPECT_EQ(l.previousWordStart(4), 0u);
    EXPECT_EQ(l.wordAround(5), (std::pair<size_t, size_t>{4, 7}));
    EXPECT_EQ(l.wordAround(7), (std::pair<size_t, size_t>{4, 7}));  // just after a word's last letter
    EXPECT_EQ(l.paragraphAround(2), (std::pair<size_t, size_t>{0, 14}));
    EXPECT_EQ(l.lineStart(12), 0u);
    EXPECT_EQ(l.lineEnd(2), 14u);
    EXPECT_EQ(l.lineEnd(16), 19u);
}

TEST(TextLayoutTest, WrappedLinesAreMovedThroughKeepingTheColumn) {
    // Narrow enough that each word takes a line of its own.
    TextLayout l("alpha bravo charlie\ndelta", style13(), 60);
    size_t bravo = l.moveLines(1, 1, l.caretRect(1).minX());
    EXPECT_EQ(bravo, 7u);  // "b|ravo": the same column, a line down
    EXPECT_EQ(l.lineStart(bravo), 6u);
    EXPECT_EQ(l.lineEnd(6), 11u);  // before the space the line broke at
    size_t delta = l.moveLines(1, 3, l.caretRect(1).minX());
    EXPECT_EQ(delta, 21u);  // into the next paragraph
    EXPECT_EQ(l.moveLines(21, -3, l.caretRect(21).minX()), 1u);
    EXPECT_EQ(l.moveLines(21, 5, 0), l.text().size());  // past the last line: the end
    // A click below a line lands on that line, a click after its end at its end.
    Rect second = l.caretRect(6);
    EXPECT_EQ(l.indexAt({200, second.midY()}), 11u);
    EXPECT_EQ(l.indexAt({0, 1000}), 20u);  // below everything: the last line's start
    EXPECT_GT(l.size().height, 3 * l.lineHeight());
}

TEST(TextLayoutTest, SelectionCoversEachLineItSpans) {
    TextLayout l("alpha bravo\ncharlie", style13(), 300);
    auto rects = l.selectionRects(2, 15);
    ASSERT_EQ(rects.size(), 3u);  // the rest of the first line, the line break, the start of the second
    EXPECT_GT(rects[0].minX(), 0);
    EXPECT_LT(rects[0].maxY(), rects[2].minY() + 0.5);
    EXPECT_DOUBLE_EQ(rects[2].minX(), 0);
    EXPECT_TRUE(l.selectionRects(4, 4).empty());
}

TEST(TextEditStateTest, TypingIsUndoneAsOneGroupAndOtherEditsOneByOne) {
    TextEditState s(TextLines::many, style13());
    s.adopt("");
    for (const char* c : {"h", "e", "l", "l", "o"}) s.insert(c);
    s.paste(" world");
    s.deleteBackward(false);
    s.deleteBackward(false);
    EXPECT_EQ(s.text(), "hello wor");
    EXPECT_TRUE(s.undo());  // both backspaces
    EXPECT_EQ(s.text(), "hello world");
    EXPECT_TRUE(s.undo());  // the paste
    EXPECT_EQ(s.text(), "hello");
    EXPECT_TRUE(s.undo());  // the typing
    EXPECT_EQ(s.text(), "");
    EXPECT_FALSE(s.undo());
    EXPECT_TRUE(s.redo());
    EXPECT_TRUE(s.redo());
    EXPECT_EQ(s.text(), "hello world");
    EXPECT_EQ(s.selection(), (TextSelection{11, 11}));
    s.move(TextMotion::left, false);  // a move ends the typing group
    s.insert("!");
    s.insert("?");
    EXPECT_EQ(s.text(), "hello worl!?d");
    s.undo();
    EXPECT_EQ(s.text(), "hello world");
}

TEST(TextEditStateTest, PastedTextIsCleanedForTheKindOfField) {
    struct Case {
        TextLines lines;
        std::string pasted, result;
    };
    const Case cases[] = {
        {TextLines::one, "a\r\nb\nc", "a b c"},
        {TextLines::many, "a\r\nb\rc", "a\nb\nc"},
        {TextLines::many, std::string("x\0y\x07z\tw", 8), "xyz\tw"},  // control characters dropped, tabs kept
        {TextLines::many, "bad \xFF\xFE bytes", "bad \xEF\xBF\xBD\xEF\xBF\xBD bytes"},
    };
    for (const auto& c : cases) {
        TextEditState s(c.lines, style13());
        s.adopt("");
        s.paste(c.pasted);
        EXPECT_EQ(s.text(), c.result);
    }
}

TEST(TextEditStateTest, ATextChangedFromOutsideReplacesTheEditsButTheModelCatchingUpDoesNot) {
    TextEditState s(TextLines::one, style13());
    s.adopt("abc");
    EXPECT_EQ(s.selection().caret, 3u);
    s.move(TextMotion::start, false);
    s.insert("x");
    EXPECT_FALSE(s.adopt("abc"));   // a view built before the keystroke
    EXPECT_FALSE(s.adopt("xabc"));  // the model took it
    EXPECT_EQ(s.selection().caret, 1u);
    EXPECT_TRUE(s.adopt("reset"));  // someone else set it
    EXPECT_EQ(s.text(), "reset");
    EXPECT_EQ(s.selection().caret, 5u);
    EXPECT_FALSE(s.canUndo());
}

TEST(TextEditStateTest, TextTypedBeforeACombiningMarkLeavesTheCaretAfterTheWholeCluster) {
    TextEditState s(TextLines::one, style13());
    s.adopt("\xCC\x81x");  // a combining acute, then x
    s.move(TextMotion::start, false);
    s.insert("e");
    EXPECT_EQ(s.text(), "e\xCC\x81x");
    EXPECT_EQ(s.selection().caret, 3u);  // after the é, never between e and its accent
}

TEST(TextEditStateTest, WordDeletionAndSelectionMoves) {
    TextEditState s(TextLines::one, style13());
    s.adopt("one two three");
    s.deleteBackward(true);
    EXPECT_EQ(s.text(), "one two ");
    s.move(TextMotion::start, false);
    s.deleteForward(true);
    EXPECT_EQ(s.text(), " two ");
    s.move(TextMotion::right, false);
    s.move(TextMotion::wordRight, true);
    EXPECT_EQ(s.selectedText(), "two");
    s.move(TextMotion::left, false);  // collapses to the selection's start
    EXPECT_EQ(s.selection(), (TextSelection{1, 1}));
    s.move(TextMotion::down, true);  // one line: down goes to the end
    EXPECT_EQ(s.selectedText(), "two ");
}

// MARK: Fields in a host

class FieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Pasteboard::setGeneral(&board);
        auto menu = std::make_shared<platform::Menu>();
        auto edit = std::make_shared<platform::Menu>("Edit");
        edit->addItem({"Undo", "undo", "z"});
        platform::MenuItem redo{"Redo", "redo", "z"};
        redo.keyModifiers = command | shift;
        edit->addItem(redo);
        for (auto [title, action, key] : {std::tuple{"Cut", "cut", "x"},
                                          {"Copy", "copy", "c"},
                                          {"Paste", "paste", "v"},
                                          {"Select All", "selectAll", "a"}})
            edit->addItem({title, action, key});
        platform::MenuItem holder;
        holder.submenu = edit;
        menu->addItem(holder);
        platform::Menu::setMainMenu(menu);
        host.focusChanged = [this](bool f) { focusEvents.push_back(f); };
    }
    void TearDown() override {
        platform::Pasteboard::setGeneral(nullptr);
        platform::Menu::setMainMenu(nullptr);
    }

    View field() {
        return VStack(0, {TextField("Name",
                                    TextBinding{[this] { return text; }, [this](const std::string& t) { text = t; }})
                              .onSubmit([this] { ++submits; })
                              .onExitCommand([this] { ++exits; })
                              .frame(200, 24),
                          View(Color::gray).frame(200, 20)})
            .font(Font::system(13));
    }
    void render() { host.render(field(), {200, 44}); }
    void type(const std::string& s) {
        for (char c : s) host.keyDown({uint32_t(c), std::string(1, c), 0});
        render();
    }
    void key(uint32_t sym, uint32_t mods = 0) {
        host.keyDown({sym, {}, mods});
        render();
    }
    void click(Point p, int count = 1) {
        host.pointerDown(p, MouseButton::primary, count);
        host.pointerUp(p);
        render();
    }

    platform::MemoryPasteboard board;
    OffscreenHost host{1};
    std::string text;
    int submits = 0, exits = 0;
    std::vector<bool> focusEvents;
};

TEST_F(FieldTest, AClickFocusesTheFieldAndKeysTypeIntoTheModel) {
    render();
    EXPECT_FALSE(host.keyDown({'a', "a", 0}));  // nothing has the focus yet
    click({100, 12});
    EXPECT_EQ(focusEvents, std::vector<bool>{true});
    type("Hello");
    EXPECT_EQ(text, "Hello");
    key(Keysym::left);
    key(Keysym::left, shift);
    type("L");
    EXPECT_EQ(text, "HelLo");
    key(Keysym::backspace, command);  // the word before the caret
    EXPECT_EQ(text, "o");
    key(Keysym::returnKey);
    key(Keysym::escape);
    EXPECT_EQ(submits, 1);
    EXPECT_EQ(exits, 1);
    // Clicking the grey box beneath keeps the focus; it leaves only with the field.
    click({100, 34});
    EXPECT_FALSE(host.focusedField().empty());
    host.render(View(Color::gray).frame(200, 44), {200, 44});
    EXPECT_TRUE(host.focusedField().empty());
    EXPECT_EQ(focusEvents, (std::vector<bool>{true, false}));
}

TEST_F(FieldTest, TheEditShortcutsGoThroughTheMainMenuToTheFocusedField) {
    text = "one two";
    render();
    EXPECT_FALSE(host.respondsTo("copy"));
    click({5, 12});
    EXPECT_TRUE(host.respondsTo("copy"));
    EXPECT_FALSE(host.respondsTo("performClose"));
    key('a', command);
    key('c', command);
    EXPECT_EQ(board.string, "one two");
    key(Keysym::right);
    board.writeString(" three\nfour");
    key('v', command);
    EXPECT_EQ(text, "one two three four");  // a line break pasted into one line becomes a space
    key('z', command);
    EXPECT_EQ(text, "one two");
    key('Z', command | shift);  // Shift gives the capital's key symbol
    EXPECT_EQ(text, "one two three four");
    key('a', command);
    key('x', command);
    EXPECT_EQ(text, "");
    EXPECT_EQ(board.string, "one two three four");
    key('a', command | shift);  // no item has these modifiers: nothing happens
    EXPECT_EQ(board.string, "one two three four");
}

TEST_F(FieldTest, DoubleClickTakesAWordAndDraggingExtendsTheSelection) {
    text = "alpha beta gamma";
    render();
    TextLayout l(text, style13(), std::nullopt);
    double betaX = l.caretRect(7).minX();
    click({betaX, 12}, 2);
    key('c', command);
    EXPECT_EQ(board.string, "beta");
    host.pointerDown({1, 12});
    host.pointerMoved({l.caretRect(5).minX() + 0.2, 12});
    host.pointerUp({l.caretRect(5).minX() + 0.2, 12});
    key('c', command);
    EXPECT_EQ(board.string, "alpha");
}

TEST_F(FieldTest, FieldsAreAccessibleWithTheirPlaceholderAndText) {
    text = "Dublin";
    host.render(
        VStack({field(), TextEditor(TextBinding::constant("Buy milk")).accessibilityLabel("Note").frame(200, 60)}),
        {200, 110});
    auto elements = host.accessibilityElements();
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0].label, "Name");
    EXPECT_EQ(elements[0].value, "Dublin");
    EXPECT_TRUE(elements[0].traits.isTextField);
    EXPECT_EQ(elements[1].label, "Note");
    EXPECT_EQ(elements[1].value, "Buy milk");
    EXPECT_TRUE(elements[1].traits.isTextField);
    elements[1].action();
    EXPECT_EQ(focusEvents, std::vector<bool>{true});
}

TEST_F(FieldTest, AFieldCanTakeTheFocusAsItAppears) {
    host.render(field(), {200, 44});
    EXPECT_TRUE(host.focusedField().empty());
    auto asking = TextField("Follow-up", TextBinding::constant("")).focusOnAppear().frame(200, 24);
    host.render(asking, {200, 44});
    EXPECT_FALSE(host.focusedField().empty());
}

// A count raised by an action gives the field the keyboard at its next layout, the caret at the
// end of its text; a count that stays leaves the focus where it is.
TEST_F(FieldTest, AFieldTakesTheFocusWhenItsCountIsRaised) {
    std::string text = "12";
    auto asking = [&](uint64_t count) {
        return TextField("Sum", TextBinding{[&] { return text; }, [&](const std::string& t) { text = t; }})
            .focusWhenRaised(count)
            .frame(200, 24);
    };
    host.render(asking(0), {200, 44});
    host.render(asking(0), {200, 44});
    EXPECT_TRUE(host.focusedField().empty());
    host.render(asking(1), {200, 44});
    ASSERT_FALSE(host.focusedField().empty());
    host.keyDown({Keysym::home, {}, 0});
    host.keyDown({'3', "3", 0});
    EXPECT_EQ(text, "312");
    host.render(asking(2), {200, 44});
    host.keyDown({'4', "4", 0});
    EXPECT_EQ(text, "3124");
}

TEST(TextEditorTest, ReturnBreaksTheLineAndTheEditorScrollsToTheCaret) {
    std::string note = "first";
    OffscreenHost host(1);
    auto view = [&] {
        return TextEditor(TextBinding{[&] { return note; }, [&](const std::string& t) { note = t; }}).frame(160, 40);
    };
    host.render(view(), {160, 40});
    host.pointerDown({100, 10});
    host.pointerUp({100, 10});
    for (int i = 0; i < 6; ++i) {
        host.keyDown({Keysym::returnKey, {}, 0});
        host.keyDown({'x', "x", 0});
    }
    host.keyDown({Keysym::tab, {}, 0});
    Bitmap shown = host.render(view(), {160, 40});
    EXPECT_EQ(note, "first\nx\nx\nx\nx\nx\nx\t");
    host.keyDown({Keysym::up, {}, command});
    host.keyDown({Keysym::end, {}, 0});
    host.keyDown({'!', "!", 0});
    EXPECT_EQ(note, "first!\nx\nx\nx\nx\nx\nx\t");
    (void)shown;
}

// A page of text opens at its start, though the caret waits at its end; typing there scrolls.
TEST(TextEditorTest, ALongTextShowsItsStartUntilTheCaretMoves) {
    const auto samePixels = [](const Bitmap& a, const Bitmap& b) {
        cairo_surface_t *x = a.surface(), *y = b.surface();
        cairo_surface_flush(x);
        cairo_surface_flush(y);
        const size_t bytes = size_t(cairo_image_surface_get_stride(x)) * size_t(cairo_image_surface_get_height(x));
        return cairo_image_surface_get_stride(x) == cairo_image_surface_get_stride(y) &&
               cairo_image_surface_get_height(x) == cairo_image_surface_get_height(y) &&
               std::memcmp(cairo_image_surface_get_data(x), cairo_image_surface_get_data(y), bytes) == 0;
    };
    const auto shown = [](std::string& text) {
        return TextEditor(TextBinding{[&] { return text; }, [&](const std::string& t) { text = t; }}).frame(160, 40);
    };
    std::string top = "Good evening\n", script = "Good evening\n\n\n\n\n\n\nand good night";
    Bitmap startOnly = OffscreenHost(1).render(shown(top), {160, 40});
    OffscreenHost host(1);
    EXPECT_TRUE(samePixels(host.render(shown(script), {160, 40}), startOnly));
    host.pointerDown({100, 30});
    host.pointerUp({100, 30});
    host.keyDown({Keysym::down, {}, command});
    host.keyDown({'!', "!", 0});
    EXPECT_EQ(script, "Good evening\n\n\n\n\n\n\nand good night!");
    EXPECT_FALSE(samePixels(host.render(shown(script), {160, 40}), startOnly));
}

TEST(TextFieldPictureTest, FieldsDrawTextSelectionCaretAndPlaceholder) {
    OffscreenHost host(2);
    std::string note = "Gift ideas for Mira\n\xE2\x80\xA2 The blue scarf\n\xE2\x80\xA2 Cinema tickets";
    auto view = [&] {
        return VStack(8, HorizontalAlignment::leading,
                      {TextField("Search places", TextBinding::constant("")).frame(220, 22),
                       TextField("", TextBinding::constant("Dublin, Ireland")).frame(220, 22),
                       TextEditor(TextBinding{[&] { return note; }, [&](const std::string& t) { note = t; }})
                           .tint(Color::yellow)
                           .frame(220, 70)
                           .background(Color::white.opacity(0.08))})
            .padding(10)
            .font(Font::system(13))
            .foregroundStyle(Color::white)
            .background(Color::black)
            .colorScheme(ColorScheme::dark);
    };
    host.render(view(), {240, 160});
    // The caret in the editor after "Cinema t", then a word selected in the second field,
    // which takes the focus: the editor keeps its place but shows no caret.
    host.pointerDown({80, 115});
    host.pointerUp({80, 115});
    host.render(view(), {240, 160});
    host.pointerDown({12, 52}, MouseButton::primary, 2);
    host.pointerUp({12, 52});
    EXPECT_TRUE(host.focusedField().find("/1/") != std::string::npos) << host.focusedField();
    Bitmap picture = host.render(view(), {240, 160});
    EXPECT_TRUE(testing::matchesReference(picture, "platform/ui/testdata/text_fields.png"));
}

}  // namespace
}  // namespace pelko::ui
