// The text field and editor nodes: layout, drawing (selection, text, placeholder, caret) and
// the input they take through the host.
#include "platform/ui/text_field.h"

#include <cairo.h>
#include <pango/pango.h>

#include <algorithm>
#include <cmath>

#include "platform/keys.h"
#include "platform/pasteboard.h"
#include "platform/ui/text_editing.h"
#include "platform/ui/text_input.h"
#include "platform/ui/view_node.h"

namespace pelko::ui {

namespace {

using platform::KeyModifiers::command;
using platform::KeyModifiers::control;
using platform::KeyModifiers::option;
using platform::KeyModifiers::shift;
namespace Keysym = platform::Keysym;

// The width in points is also reserved next to the text when the ideal width, the lead and the
// scroll range are worked out, so a caret after the last letter still has room.
constexpr double kCaretWidth = 1.5;
constexpr double kBlink = 0.5;  // seconds on, then off
constexpr double kIdealEditorWidth = 200, kIdealEditorHeight = 100;

// Starts from the environment's text style and takes the font from `env.font`, then drops whatever
// would shorten, shrink or recase the text. What is drawn stays the stored text, so positions
// found in the layout can be used as positions in the string being edited.
TextStyle styleOf(const EnvironmentValues& env) {
    TextStyle s = env.text;
    s.font = env.font;
    s.lineLimit.reset();
    s.truncation = TruncationMode::tail;
    s.minimumScaleFactor = 1;
    s.uppercase = false;
    return s;
}

// A paint as one colour: fields draw their text, caret and selection in plain colours.
RGBA colourOf(const Paint& paint, const EnvironmentValues& env, double opacity = 1) {
    RGBA c;
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Color>) {
                c = v.resolve(env.colorScheme);
            } else if constexpr (std::is_same_v<T, ForegroundStyle>) {
                Paint fg = env.resolvedForeground();
                // When the resolved foreground is itself the foreground style, calling colourOf
                // again would never end, so the primary colour is used. Otherwise the recursive
                // call runs at full opacity and the style's own opacity is applied to the result.
                c = fg.isForeground() ? Color::primary.resolve(env.colorScheme) : colourOf(fg, env);
                c.a *= v.opacity;
            } else {
                // A gradient is reduced to the colour of its first stop, or to a default RGBA when
                // it has no stops.
                c = v.gradient.stops.empty() ? RGBA{} : v.gradient.stops.front().color.resolve(env.colorScheme);
            }
        },
        paint.value());
    // Opacities multiply: an opaque foreground seen through a style of opacity 0.5 and asked for
    // at 0.35 ends with alpha 0.175.
    c.a *= opacity;
    return c;
}

double baselineOf(const LaidOutParagraph& laid) {
    // Pango counts in units of 1/1024 point, so a raw baseline of 14336 is 14 points. Taking away
    // the logical rectangle's top makes the result a distance from the top of the line, whatever
    // offset the layout starts at.
    return pango_layout_get_baseline(laid.layout.get()) / double(PANGO_SCALE) - laid.logical.minY();
}

double lineHeightOf(const TextStyle& style, bool oneLine) {
    // An empty paragraph still has the height of a line in its font, so the height does not depend
    // on what the field holds. If the layout reports nothing, 1.2 times the font size stands in:
    // 18 for a 15 point font.
    double h = TextEngine::shared().paragraph("", style, std::nullopt, oneLine).logical.height();
    return h > 0 ? h : style.font.size * 1.2;
}

// The values resolved from the environment at one layout. The input object and the drawing closure
// each keep a copy, so both place the text with the same inset and alignment until the next layout
// replaces them.
struct FieldLook {
    TextLines lines;
    TextStyle style;
    std::string placeholder;
    RGBA text, placeholderColour, caret, selection, inactiveSelection;
    double inset;  // horizontal, inside the frame
};

// How far in a one-line text starts: a trailing (or centred) text that is shorter than the
// field stands at its end (or middle); a longer one scrolls from the start as any other.
double leadOf(const FieldLook& look, double textWidth, double fieldWidth) {
    if (look.lines != TextLines::one) return 0;
    // The caret's width is kept free as well. With a 200 point field, no inset and 60 points of
    // text, room is 138.5: trailing text starts there, centred text at 69.25. With no room left
    // the lead is 0 and scrolling takes over.
    const double room = fieldWidth - 2 * look.inset - textWidth - kCaretWidth;
    if (room <= 0) return 0;
    if (look.style.alignment == TextAlignment::trailing) return room;
    if (look.style.alignment == TextAlignment::center) return room / 2;
    return 0;
}

