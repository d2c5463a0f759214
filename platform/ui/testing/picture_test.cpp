/*
 * Compares rendered bitmaps with stored PNGs and offers small helpers that measure, lay out, press
 * and type into views from a test. A comparison reads the reference, insists on equal sizes, marks
 * the pixels that differ beyond a tolerance, and then judges both their number and the largest
 * touching group. When it fails, the new picture is kept below the temp directory and the message
 * names that path. Two environment variables steer it: one locates the source tree, the other
 * switches from comparing to rewriting. The view helpers make a fresh layout pass for each call,
 * while the press and key helpers act on the caller's host.
 */
#include "platform/ui/testing/picture_test.h"

#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/files.h"
#include "platform/ui/view_node.h"

namespace pelko::ui::testing {

namespace fs = std::filesystem;

// An exact comparison with no tolerance, unlike matchesReference. The sizes are compared first
// because one stride and one height then serve both buffers. Cairo may still hold pending drawing
// for a surface, so both are flushed before their memory is read directly.
bool samePixels(const Bitmap& a, const Bitmap& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    cairo_surface_flush(a.surface());
    cairo_surface_flush(b.surface());
    const int stride = cairo_image_surface_get_stride(a.surface());
    return std::memcmp(cairo_image_surface_get_data(a.surface()), cairo_image_surface_get_data(b.surface()),
                       size_t(stride) * size_t(a.height())) == 0;
}

namespace {
// Drawing here is deterministic (a private font set), so a picture matches its reference but for
// rounding in the last bits of a channel, which a different processor's blending may give, and
// a few anti-aliased edge pixels. A wrong digit differs in a cluster of many pixels.
constexpr int kChannelTolerance = 2;
// Both limits are inclusive and both must hold: 24 differing pixels in groups of up to 4 still
// pass, while 25 scattered ones fail, and so does a single group of 5.
constexpr long kMostDifferingPixels = 24;
constexpr long kLargestCluster = 4;

// Without the variable, references are looked up from the directory the test was started in.
fs::path sourceDir() {
    const char* dir = std::getenv("PELKO_SOURCE_DIR");
    return dir ? fs::path(dir) : fs::current_path();
}

// The reference's own folders are repeated below the temp directory, so pictures of the same file
// name from different modules don't overwrite each other. A later failure of the same reference
// replaces the earlier picture.
fs::path keepNew(const Bitmap& picture, const std::string& reference) {
    fs::path out = fs::temp_directory_path() / "pelko-pictures" / reference;
    fs::create_directories(out.parent_path());
    picture.writePNG(out);
    return out;
}

// The largest group of differing pixels that touch (also across a corner), and where it lies.
struct Cluster {
    // With size 0 the position means nothing; otherwise it is the group's first pixel in row
    // order, which lies in its topmost row.
    long size = 0;
    int x = 0, y = 0;
};
// A flood fill over a map with one byte a pixel, indexed y * width + x. The map is taken by value
// because the fill clears it as it goes. An explicit stack replaces recursion, so a picture that
// differs everywhere can't exhaust the call stack.
Cluster largestCluster(std::vector<uint8_t> differs, int width, int height) {
    Cluster largest;
    std::vector<int> stack;
    for (int start = 0; start < width * height; ++start) {
        if (!differs[start]) continue;
        long size = 0;
        // A pixel is cleared when it is pushed, not when it is popped. Otherwise several
        // neighbours could push the same pixel and it would be counted more than once.
        differs[start] = 0;
        stack.push_back(start);
        while (!stack.empty()) {
            int at = stack.back();
            stack.pop_back();
            ++size;
            int x = at % width, y = at / width;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height || !differs[ny * width + nx]) continue;
                    differs[ny * width + nx] = 0;
                    stack.push_back(ny * width + nx);
                }
        }
        // The strict comparison keeps the first of several groups of equal size.
        if (size > largest.size) largest = {size, start % width, start / width};
    }
    return largest;
}
}  // namespace

