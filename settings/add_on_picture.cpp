#include "settings/add_on_picture.h"

#include <map>

#include "platform/bundle.h"
#include "platform/ui/shape.h"

namespace pelko {

using namespace ui;

namespace {
std::map<AddOn, Bitmap>& kept() {
    static std::map<AddOn, Bitmap> pictures;
    return pictures;
}
int& readCount() {
    static int count = 0;
    return count;
}
}  // namespace

std::filesystem::path AddOnPicture::resource(AddOn addOn) {
    return platform::Bundle::resource("AddOns/" + std::string(addOn.rawName()) + ".jpg");
}

std::optional<Bitmap> AddOnPicture::picture(AddOn addOn) {
    if (auto it = kept().find(addOn); it != kept().end()) return it->second;
    auto path = resource(addOn);
    // With the error code, a path that can't be examined counts as no picture instead of throwing.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    // Counts attempts on existing files, before it is known whether the image can be read.
    ++readCount();
    auto image = Bitmap::read(path);
    if (!image) return std::nullopt;
    kept().emplace(addOn, *image);
    return image;
}

int AddOnPicture::reads() {
    return readCount();
}

View AddOnPicture::view(AddOn addOn) {
    // The clear base takes the parent's size. The filling picture may be larger, so it is held at
    // the top and cut to that frame.
    if (auto image = picture(addOn))
        return View(ui::Color::clear).overlay(Image(*image).resizable().scaledToFill(), Alignment::top).clipped();
    const ui::Color tint = ui::Color::from(addOn.tint());
    return View(tint)
        .overlay(View(LinearGradient{Gradient::colors({ui::Color::white.opacity(0.22), ui::Color::white.opacity(0)})}))
        .overlay(SystemImage(std::string(addOn.symbol()))
                     .font(Font::system(40, FontWeight::semibold))
                     .foregroundStyle(ui::Color::white));
}

}  // namespace pelko