// What the field does with input; made at each layout, it holds the state the host keeps.
class FieldInput final : public TextInput {
public:
    FieldInput(std::shared_ptr<TextEditState> state, TextBinding binding, FieldLook look, Size size,
               std::function<void()> submit, std::function<void()> exit, std::function<void()> changed)
        : state_(std::move(state)),
          binding_(std::move(binding)),
          look_(std::move(look)),
          size_(size),
          submit_(std::move(submit)),
          exit_(std::move(exit)),
          changed_(std::move(changed)) {}

    // The layout's space from the field's: inside the padding, moved by the scroll.
    Point toText(Point local) const {
        // Undoes the origin computed in the drawing closure of `place`, using the same inset,
        // lead, top offset and scroll. The two must change together, or clicks land on other
        // letters than those under the pointer. One-line fields scroll sideways, editors up and
        // down.
        bool one = look_.lines == TextLines::one;
        const double lead = leadOf(look_, state_->layout().size().width, size_.width);
        return {local.x - look_.inset - lead + (one ? state_->scroll : 0),
                local.y - topOffset() + (one ? 0 : state_->scroll)};
    }
    // Centres the single line in the frame. In a frame lower than the line the offset stays at 0,
    // so the top of the text is kept rather than cut.
    double topOffset() const {
        if (look_.lines == TextLines::many) return 0;
        return std::max(0.0, (size_.height - state_->layout().lineHeight()) / 2);
    }

    // One click sets the caret, two select a word, three or more select the paragraph, or the
    // whole text in a one-line field. The range chosen is kept in `pressRange_` so that a drag
    // that follows can grow from it.
    void pointerDown(Point local, int clicks, bool extend, double now) override {
        const TextLayout& l = state_->layout();
        size_t at = l.indexAt(toText(local));
        granularity_ = std::clamp(clicks, 1, 3);
        if (clicks >= 3) {
            auto [a, b] =
                look_.lines == TextLines::one ? std::pair<size_t, size_t>{0, l.text().size()} : l.paragraphAround(at);
            state_->select(a, b);
            pressRange_ = {a, b};
        } else if (clicks == 2) {
            auto [a, b] = l.wordAround(at);
            state_->select(a, b);
            pressRange_ = {a, b};
        } else {
            state_->setCaret(at, extend);
            // Taken from the selection's anchor after the caret is set, not from the click: when
            // the click extends a selection, the drag goes on from the old anchor.
            pressRange_ = {state_->selection().anchor, state_->selection().anchor};
        }
        touched(now);
    }

    // Extends by the unit the press chose, and the pressed unit stays selected whichever way the
    // pointer goes. With the word at 4 to 9 pressed, dragging back into a word at 0 to 3 selects
    // from 9 to 0, and dragging on into one at 10 to 15 selects from 4 to 15. After a triple click
    // in a one-line field a drag changes nothing, as all of it is selected already.
    void pointerDragged(Point local, double now) override {
        const TextLayout& l = state_->layout();
        size_t at = l.indexAt(toText(local));
        auto [a, b] = pressRange_;
        if (granularity_ == 2) {
            auto [ws, we] = l.wordAround(at);
            if (at < a)
                state_->select(b, ws);
            else
                state_->select(a, std::max(we, b));
        } else if (granularity_ == 3 && look_.lines == TextLines::many) {
            auto [ps, pe] = l.paragraphAround(at);
            if (at < a)
                state_->select(b, ps);
            else
                state_->select(a, std::max(pe, b));
        } else if (granularity_ == 1) {
            state_->select(a, at);
        }
        touched(now);
    }

