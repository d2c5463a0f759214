// The views that frame every settings pane: the sidebar of the six sections, the detail column
// with the current place's pane (and a header with Back on sub-pages), both side by side in
// SettingsView (what the window shows, and what pictures render offscreen), and MoreRow, the
// row that leads to a sub-page. All of them read the SettingsWindow given and are rebuilt
// whenever its place changes.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/ui/view.h"
#include "settings/settings_window.h"

namespace pelko {

// The window's content size, in points, and the sidebar's width.
inline constexpr double kSettingsWidth = 860, kSettingsHeight = 640, kSettingsSidebarWidth = 210;

ui::View SettingsView(SettingsWindow& window);
ui::View SettingsSidebar(SettingsWindow& window);
ui::View SettingsDetail(SettingsWindow& window);
ui::View MoreRow(std::string title, std::optional<std::string> detail, std::function<void()> action);

// Each section's entry in the sidebar.
struct SectionLook {
    const char* title;
    const char* symbol;
    ui::Color colour;
};
SectionLook lookOf(SettingsWindow::Section section);

// What a place shows. The panes built above this library (the notch pane's live preview) are
// installed by the program; a kind without one shows an empty pane.
using SettingsPane = std::function<ui::View(SettingsWindow&, const SettingsWindow::Place&)>;
void setSettingsPane(SettingsWindow::Place::Kind kind, SettingsPane pane);

}  // namespace pelko
