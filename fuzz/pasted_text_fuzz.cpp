// Text that reaches a field from outside (the clipboard, the notes file) and the edits that
// follow it: whatever the bytes, the field's text stays valid UTF-8, pasting brings in no
// control characters, the selection stays on the text's caret positions, every move stays
// inside, and undoing everything gives back the text it began with.
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "platform/ui/text_editing.h"
#include "platform/utf8.h"

using namespace pelko;
using namespace pelko::ui;

namespace {

bool hasControls(const std::string& t, bool newlines) {
    for (char c : t)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && (c != '\n' || !newlines)) || c == 0x7F) return true;
    return false;
}

// The text a model gave stays as it was (apart from repaired bytes); what is pasted or typed
// is cleaned, so a clean text stays clean.
bool startedClean = false;

void check(const TextEditState& s) {
    const std::string& t = s.text();
    if (!platform::isValidUTF8(t)) std::abort();
    if (startedClean && hasControls(t, s.lines() == TextLines::many)) std::abort();
    const TextSelection& sel = s.selection();
    if (sel.anchor > t.size() || sel.caret > t.size()) std::abort();
    const TextLayout& l = s.layout();
    if (l.clamped(sel.caret) != sel.caret || l.clamped(sel.anchor) != sel.anchor) std::abort();
}

}  // namespace

// Loading the fonts is slow under the sanitizers; it happens once, before the inputs are timed.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    TextEngine::shared();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput in(data, size);
    TextStyle style;
    TextEditState state(in.flag() ? TextLines::one : TextLines::many, style);
    state.setGeometry(style, in.number(1, 400));
    state.adopt(std::string(in.text(256)));
    const std::string start = state.text();
    startedClean = !hasControls(start, state.lines() == TextLines::many);
    check(state);
    int edits = 0;
    while (!in.empty() && edits < 32) {
        switch (in.number(0, 9)) {
            case 0:
                edits += state.paste(std::string(in.text(512)));
                break;
            case 1:
                edits += state.insert(std::string(in.text(8)));
                break;
            case 2:
                edits += state.deleteBackward(in.flag());
                break;
            case 3:
                edits += state.deleteForward(in.flag());
                break;
            case 4:
                state.move(TextMotion(in.number(0, 11)), in.flag(), in.number(0, 300));
                break;
            case 5:
                state.setCaret(in.number(0, 2000), in.flag());
                break;
            case 6:
                state.select(in.number(0, 2000), in.number(0, 2000));
                break;
            case 7:
                state.selectAll();
                break;
            case 8:
                state.undo();
                break;
            case 9: {
                std::string removed;
                edits += state.cut(removed);
                break;
            }
        }
        check(state);
        const TextLayout& l = state.layout();
        size_t at = l.indexAt({double(in.number(0, 500)), double(in.number(0, 500))});
        if (at > state.text().size()) std::abort();
        auto [a, b] = l.wordAround(at);
        if (a > b || b > state.text().size()) std::abort();
        (void)l.selectionRects(a, state.text().size());
    }
    while (state.undo()) check(state);
    if (state.text() != start) std::abort();
    return 0;
}