    // Returns true when the key was used here and false to leave it to the caller. Moves and edits
    // all record the time of activity, which restarts the caret's blink in its solid half.
    bool key(const KeyPress& press, double now) override {
        // Keypad keys are mapped to their plain counterparts first, so one set of cases serves
        // both.
        const uint32_t sym = Keysym::withoutKeypad(press.keysym);
        const uint32_t mods = press.modifiers;
        const bool extend = mods & shift;
        // Control is the command key here: with an arrow it moves by word (as on Linux), with
        // Home and End to either end of the text.
        const bool byWord = mods & (command | option);
        const bool many = look_.lines == TextLines::many;
        // Holding shift keeps the anchor and extends the selection. The field's height is passed
        // along as the size of a page for the page motions.
        auto moved = [&](TextMotion m) {
            state_->move(m, extend, size_.height);
            touched(now);
            return true;
        };
        switch (sym) {
            case Keysym::left:
                return moved(byWord ? TextMotion::wordLeft : TextMotion::left);
            case Keysym::right:
                return moved(byWord ? TextMotion::wordRight : TextMotion::right);
            case Keysym::up:
                return moved(mods & command ? TextMotion::start : TextMotion::up);
            case Keysym::down:
                return moved(mods & command ? TextMotion::end : TextMotion::down);
            case Keysym::home:
                return moved(mods & command ? TextMotion::start : TextMotion::lineStart);
            case Keysym::end:
                return moved(mods & command ? TextMotion::end : TextMotion::lineEnd);
            case Keysym::pageUp:
                return moved(TextMotion::pageUp);
            case Keysym::pageDown:
                return moved(TextMotion::pageDown);
            case Keysym::backspace:
                edited(state_->deleteBackward(byWord), now);
                return true;
            case Keysym::deleteKey:
                edited(state_->deleteForward(byWord), now);
                return true;
            case Keysym::returnKey:
                if (!many) {
                    // Without a submit action, Return in a one-line field is not consumed.
                    if (!submit_) return false;
                    // The action is copied before it runs. It may lead to a new layout that
                    // replaces this object, and the copy keeps the function alive until it
                    // returns.
                    auto run = submit_;
                    run();
                    return true;
                }
                edited(state_->insert("\n"), now);
                return true;
            case Keysym::tab:
                // Only an editor takes Tab as a character, and only without command, option or
                // control; otherwise the key is left to the caller.
                if (!many || (mods & (command | option | control))) return false;
                edited(state_->insert("\t"), now);
                return true;
            case Keysym::escape:
                if (!exit_) return false;
                {
                    auto run = exit_;
                    run();
                }
                return true;
            default:
                break;
        }
        // Text typed with Alt or Super held is a shortcut of someone else's, not a character.
        if (press.text.empty() || (mods & (command | option | control))) return false;
        edited(state_->insert(press.text), now);
        return true;
    }

    bool respondsTo(const std::string& action) const override {
        return action == "copy" || action == "cut" || action == "paste" || action == "selectAll" || action == "undo" ||
               action == "redo";
    }

    bool perform(const std::string& action, double now) override {
        if (action == "selectAll") {
            state_->selectAll();
            touched(now);
            return true;
        }
        // Copying with nothing selected leaves the pasteboard as it was, yet still counts as
        // handled.
        if (action == "copy") {
            if (!state_->selection().isEmpty()) platform::Pasteboard::general().writeString(state_->selectedText());
            return true;
        }
        if (action == "cut") {
            std::string removed;
            // The pasteboard and the binding are touched only when `cut` reports that it removed
            // something, so cutting with no result does not overwrite what was copied earlier.
            if (state_->cut(removed)) {
                platform::Pasteboard::general().writeString(removed);
                edited(true, now);
            }
            return true;
        }
        if (action == "undo" || action == "redo") {
            edited(action == "undo" ? state_->undo() : state_->redo(), now);
            return true;
        }
        if (action == "paste") {
            // The text arrives later on X; it goes where the selection is then, if the field still exists.
            std::weak_ptr<TextEditState> weak = state_;
            // The callback holds copies of the binding and of `changed_` instead of `this`,
            // because this object may have been replaced by a later layout before the text comes.
            // The state is held weakly, so a pending paste does not keep a removed field alive.
            // The binding is written only if the paste changed the text, while `changed` runs
            // whenever text arrived.
            platform::Pasteboard::general().readString(
                [weak, binding = binding_, changed = changed_](std::optional<std::string> text) {
                    auto state = weak.lock();
                    if (!state || !text) return;
                    if (state->paste(std::move(*text))) binding(state->text());
                    if (changed) changed();
                });
            return true;
        }
        return false;
    }

