#include "platform/ui/testing/picture_test.h"

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "platform/ui/view_node.h"

namespace pelko::ui::testing {

namespace fs = std::filesystem;

namespace {
constexpr int kChannelTolerance = 3;
constexpr double kOutlierShare = 0.001;  // anti-aliasing noise on edges

fs::path sourceDir() {
    const char* dir = std::getenv("PELKO_SOURCE_DIR");
    return dir ? fs::path(dir) : fs::current_path();
}

fs::path keepNew(const Bitmap& picture, const std::string& reference) {
    fs::path out = fs::temp_directory_path() / "pelko-pictures" / reference;
    fs::create_directories(out.parent_path());
    picture.writePNG(out);
    return out;
}
}  // namespace

::testing::AssertionResult matchesReference(const Bitmap& picture, const std::string& reference) {
    fs::path path = sourceDir() / reference;
    const char* update = std::getenv("PELKO_UPDATE_PICTURES");
    if (update && std::string(update) == "1") {
        fs::create_directories(path.parent_path());
        if (!picture.writePNG(path)) return ::testing::AssertionFailure() << "cannot write " << path;
        return ::testing::AssertionSuccess() << "wrote " << path;
    }
    auto expected = Bitmap::readPNG(path);
    if (!expected) {
        return ::testing::AssertionFailure() << "no reference " << path << "; the new picture is "
                                             << keepNew(picture, reference) << " (PELKO_UPDATE_PICTURES=1 writes it)";
    }
    if (expected->width() != picture.width() || expected->height() != picture.height()) {
        return ::testing::AssertionFailure() << "size " << picture.width() << "x" << picture.height() << " instead of "
                                             << expected->width() << "x" << expected->height() << "; the new picture is "
                                             << keepNew(picture, reference);
    }
    long outliers = 0;
    int worst = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            uint32_t a = picture.pixel(x, y), b = expected->pixel(x, y);
            int d = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                int ca = (a >> shift) & 255, cb = (b >> shift) & 255;
                // Colour channels of nearly transparent pixels carry no weight.
                if (shift < 24 && std::min(a >> 24, b >> 24) < 8) continue;
                d = std::max(d, std::abs(ca - cb));
            }
            worst = std::max(worst, d);
            if (d > kChannelTolerance) ++outliers;
        }
    }
    if (outliers > long(kOutlierShare * picture.width() * picture.height())) {
        return ::testing::AssertionFailure() << outliers << " pixels differ from " << path << " (worst by " << worst
                                             << "); the new picture is " << keepNew(picture, reference);
    }
    return ::testing::AssertionSuccess();
}

Size sizeFor(const View& view, ProposedSize offer) {
    LayoutPass pass;
    return pass.measure(*view.node(), offer, std::make_shared<EnvironmentValues>());
}

std::vector<Rect> drawnFrames(const View& view, Size size) {
    LayoutPass pass;
    auto tree = layoutView(view, size, std::make_shared<EnvironmentValues>(), pass);
    std::vector<Rect> out;
    std::function<void(const RenderNode&)> walk = [&](const RenderNode& n) {
        if (n.content) out.push_back(n.target.frame);
        for (const auto& c : n.children) walk(*c);
    };
    walk(*tree);
    return out;
}

}  // namespace pelko::ui::testing
