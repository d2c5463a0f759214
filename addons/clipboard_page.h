// The clipboard history's page in the open notch: what the user copied, newest first, one row
// each (a click puts it back on the clipboard), with "Clear"; an empty state before anything
// was copied, and the permission prompt while the clipboard may not be read:
//
//   ClipboardPage{AddOns::shared().clipboard}.body()
#pragma once

#include <string>

#include "addons/clipboard_history.h"
#include "platform/ui/view.h"

namespace pelko {

struct ClipboardPage {
    ClipboardHistory& history;

    ui::View body() const;
};

struct ClipboardRow {
    ClipboardHistory& history;
    ClipboardHistory::Item item;
    bool hovering = false;

    ui::View body() const;
    ui::View thumbnail() const;
    // One line: a text's first 300 characters with its white space runs made single spaces;
    // "Image, 1920 × 1080"; "report.pdf", "report.pdf and 2 more".
    static std::string label(const ClipboardHistory::Content& content);
    static std::string hoverKey(const Uuid& id) { return "clipboard|" + id.text(); }
};

}  // namespace pelko
