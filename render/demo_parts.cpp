/*
 * Holds the pieces that demo content is put together from: a temporary folder with application
 * entries, ready-made agenda items, a story and an alert, and the program's icon as a bitmap. The
 * folder is made when first asked for and removed with the process's static objects; demoApp()
 * fills it on demand. Content with times takes them from the caller, so that one picture can share
 * a single clock reading.
 */
#include "render/demo_parts.h"

#include <cairo.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/platform_words.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/time_zone.h"
#include "settings/settings_window_frame.h"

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
    // The error is taken and dropped, so a failure shows only when something is written to the
    // folder.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
}

namespace {

struct DemoFolder {
    std::filesystem::path path;
    DemoFolder() {
        std::string pattern = (platform::paths::temporary() / "pelko-demo-XXXXXX").string();
        // mkdtemp writes the unique ending over the six X's, hence the writable string. On failure
        // the path stays empty, which demoApp() and the destructor both test for.
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~DemoFolder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

const std::filesystem::path& demoFolder() {
    // Built on the first call and destroyed at normal exit; a process that is killed leaves its
    // folder behind.
    static DemoFolder folder;
    return folder.path;
}

std::filesystem::path demoApp(const std::string& name) {
    const auto file = demoFolder() / name;
    std::error_code ec;
    // An entry already written is left alone, so repeated calls return the same path without
    // touching the file.
    if (!demoFolder().empty() && !std::filesystem::exists(file, ec))
        platform::writeFileAtomically(file, "[Desktop Entry]\nType=Application\nName=" + name + "\n");
    return file;
}

Date startOfDay(Date now) {
    const auto zone = platform::TimeZone::current();
    const auto day = zone.civil(now);
    // Going through the calendar date finds midnight even on days of 23 or 25 hours, where
    // counting back in seconds would miss it.
    return zone.date(day.year, day.month, day.day, 0, 0);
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

WhereWasI::Story demoStory(Date now) {
    WhereWasI::Story story;
    story.left = now - 2880;
    story.back = now;
    story.spot = WhereWasI::Spot{"com.apple.TextEdit", platformWords("TextEdit"), "Holiday plans.rtf", std::nullopt};
    WhereWasI::Happening photos;
    photos.symbol = "arrow.down";
    photos.tint = colors::blue;
    photos.title = "Photos from Mira.zip";
    photos.detail = "Downloaded. Click to show";
    story.happened = {photos};
    // The missed call lies inside the absence: it began 15 minutes ago, and the absence 48.
    story.missed = {agendaItem("m", "Call with the school", now - 900, now, colors::green)};
    story.next = agendaItem("n", "Dentist", now + 5400, now + 7200, colors::red);
    return story;
}

NotchAlert demoAlert(std::string symbol, Color tint, std::string title, std::string subtitle,
                     std::vector<std::pair<std::string, bool>> actions, bool silent) {
    NotchAlert a;
    a.symbol = std::move(symbol);
    a.tint = tint;
    a.title = std::move(title);
    a.subtitle = std::move(subtitle);
    // Each button gets a fresh identifier and an action that does nothing.
    for (auto& [t, prominent] : actions) a.actions.push_back({Uuid::make(), t, prominent, [] {}});
    a.ringing = false;
    a.silent = silent;
    return a;
}

ui::Bitmap programIcon(int pixels) {
    const std::vector<uint32_t> icon = settingsWindowIcon(pixels);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels, pixels);
    // Cairo wants a flush before its pixels are written directly and cairo_surface_mark_dirty()
    // afterwards, or it may go on using stale contents.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    // Rows are stepped by the stride, which Cairo chooses and which may exceed four bytes per
    // pixel.
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < pixels; ++y)
        for (int x = 0; x < pixels; ++x) {
            // The window manager's pixels are straight; Cairo's are premultiplied.
            const uint32_t p = icon[size_t(y) * size_t(pixels) + size_t(x)], a = p >> 24;
            // Rounds down: a channel of 200 at alpha 128 becomes 25600 / 255 = 100. Alpha 255
            // leaves it unchanged and alpha 0 clears it.
            auto pre = [a](uint32_t c) { return c * a / 255; };
            const uint32_t out =
                (a << 24) | (pre((p >> 16) & 0xff) << 16) | (pre((p >> 8) & 0xff) << 8) | pre(p & 0xff);
            std::memcpy(data + y * stride + x * 4, &out, 4);
        }
    cairo_surface_mark_dirty(surface);
    return ui::Bitmap::adopt(surface, 2);
}

}  // namespace pelko
