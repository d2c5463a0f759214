#include "render/demo_parts.h"

#include <filesystem>

namespace pelko {

std::vector<std::string> splitList(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

void makeFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
}

CalendarReminders::AgendaItem agendaItem(std::string id, std::string title, Date start, Date end, Color color,
                                         std::optional<std::string> join) {
    CalendarReminders::AgendaItem item;
    item.id = std::move(id);
    item.title = std::move(title);
    item.start = start;
    item.end = end;
    item.color = color;
    item.joinURL = std::move(join);
    return item;
}

NotchAlert demoAlert(std::string symbol, Color tint, std::string title, std::string subtitle,
                     std::vector<std::pair<std::string, bool>> actions, bool silent) {
    NotchAlert a;
    a.symbol = std::move(symbol);
    a.tint = tint;
    a.title = std::move(title);
    a.subtitle = std::move(subtitle);
    for (auto& [t, prominent] : actions) a.actions.push_back({Uuid::make(), t, prominent, [] {}});
    a.ringing = false;
    a.silent = silent;
    return a;
}

}  // namespace pelko
