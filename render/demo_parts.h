// Small pieces the picture modes share: a comma list of names, the folder a mode writes into,
// the demo's own files, a calendar entry, the where-was-I story, an alert card of the demo
// content and the program's icon.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/notch_alert.h"
#include "moments/calendar_reminders.h"
#include "moments/where_was_i.h"
#include "platform/ui/bitmap.h"

namespace pelko {

// The pieces between separators, empty ones dropped and nothing trimmed.
std::vector<std::string> splitList(const std::string& text, char separator);
// Makes the folder and those above it; a failure shows later as writes that fail, silently.
void makeFolder(const std::string& folder);

// The folder of the demo's files, private to this process: made on first use, removed when the
// process ends. The tray keeps only files that exist, so the demo's must be on the disk.
const std::filesystem::path& demoFolder();
// A demo application: a file of its name in the demo folder holding its desktop entry, written
// once. Named as the program is, without ".desktop", so that the tray shows the name whole.
std::filesystem::path demoApp(const std::string& name);
// Midnight of the day `now` falls on, in the current zone.
Date startOfDay(Date now);

CalendarReminders::AgendaItem agendaItem(std::string id, std::string title, Date start, Date end, Color color,
                                         std::optional<std::string> join = std::nullopt);
// The demo's time away: 48 minutes in "Holiday plans.rtf", a download, a missed call and the
// dentist next.
WhereWasI::Story demoStory(Date now);
// An alert card whose buttons (title, prominent) do nothing; never ringing.
NotchAlert demoAlert(std::string symbol, Color tint, std::string title, std::string subtitle,
                     std::vector<std::pair<std::string, bool>> actions, bool silent);

// The program's icon, the one the window manager shows, as a picture `pixels` wide at two
// pixels a point.
ui::Bitmap programIcon(int pixels);

}  // namespace pelko