    // Counting a change of focus as activity makes the caret start in its solid half when the
    // field gains the focus.
    void focusChanged(bool focused, double now) override {
        state_->focused = focused;
        touched(now);
    }
    void keyWindowChanged(bool key) override { state_->keyWindow = key; }
    std::string placeholder() const override { return look_.placeholder; }
    std::string value() const override { return state_->text(); }

private:
    void touched(double now) { state_->lastActivity = now; }
    // The last step of each edit made directly here: the state already holds the new text, and the
    // binding is given the whole of it, only when it differs. Passing false, as undo does with
    // nothing to undo, still restarts the blink.
    bool edited(bool changed, double now) {
        touched(now);
        if (changed) binding_(state_->text());
        return changed;
    }

    // Shared with the drawing closure and the scroll handler, so a change made by input shows in
    // drawing without being copied across.
    std::shared_ptr<TextEditState> state_;
    TextBinding binding_;
    FieldLook look_;
    Size size_;
    std::function<void()> submit_, exit_, changed_;
    // The unit of the current press: 1 for a position, 2 for a word, 3 for a paragraph or the
    // whole one-line text.
    int granularity_ = 1;
    std::pair<size_t, size_t> pressRange_;
};

void fillRect(cairo_t* cr, const Rect& r, const RGBA& c) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
    cairo_rectangle(cr, r.minX(), r.minY(), r.width(), r.height());
    cairo_fill(cr);
}

// Keeps the caret inside the visible part, and the scroll inside the text.
void reveal(TextEditState& state, const FieldLook& look, Size size) {
    const TextLayout& l = state.layout();
    const bool one = look.lines == TextLines::one;
    const double visible = one ? size.width - 2 * look.inset : size.height;
    const double content = one ? l.size().width + kCaretWidth : l.size().height;
    if (state.revealCaret) {
        Rect caret = l.caretRect(state.selection().caret);
        double lo = one ? caret.minX() : caret.minY(), hi = one ? caret.minX() + kCaretWidth : caret.maxY();
        if (lo < state.scroll) state.scroll = lo;
        if (hi > state.scroll + visible) state.scroll = hi - visible;
        // Cleared once served, so that scrolling away from the caret by wheel is not pulled back
        // at the next drawing.
        state.revealCaret = false;
    }
    // Runs on every drawing, since the text may have become shorter or the field larger. Content
    // of 150 in 100 visible allows a scroll of 0 to 50; content that fits allows only 0. The
    // scroll handler relies on this and does no clamping itself.
    state.scroll = std::clamp(state.scroll, 0.0, std::max(0.0, content - visible));
}

// One node serves both kinds of field, told apart by `lines_`. It measures and places the view; at
// each placing it brings the lasting edit state up to date from the binding, then gives the render
// node a new input object and a new drawing closure over that state.
class TextFieldNode : public ViewNode {
public:
    TextFieldNode(TextLines lines, std::string placeholder, TextBinding binding)
        : lines_(lines), placeholder_(std::move(placeholder)), binding_(std::move(binding)) {}

    Size sizeThatFits(const ProposedSize& p, const Env& env, LayoutPass&) const override {
        TextStyle style = styleOf(*env);
        if (lines_ == TextLines::many)
            return {p.width.value_or(kIdealEditorWidth), p.height.value_or(kIdealEditorHeight)};
        // A one-line field takes the width offered as it is but keeps its own line height,
        // whatever height is proposed.
        double h = lineHeightOf(style, true);
        if (p.width) return {*p.width, h};
        // Its ideal width is what it holds, or its placeholder.
        auto& engine = TextEngine::shared();
        double w = std::max(engine.paragraph(binding_(), style, std::nullopt, true).logical.width(),
                            engine.paragraph(placeholder_, style, std::nullopt, true).logical.width());
        // Rounded up before the caret is added: text 80.3 wide asks for 82.5.
        return {std::ceil(w) + kCaretWidth, h};
    }

    std::optional<double> explicitGuide(GuideKey key, Size size, const ProposedSize&, const Env& env,
                                        LayoutPass&) const override {
        if (key.horizontal ||
            (key.id != VerticalAlignment::firstTextBaseline.id && key.id != VerticalAlignment::lastTextBaseline.id))
            return std::nullopt;
        TextStyle style = styleOf(*env);
        auto laid = TextEngine::shared().paragraph("", style, std::nullopt, true);
        double baseline = baselineOf(laid);
        double top = lines_ == TextLines::one ? std::max(0.0, (size.height - laid.logical.height()) / 2) : 0;
        return top + baseline;
    }

