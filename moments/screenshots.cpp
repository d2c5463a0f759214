#include "moments/screenshots.h"

#include <cairo.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <system_error>

#include "platform/files.h"
#include "platform/pasteboard.h"
#include "platform/paths.h"
#include "platform/picture.h"
#include "platform/serial_queue.h"
#include "platform/sound.h"
#include "platform/text_recognizer.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/color.h"
#include "platform/ui/controls.h"

namespace fs = std::filesystem;

namespace pelko {

namespace {

// The creation date: the modification time here; none when it cannot be read.
std::optional<Date> madeAt(const fs::path& file) {
    struct stat st;
    if (stat(file.c_str(), &st) != 0) return std::nullopt;
    return Date(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9;
}

}  // namespace

// A look 0.3 s after the listing changed, then every half second while files settle; an
// empty or unreadable file never settles, and a folder is passed over.
Screenshots::Screenshots(platform::RunLoop& loop, std::optional<fs::path> folder)
    : loop_(loop),
      fixedFolder_(std::move(folder)),
      entries_(
          loop, [this] { return this->folder(); },
          {0.3, 0.5, false, [this](const std::string& name) { return isFolder(this->folder(), name); }},
          [this](const std::vector<std::string>& names) { announce(this->folder(), names); }),
      tidyEntries_(
          loop, [] { return tidyFolder(); },
          {0.3, 0.5, false, [this](const std::string& name) { return isFolder(tidyFolder(), name); }},
          [this](const std::vector<std::string>& names) { announce(tidyFolder(), names); }) {}

void Screenshots::announce(const fs::path& folder, const std::vector<std::string>& names) {
    for (const auto& name : names)
        if (isScreenshot(folder / name) && onNew) onNew(folder / name);
}

bool Screenshots::isFolder(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    if (!fs::is_directory(folder / name, ec)) return false;
    // The tidy folder made meanwhile (by tidying, or by a desktop's first screenshot there).
    if (folder / name == tidyFolder() && isRunning() && !tidyEntries_.isRunning()) {
        std::weak_ptr<int> alive = life_;
        loop_.post([this, alive] {
            if (!alive.expired() && isRunning()) watchTidyFolder();
        });
    }
    return true;
}

void Screenshots::watchTidyFolder() {
    std::error_code a, b;
    if (fixedFolder_ || tidyEntries_.isRunning()) return;
    if (fs::weakly_canonical(folder(), a) == fs::weakly_canonical(tidyFolder(), b)) return;
    tidyEntries_.start();  // a folder that is not there yet starts nothing
}

fs::path Screenshots::folder() const {
    // Never the tidy folder merely because it exists: a desktop that saves into Pictures keeps
    // doing so after a tidy made Pictures/Screenshots.
    return fixedFolder_ ? *fixedFolder_ : platform::paths::pictures();
}

fs::path Screenshots::tidyFolder() {
    return platform::paths::pictures() / "Screenshots";
}

void Screenshots::setRunning(bool on) {
    if (on == isRunning()) return;
    if (!on) {
        entries_.stop();
        tidyEntries_.stop();
        return;
    }
    if (!entries_.start()) return;
    watchTidyFolder();
    countOld(loop_.now());
}

bool Screenshots::isScreenshot(const fs::path& file) {
    std::string ext = file.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    static const std::set<std::string> pictures{"png", "jpg", "jpeg", "heic", "tiff", "pdf"};
    if (!pictures.contains(ext)) return false;
    if (auto mark = platform::extendedAttributeSize(file, markAttribute); mark && *mark > 0) return true;
    // The names the desktops give them: "Screenshot from 2026-12-17 09-00-00.png" (GNOME),
    // "Screenshot_20261217_090000.png" (KDE), and "Screenshot …" / "Screen Shot …".
    const std::string name = file.filename().string();
    for (const char* prefix : {"Screenshot ", "Screen Shot ", "Screenshot_"})
        if (name.rfind(prefix, 0) == 0) return true;
    return false;
}

std::vector<fs::path> Screenshots::old(const fs::path& folder, Date before) {
    std::vector<fs::path> out;
    for (const auto& name : platform::NewEntries::visibleNames(folder)) {
        fs::path file = folder / name;
        if (!isScreenshot(file)) continue;
        auto made = madeAt(file);
        if (made && *made < before) out.push_back(std::move(file));  // an unreadable date counts as now
    }
    return out;
}

void Screenshots::countOld(Date now) {
    // What tidying would move: a given folder that is the tidy folder itself holds none out of
    // place, and "Tidy Now" would have nothing to do.
    std::error_code a, b;
    const fs::path here = folder();
    const bool tidyAlready = fs::weakly_canonical(here, a) == fs::weakly_canonical(tidyFolder(), b) && !a && !b;
    int n = tidyAlready ? 0 : int(old(here, now - oldAge).size());
    if (n != oldCount.get()) oldCount = n;
}

int Screenshots::tidy(const fs::path& into, Date now) {
    auto list = old(folder(), now - oldAge);
    if (list.empty()) return 0;
    std::error_code ec;
    fs::create_directories(into, ec);
    const fs::path target = fs::weakly_canonical(into, ec);
    // A watched folder that the files are moved into hears them arrive: they are not new.
    std::vector<platform::NewEntries*> hearing;
    for (auto [entries, watched] : {std::pair{&entries_, folder()}, {&tidyEntries_, tidyFolder()}}) {
        std::error_code other;
        if (entries->isRunning() && fs::weakly_canonical(watched, other) == target && !other)
            hearing.push_back(entries);
    }
    int moved = 0;
    for (const auto& file : list) {
        // A file already in the tidy folder stays where it is: the screenshots folder is often
        // that folder itself.
        std::error_code same;
        if (fs::weakly_canonical(file.parent_path(), same) == target) continue;
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::error_code error;
            const fs::path destination = platform::freePath(into, file.filename().string());
            if (platform::moveWithoutReplacing(file, destination, &error)) {
                for (auto* entries : hearing) entries->know(destination.filename().string());
                ++moved;
                break;
            }
            if (error.value() != EEXIST) break;  // a name taken meanwhile tries the next one
        }
    }
    // What the desktop saves there from now on is seen too; what was just moved is not new.
    if (isRunning()) watchTidyFolder();
    countOld(now);
    return moved;
}

void Screenshots::copyText(const fs::path& file) {
    // One worker for the whole run: recognition is rare, and each waits for the one before.
    static auto* worker = new platform::SerialQueue("pelko.shots");
    auto& recognizer = platform::TextRecognizer::shared();
    worker->async(
        [file, &recognizer] {
            auto picture = platform::loadPicture(file);
            return picture ? recognizer.recognize(*picture) : std::vector<std::string>{};
        },
        platform::RunLoop::main(),
        [](std::vector<std::string> lines) {
            if (lines.empty()) {
                platform::SoundPlayer::shared().playSystemSound("Tink");  // the system beep
                return;
            }
            std::string text;
            for (const auto& line : lines) text += (text.empty() ? "" : "\n") + line;
            auto& board = platform::Pasteboard::general();
            board.clear();
            board.writeString(text);
        });
}

std::shared_ptr<const platform::Picture> Screenshots::demoImage(double scale) {
    ui::Bitmap bitmap(int(320 * scale), int(220 * scale), scale);
    cairo_t* cr = cairo_create(bitmap.surface());
    cairo_scale(cr, scale, scale);
    auto fill = [cr](ui::Color color, double opacity = 1) {
        auto c = color.resolve(ui::ColorScheme::light);
        cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * opacity);
        cairo_fill(cr);
    };
    cairo_rectangle(cr, 0, 0, 320, 220);
    fill(ui::Color::level(0.96));
    cairo_rectangle(cr, 0, 0, 320, 26);
    fill(ui::Color::level(0.85));
    const ui::Color lights[] = {ui::Color::red, ui::Color::yellow, ui::Color::green};
    for (int i = 0; i < 3; ++i) {
        cairo_new_path(cr);
        cairo_arc(cr, 10 + 16 * i + 5, 8 + 5, 5, 0, 6.283185307179586);
        fill(lights[i]);
    }
    struct Bar {
        double x, y, height, opacity;
    };
    for (const Bar& b : {Bar{30, 140, 60, 0.5}, Bar{76, 105, 95, 0.58}, Bar{122, 125, 75, 0.66},
                         Bar{168, 70, 130, 0.74}, Bar{214, 90, 110, 0.82}, Bar{260, 40, 160, 0.9}}) {
        const double r = 4, x = b.x, y = b.y, w = 30, h = b.height;
        cairo_new_path(cr);
        cairo_arc(cr, x + w - r, y + r, r, -1.5707963267948966, 0);
        cairo_arc(cr, x + w - r, y + h - r, r, 0, 1.5707963267948966);
        cairo_arc(cr, x + r, y + h - r, r, 1.5707963267948966, 3.141592653589793);
        cairo_arc(cr, x + r, y + r, r, 3.141592653589793, 4.71238898038469);
        cairo_close_path(cr);
        fill(ui::Color::teal, b.opacity);
    }
    cairo_destroy(cr);
    return std::make_shared<const platform::Picture>(bitmap.picture());
}

