/*
 * Checks that the main menu's paste, copy, cut and select-all keys have an action that a focused
 * text field answers. The shortcuts are installed first, then a click gives the field of an
 * offscreen window the focus, and each key is looked up in the menu. Nothing is actually pasted or
 * cut.
 */
#include "selftest/edit_shortcut_cases.h"

#include <memory>
#include <string>

#include "app/app_delegate.h"
#include "platform/keys.h"
#include "platform/menu.h"
#include "platform/ui/offscreen_host.h"
#include "platform/ui/text_field.h"

namespace pelko {

void testEditShortcuts(const Check& check) {
    AppDelegate::installEditShortcuts();
    // A window of 300 × 60 points with one field holding "PELKO-TEST", which has the focus.
    ui::OffscreenHost window(1);
    auto text = std::make_shared<std::string>("PELKO-TEST");
    ui::View content =
        ui::TextField("", ui::TextBinding{[text] { return *text; }, [text](const std::string& t) { *text = t; }})
            .frame(280, 24)
            .padding(ui::EdgeInsets{10, 10, 26, 10});
    window.render(content, {300, 60});
    // The field lies between y 10 and 34, so this clicks its middle. The render afterwards lets
    // the window take up the new focus.
    window.pointerDown({150, 22});
    window.pointerUp({150, 22});
    window.render(content, {300, 60});

    struct Case {
        char key;
        const char* action;
    };
    const auto menu = platform::Menu::mainMenu();
    for (Case c : {Case{'v', "paste"}, Case{'c', "copy"}, Case{'x', "cut"}, Case{'a', "selectAll"}}) {
        const platform::MenuItem* item = menu->itemForKey(std::string(1, c.key), platform::KeyModifiers::command);
        bool reaches = item && item->action == c.action && window.respondsTo(c.action);
        check(std::string("\xE2\x8C\x98") + char(c.key - 'a' + 'A') + " reaches a text field", reaches);
    }
}

}  // namespace pelko