::testing::AssertionResult matchesReference(const Bitmap& picture, const std::string& reference) {
    fs::path path = sourceDir() / reference;
    const char* update = std::getenv("PELKO_UPDATE_PICTURES");
    // The exact value "1" is needed; any other value leaves the comparison on. The CI check comes
    // before the first write, so a refused run leaves the tree as it was.
    if (update && std::string(update) == "1") {
        if (std::getenv("CI")) return ::testing::AssertionFailure() << "PELKO_UPDATE_PICTURES is refused under CI";
        fs::create_directories(path.parent_path());
        if (!picture.writePNG(path)) return ::testing::AssertionFailure() << "cannot write " << path;
        // Loud, so that nobody takes a rewritten reference for a passed comparison; scripts/test
        // lists them all again at its end.
        std::printf("*** PICTURE REWRITTEN: %s (look at it before committing it)\n", path.c_str());
        if (const char* list = std::getenv("PELKO_REWRITTEN_PICTURES"))
            platform::appendToFile(list, path.string() + "\n");
        return ::testing::AssertionSuccess() << "wrote " << path;
    }
    auto expected = Bitmap::readPNG(path);
    if (!expected) {
        return ::testing::AssertionFailure() << "no reference " << path << "; the new picture is "
                                             << keepNew(picture, reference) << " (PELKO_UPDATE_PICTURES=1 writes it)";
    }
    // The sizes must agree before the loop below, which reads the same coordinates from both
    // pictures.
    if (expected->width() != picture.width() || expected->height() != picture.height()) {
        return ::testing::AssertionFailure()
               << "size " << picture.width() << "x" << picture.height() << " instead of " << expected->width() << "x"
               << expected->height() << "; the new picture is " << keepNew(picture, reference);
    }
    const int width = picture.width(), height = picture.height();
    std::vector<uint8_t> differs(size_t(width) * height, 0);
    long differing = 0;
    int worst = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t a = picture.pixel(x, y), b = expected->pixel(x, y);
            int d = 0;
            // Shifts 0, 8 and 16 pick the colour channels and 24 picks alpha, which is compared
            // however transparent the pixel is. With alphas 5 and 200 the colours are skipped,
            // since the smaller is below 8, but the alpha still counts as a difference of 195.
            for (int shift = 0; shift < 32; shift += 8) {
                int ca = (a >> shift) & 255, cb = (b >> shift) & 255;
                // Colour channels of nearly transparent pixels carry no weight.
                if (shift < 24 && std::min(a >> 24, b >> 24) < 8) continue;
                d = std::max(d, std::abs(ca - cb));
            }
            worst = std::max(worst, d);
            // The comma joins both steps under the one condition. A worst channel difference of 2
            // passes, and 3 marks the pixel.
            if (d > kChannelTolerance) ++differing, differs[size_t(y) * width + x] = 1;
        }
    }
    if (differing == 0) return ::testing::AssertionSuccess();
    Cluster cluster = largestCluster(std::move(differs), width, height);
    if (differing > kMostDifferingPixels || cluster.size > kLargestCluster) {
        return ::testing::AssertionFailure() << differing << " pixels differ from " << path << " (worst by " << worst
                                             << ", " << cluster.size << " together at " << cluster.x << ", "
                                             << cluster.y << "); the new picture is " << keepNew(picture, reference);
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
    // A parent's frame is added before those of its children, and nodes without content add none
    // themselves but are still descended into.
    std::function<void(const RenderNode&)> walk = [&](const RenderNode& n) {
        if (n.content) out.push_back(n.target.frame);
        for (const auto& c : n.children) walk(*c);
    };
    walk(*tree);
    return out;
}

// The first element with the label wins. The point is worked out before the press, and the
// function returns straight after it, so the element list isn't read again once the press may have
// changed what the host shows.
bool pressLabelled(ViewHost& host, const std::string& label) {
    for (auto& e : host.accessibilityElements())
        if (e.label == label) {
            Point at{e.frame.midX(), e.frame.midY()};
            host.pointerDown(at);
            host.pointerUp(at);
            return true;
        }
    return false;
}

std::optional<Point> centreOfLabelled(const ViewHost& host, const std::string& label) {
    for (auto& e : host.accessibilityElements())
        if (e.label == label) return Point{e.frame.midX(), e.frame.midY()};
    return std::nullopt;
}

std::vector<std::string> labelsOf(const std::vector<AccessibilityElement>& elements) {
    std::vector<std::string> out;
    for (auto& e : elements) out.push_back(e.label);
    return out;
}

// Goes byte by byte, so a key press equals a character for ASCII text; the host gets one event for
// each byte.
void typeKeys(ViewHost& host, const std::string& text) {
    for (char c : text) host.keyDown({uint32_t(c), std::string(1, c), 0});
}

}  // namespace pelko::ui::testing