// MARK: The options row

std::string ScreenshotsOptions::countText(int old) {
    if (old == 0) return "No old screenshots";
    if (old == 1) return "1 screenshot older than a week";
    return std::to_string(old) + " screenshots older than a week";
}

std::string ScreenshotsOptions::detailText(std::optional<int> moved) {
    if (!moved) return "Tidying moves them to Pictures \u203a Screenshots. Nothing is deleted.";
    return "Moved " + std::to_string(*moved) + " to Pictures \u203a Screenshots.";
}

ui::View ScreenshotsOptions::body() const {
    Screenshots* model = &shots;
    auto state = moved;
    return ui::LabeledContent(countText(shots.oldCount.get()),
                              ui::BorderedButton("Tidy Now",
                                                 [model, state] {
                                                     int n = model->tidy(Screenshots::tidyFolder(),
                                                                         platform::RunLoop::main().now());
                                                     if (state) *state = n;
                                                     model->objectWillChange.send();  // the row reads the number moved
                                                 })
                                  .disabled(shots.oldCount.get() == 0),
                              detailText(state ? *state : std::nullopt));
}

namespace {
// The row's own state: the number moved by its last tidy, and a redraw whenever the count changes.
class ScreenshotsRow : public ObservableObject {
public:
    explicit ScreenshotsRow(Screenshots& shots)
        : changes_(shots.objectWillChange.subscribe([this] { objectWillChange.send(); })) {}
    std::shared_ptr<std::optional<int>> moved = std::make_shared<std::optional<int>>();

private:
    Subscription changes_;
};
}  // namespace

ui::View ScreenshotsOptions::view(Screenshots& shots) {
    // The state is made each time the row comes on screen: the count is fresh from the first frame.
    return ui::Stateful<ScreenshotsRow>(
        "screenshots-options",
        [&shots] {
            shots.countOld(platform::RunLoop::main().now());
            return std::make_shared<ScreenshotsRow>(shots);
        },
        [&shots](const std::shared_ptr<ScreenshotsRow>& row) {
            return ScreenshotsOptions{shots, row->moved}.body();
        });
}

}  // namespace pelko
