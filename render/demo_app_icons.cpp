/*
 * Draws tiles for a fixed table of names and, while a DemoAppIcons lives, answers two lookups with
 * them: the views' lookup by identifier and the shared FileIcons by path. Both end in
 * demoAppIcon(), which renders a tile on first use and keeps it. The constructor remembers what
 * was installed and the destructor puts it back, so nested objects must end in the reverse of the
 * order they began in.
 */
#include "render/demo_app_icons.h"

#include <map>
#include <utility>

#include "platform/ui/offscreen_host.h"
#include "platform/ui/shape.h"
#include "render/demo_parts.h"

namespace pelko {

using namespace ui;

namespace {

struct Look {
    const char* symbol;
    ui::Color tile, ink;
};

// By the identifier the demo gives a running application, or the launcher's entry name.
const std::map<std::string, Look, std::less<>>& looks() {
    static const std::map<std::string, Look, std::less<>> table{
        {"com.apple.TextEdit", {"doc.text.fill", ui::Color::white, ui::Color::gray}},
        {"com.apple.Safari", {"safari.fill", ui::Color::blue, ui::Color::white}},
        {"com.apple.mail", {"envelope.fill", ui::Color::blue, ui::Color::white}},
        {"com.apple.FaceTime", {"video.fill", ui::Color::green, ui::Color::white}},
        {"Calendar", {"calendar", ui::Color::white, ui::Color::red}},
        {"Notes", {"square.and.pencil", ui::Color::yellow, ui::Color::white}},
        {"Music", {"music.note", ui::Color::pink, ui::Color::white}},
        {"Maps", {"mappin.and.ellipse", ui::Color::green, ui::Color::white}},
        {"Photos", {"photo.fill", ui::Color::orange, ui::Color::white}},
        {"Mail", {"envelope.fill", ui::Color::blue, ui::Color::white}},
        {"Files", {"folder.fill", ui::Color::blue, ui::Color::white}},
    };
    return table;
}

// The padding is inside the rendered size: of 64 points, 5 on each side leave a tile of 54.
View tile(const Look& look) {
    Shape shape = RoundedRectangle(13, RoundedCornerStyle::continuous);
    return shape.fill(look.tile)
        .overlay(
            shape.fill(LinearGradient{Gradient::colors({ui::Color::white.opacity(0.25), ui::Color::white.opacity(0)})}))
        .overlay(SystemImage(look.symbol).font(Font::system(28, FontWeight::semibold)).foregroundStyle(look.ink))
        .padding(5);
}

}  // namespace

std::optional<Bitmap> demoAppIcon(const std::string& id) {
    static std::map<std::string, Bitmap, std::less<>> drawn;
    auto look = looks().find(id);
    // Unknown names leave before the cache is touched, so it never outgrows the table.
    if (look == looks().end()) return std::nullopt;
    auto it = drawn.find(id);
    if (it == drawn.end()) it = drawn.emplace(id, renderView(tile(look->second), {64, 64})).first;
    return it->second;
}

std::shared_ptr<const platform::Picture> DemoAppIcons::Files::icon(const std::filesystem::path& file) {
    if (file.parent_path() != demoFolder()) return previous_.icon(file);
    const std::string name = file.filename().string();
    auto it = drawn_.find(name);
    if (it == drawn_.end()) {
        auto tile = demoAppIcon(name);
        it = drawn_.emplace(name, tile ? std::make_shared<const platform::Picture>(tile->picture()) : nullptr).first;
    }
    return it->second;
}

// Both earlier lookups are captured before the body replaces them. files_ holds a reference, so
// the earlier FileIcons must outlive this object.
DemoAppIcons::DemoAppIcons() : previous_(appIconLookup()), files_(platform::FileIcons::shared()) {
    setAppIconLookup([](const std::string& id) { return demoAppIcon(id); });
    platform::FileIcons::setShared(&files_);
}

DemoAppIcons::~DemoAppIcons() {
    // The shared pointer has to leave files_ before that member is destroyed.
    platform::FileIcons::setShared(&files_.previous());
    setAppIconLookup(std::move(previous_));
}

}  // namespace pelko
