// Small pieces the picture modes share: a comma list of names, the folder a mode writes into,
// a calendar entry and an alert card of the demo content.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/notch_alert.h"
#include "moments/calendar_reminders.h"

namespace pelko {

// The pieces between separators, empty ones dropped and nothing trimmed.
std::vector<std::string> splitList(const std::string& text, char separator);
// Makes the folder and those above it; a failure shows later as writes that fail, silently.
void makeFolder(const std::string& folder);

CalendarReminders::AgendaItem agendaItem(std::string id, std::string title, Date start, Date end, Color color,
                                         std::optional<std::string> join = std::nullopt);
// An alert card whose buttons (title, prominent) do nothing; never ringing.
NotchAlert demoAlert(std::string symbol, Color tint, std::string title, std::string subtitle,
                     std::vector<std::pair<std::string, bool>> actions, bool silent);

}  // namespace pelko
