// What other programs' windows say of themselves (their WM_CLASS and titles) and the text copied
// last: any bytes give a program name and a tidied title that are valid UTF-8, a title that is
// part of the one given, and a copied text's one-line row title.
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input.h"
#include "moments/where_was_i.h"
#include "moments/where_was_i_page.h"
#include "platform/utf8.h"
#include "platform/x11/x11_frontmost_app.h"

using namespace pelko;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput input(data, size);
    const std::string app(input.text(32));
    const std::string title(input.rest());

    const std::string name = platform::X11FrontmostApp::programName(title);
    if (!platform::isValidUTF8(name) || name.find('\0') != std::string::npos) std::abort();

    const std::string shown = platform::repairedUTF8(title);
    if (auto tidied = WhereWasI::tidy(shown, app)) {
        if (tidied->empty() || *tidied == app || shown.find(*tidied) == std::string::npos) std::abort();
        if (!platform::isValidUTF8(*tidied) && platform::isValidUTF8(app)) std::abort();
    }

    const std::string row = WhereWasIPage::copiedTitle(title);
    if (!platform::isValidUTF8(row) || row.find("  ") != std::string::npos) std::abort();
    if (!row.empty() && (row.front() == ' ' || row.back() == ' ')) std::abort();
    return 0;
}
