// The settings window on screen: an ordinary window of the window system, 860 × 640 points,
// centred on the main screen when it is built, that draws SettingsView and redraws when the
// place or a setting changes. Closing it through the window manager tells the SettingsWindow,
// which lets it go; the next show() builds a new one.
#pragma once

#include <memory>

#include "platform/run_loop.h"
#include "settings/settings_window.h"

namespace pelko {

std::unique_ptr<SettingsWindow::Frame> makeSettingsWindowFrame(SettingsWindow& window, platform::RunLoop& loop);

// Installs the maker on the shared SettingsWindow (the program does at start).
void installSettingsWindow(platform::RunLoop& loop);

// The program's icon, for the window manager: ARGB pixels of a square of `size` points.
std::vector<uint32_t> settingsWindowIcon(int size);

}  // namespace pelko