    void place(const Rect& bounds, const ProposedSize&, const Env& env, LayoutPass& pass, RenderNode& parent,
               const std::string& identity) const override {
        RenderNode& node =
            parent.addChild(identity + (lines_ == TextLines::one ? "/textfield" : "/texteditor"), bounds);
        const EnvironmentValues& e = *env;
        FieldLook look;
        look.lines = lines_;
        look.style = styleOf(e);
        look.placeholder = placeholder_;
        look.text = colourOf(e.resolvedForeground(), e);
        look.placeholderColour = colourOf(e.resolvedForeground(), e, 0.35);
        Color tint = e.get<TintKey>().value_or(Color::blue);
        look.caret = tint.resolve(e.colorScheme);
        look.selection = tint.opacity(0.35).resolve(e.colorScheme);
        look.inactiveSelection = Color::gray.opacity(0.3).resolve(e.colorScheme);
        look.inset = lines_ == TextLines::many ? kEditorLinePadding : 0;

        std::shared_ptr<TextEditState> state;
        // The state is looked up by the node's identity, so selection, scroll and undo carry over
        // from one layout to the next. Without a frame, or when it supplies none, a fresh state
        // serves this placing.
        if (pass.frame && pass.frame->textState) state = pass.frame->textState(node.identity, lines_);
        if (!state) state = std::make_shared<TextEditState>(lines_, look.style);
        state->adopt(binding_());
        // The width is kept at 1 or more, even when the padding takes up the whole frame.
        state->setGeometry(look.style, std::max(1.0, bounds.width() - 2 * look.inset));
        if (pass.frame) {
            state->focused = pass.frame->focused == node.identity;
            state->keyWindow = pass.frame->isKeyWindow;
            // Focus is requested only when the previous frame had no node of this identity, so the
            // field does not take the focus back at later layouts.
            if (e.get<FocusOnAppearKey>() && pass.frame->requestFocus && pass.frame->previous &&
                !pass.frame->previous(node.identity))
                pass.frame->requestFocus(node.identity);
            if (auto count = e.get<FocusCountKey>()) {
                // The first count seen is only recorded. If 3 was recorded and 4 arrives, the
                // caret goes to the end and focus is requested; an equal or lower count is stored
                // without any effect.
                if (state->focusCount && *count > *state->focusCount && pass.frame->requestFocus) {
                    state->setCaret(state->text().size(), false);
                    pass.frame->requestFocus(node.identity);
                }
                state->focusCount = count;
            }
        }

        auto i = std::make_shared<Interaction>();
        auto input =
            std::make_shared<FieldInput>(state, binding_, look, bounds.size, e.get<SubmitActionKey>(),
                                         e.get<ExitCommandKey>(), pass.frame ? pass.frame->textChanged : nullptr);
        i->textInput = input;
        i->enabled = e.isEnabled;
        i->hitTesting = e.isEnabled;
        i->traits.isTextField = true;
        if (lines_ == TextLines::many) {
            std::weak_ptr<TextEditState> weak = state;
            double step = lineHeightOf(look.style, false) * 3;
            i->scroll = [weak, step](const ScrollEvent& s) {
                if (auto st = weak.lock()) st->scroll -= s.precise ? s.deltaY : s.deltaY * step;
            };
        }
        node.interaction = i;

        // The caret blinks while the field has the focus in the key window; it shows solid for
        // a moment after each edit or move.
        const double now = pass.frame ? pass.frame->time : 0;
        if (state->focused && state->keyWindow) {
            double since = std::max(0.0, now - state->lastActivity);
            double phase = std::fmod(since, 2 * kBlink);
            // Asks for the next frame when the caret has to switch. At 0.2 seconds since the last
            // activity, or at 0.7, that is 0.3 seconds away. The extra microsecond lands just past
            // the switch, so rounding cannot leave the caret in its old half.
            node.deadline = now + (phase < kBlink ? kBlink - phase : 2 * kBlink - phase) + 1e-6;
        }
        // The time is captured at layout, so drawing this node again shows the same blink phase;
        // the caret switches only after a new placing. The order matters: the scroll is settled
        // first, then the selection is painted, the text over it and the caret on top.
        node.content = [state, look, now](const DrawContext& dc, const RenderNode& n) {
            cairo_t* cr = dc.cr;
            const Rect& r = n.presented.frame;
            if (r.isEmpty()) return;
            cairo_rectangle(cr, r.minX(), r.minY(), r.width(), r.height());
            cairo_clip(cr);
            reveal(*state, look, r.size);
            const TextLayout& l = state->layout();
            const bool one = look.lines == TextLines::one;
            const double top = one ? std::max(0.0, (r.height() - l.lineHeight()) / 2) : 0;
            const double lead = leadOf(look, l.size().width, r.width());
            Point origin{r.minX() + look.inset + lead - (one ? state->scroll : 0),
                         r.minY() + top - (one ? 0 : state->scroll)};
            // The part of the text in view, in the text's own coordinates: a one-line field 200
            // wide scrolled by 40 shows 40 to 240.
            Rect visible{one ? state->scroll : 0, one ? 0 : state->scroll, r.width(), r.height()};
            const TextSelection& sel = state->selection();
            const bool active = state->focused && state->keyWindow;
            if (!sel.isEmpty()) {
                const RGBA& c = active ? look.selection : look.inactiveSelection;
                for (const Rect& s : l.selectionRects(sel.lower(), sel.upper()))
                    fillRect(cr, {origin.x + s.minX(), origin.y + s.minY(), s.width(), s.height()}, c);
            }
            if (state->text().empty() && !look.placeholder.empty()) {
                cairo_set_source_rgba(cr, look.placeholderColour.r, look.placeholderColour.g, look.placeholderColour.b,
                                      look.placeholderColour.a);
                // The placeholder gets a layout of its own and its own lead, since its width
                // differs from that of the empty text. It ignores the scroll.
                TextLayout shown(look.placeholder, look.style, std::nullopt);
                shown.draw(cr, {r.minX() + look.inset + leadOf(look, shown.size().width, r.width()), r.minY() + top},
                           visible);
            } else {
                cairo_set_source_rgba(cr, look.text.r, look.text.g, look.text.b, look.text.a);
                l.draw(cr, origin, visible);
            }
            double since = std::max(0.0, now - state->lastActivity);
            bool on = std::fmod(since, 2 * kBlink) < kBlink;
            if (active && sel.isEmpty() && on) {
                Rect c = l.caretRect(sel.caret);
                // Centres the caret on the insertion point and snaps its left edge to a device
                // pixel, so it stays sharp. At 10.3 with a scale of 2, 9.55 becomes 19.1 device
                // pixels, rounds to 19 and gives 9.5.
                double x = std::round((origin.x + c.minX() - kCaretWidth / 2) * dc.deviceScale) / dc.deviceScale;
                fillRect(cr, {x, origin.y + c.minY(), kCaretWidth, c.height()}, look.caret);
            }
        };
    }

private:
    TextLines lines_;
    std::string placeholder_;
    TextBinding binding_;
};

}  // namespace

View TextField(std::string placeholder, TextBinding text) {
    return View(std::make_shared<TextFieldNode>(TextLines::one, std::move(placeholder), std::move(text)));
}

View TextEditor(TextBinding text) {
    // An editor has an empty placeholder, so the drawing closure shows nothing in its place when
    // the text is empty.
    return View(std::make_shared<TextFieldNode>(TextLines::many, std::string(), std::move(text)));
}

// This and the modifiers below only store a value in the environment, which `place` reads, so they
// can be set on a view that contains the field as well as on the field itself.
View View::onSubmit(std::function<void()> action) const {
    return environment<SubmitActionKey>(std::move(action));
}
View View::onExitCommand(std::function<void()> action) const {
    return environment<ExitCommandKey>(std::move(action));
}
View View::focusOnAppear(bool focus) const {
    return environment<FocusOnAppearKey>(focus);
}
View View::focusWhenRaised(uint64_t count) const {
    // Wrapped in an optional so that a count of 0 is told apart from no count at all.
    return environment<FocusCountKey>(std::optional<uint64_t>(count));
}
View View::tint(Color color) const {
    return environment<TintKey>(std::optional<Color>(color));
}

}  // namespace pelko::ui
