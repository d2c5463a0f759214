/*
 * Turns a cursor shape into an X cursor: it looks for the shape's names along the theme's chain of
 * parents, decodes the picture nearest the wanted size and uploads it through XRender, with
 * xcb-cursor as the fallback. The constructor settles the folders, the chain and the picture
 * format once; cursor() then loads a shape on first request and remembers the outcome, failures
 * included. A change of theme or size therefore takes a new object. The ids live on the server and
 * are freed in the destructor, which needs the connection still open.
 */
#include "platform/x11/x11_cursors.h"

#include <xcb/render.h>
#include <xcb/xcb_cursor.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/files.h"
#include "platform/icon_theme.h"
#include "platform/key_file.h"
#include "platform/system_log.h"
#include "platform/x11/x11_connection.h"

namespace pelko::platform {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t fileMagic = 0x72756358;  // "Xcur"
constexpr uint32_t imageType = 0xfffd0002;
constexpr uint32_t imageHeaderBytes = 36;
constexpr int largestSide = 0x7fff;
// A cursor file holds a few sizes of a few frames; larger ones are no cursor files, and no
// pointer is larger than this on any screen.
constexpr uintmax_t largestFile = 8 << 20;
constexpr int largestPointer = 1024;

// Little-endian whatever the host: the bytes 58 63 75 72 give 0x72756358. The caller checks first
// that four bytes are there.
uint32_t word(std::string_view bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(bytes[at + size_t(i)]);
    return v;
}

// Theme names become parts of a path, so one like "../x" would lead out of the base folders.
bool plainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

std::optional<XcursorImage> XcursorImage::parse(std::string_view bytes, int pixels) {
    if (bytes.size() < 16 || word(bytes, 0) != fileMagic) return std::nullopt;
    const uint32_t header = word(bytes, 4), count = word(bytes, 12);
    // Dividing the room left, rather than multiplying the count, keeps a huge count from wrapping.
    // A file of 64 bytes with a header of 16 has room for (64 - 16) / 12 = 4 entries.
    if (header < 16 || header > bytes.size() || count > (bytes.size() - header) / 12) return std::nullopt;
    // The nominal size nearest the one asked for, and the first picture of that size.
    std::optional<uint32_t> best, position;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = header + size_t(i) * 12;
        if (word(bytes, entry) != imageType) continue;
        const uint32_t size = word(bytes, entry + 4);
        auto distance = [&](uint32_t s) { return std::abs(int64_t(s) - pixels); };
        // Only a strictly nearer size replaces the choice, so the first entry wins a tie: asked
        // for 36, a file listing 32 before 40 gives 32, and of several frames of one size the
        // first stays.
        if (!best || distance(size) < distance(*best)) best = size, position = word(bytes, entry + 8);
    }
    // The position is compared with the size before it is subtracted, because the unsigned
    // difference would wrap.
    if (!position || *position > bytes.size() || bytes.size() - *position < imageHeaderBytes) return std::nullopt;
    const size_t at = *position;
    if (word(bytes, at) != imageHeaderBytes || word(bytes, at + 4) != imageType) return std::nullopt;
    XcursorImage image;
    const uint32_t width = word(bytes, at + 16), height = word(bytes, at + 20);
    const uint32_t xhot = word(bytes, at + 24), yhot = word(bytes, at + 28);
    // The upper limit keeps the casts to int lossless and the pixel count below 2^30.
    if (width == 0 || height == 0 || width > largestSide || height > largestSide || xhot > width || yhot > height)
        return std::nullopt;
    const size_t count32 = size_t(width) * height;
    // A picture cut short ends here, before memory for its pixels is taken.
    if ((bytes.size() - at - imageHeaderBytes) / 4 < count32) return std::nullopt;
    image.nominalSize = int(*best);
    image.width = int(width), image.height = int(height), image.xhot = int(xhot), image.yhot = int(yhot);
    image.pixels.resize(count32);
    for (size_t i = 0; i < count32; ++i) image.pixels[i] = word(bytes, at + imageHeaderBytes + i * 4);
    return image;
}

X11Cursors::X11Cursors(X11Connection& connection, CursorStyle style)
    : connection_(connection), style_(std::move(style)) {
    if (const char* path = std::getenv("XCURSOR_PATH"); path && *path) {
        std::string_view list(path);
        // Empty parts are skipped, so "a::b" gives a and b. After the last colon the whole rest is
        // removed, which ends the loop.
        while (!list.empty()) {
            size_t colon = list.find(':');
            if (auto part = list.substr(0, colon); !part.empty()) bases_.emplace_back(std::string(part));
            list.remove_prefix(colon == std::string_view::npos ? list.size() : colon + 1);
        }
    } else {
        bases_ = IconTheme::standardBases();
    }
    std::string theme = style_.theme;
    if (theme.empty())
        if (const char* named = std::getenv("XCURSOR_THEME")) theme = named;
    if (theme.empty()) theme = "default";
    // The theme, then what it inherits, depth first as the cursor library looks.
    std::set<std::string> seen;
    // The set of seen names stops themes that inherit each other in a circle and keeps a shared
    // parent at its first place; the depth limit bounds a long chain.
    auto walk = [&](auto& self, const std::string& name, int depth) -> void {
        if (depth > 8 || !plainName(name) || !seen.insert(name).second) return;
        themes_.push_back(name);
        for (const auto& base : bases_)
            if (auto index = KeyFile::read(base / name / "index.theme")) {
                for (auto parent : index->list("Icon Theme", "Inherits", ',')) {
                    std::erase_if(parent, [](char c) { return c == ' ' || c == ';'; });
                    self(self, parent, depth + 1);
                }
                // The first base with a readable index decides the parents. Folders of the same
                // theme in later bases still count in find().
                break;
            }
    };
    walk(walk, theme, 0);

    auto* c = connection.raw();
    auto* version = xcb_render_query_version_reply(c, xcb_render_query_version(c, 0, 11), nullptr);
    // Cursors made from pictures came with version 0.5 of the extension.
    const bool render = version && (version->major_version > 0 || version->minor_version >= 5);
    free(version);
    if (render)
        if (auto* formats = xcb_render_query_pict_formats_reply(c, xcb_render_query_pict_formats(c), nullptr)) {
            for (auto it = xcb_render_query_pict_formats_formats_iterator(formats); it.rem;
                 xcb_render_pictforminfo_next(&it)) {
                const auto& f = *it.data;
                // Just the layout of the parsed pixels, alpha in the top byte, then red, green and
                // blue, so make() can upload them unconverted.
                if (f.type == XCB_RENDER_PICT_TYPE_DIRECT && f.depth == 32 && f.direct.alpha_shift == 24 &&
                    f.direct.alpha_mask == 0xff && f.direct.red_shift == 16 && f.direct.red_mask == 0xff &&
                    f.direct.green_shift == 8 && f.direct.green_mask == 0xff && f.direct.blue_shift == 0 &&
                    f.direct.blue_mask == 0xff) {
                    argbFormat_ = f.id;
                    break;
                }
            }
            free(formats);
        }
    // Used only for the fallback; left null on failure, it makes cursor() skip that step.
    if (xcb_cursor_context_new(c, connection.screen(), &context_) < 0) context_ = nullptr;
    if (!argbFormat_ && !context_)
        platformNotice("The X cursor theme could not be read; the pointer keeps its shape over the notch");
    connection.scheduleDispatch();
}

X11Cursors::~X11Cursors() {
    // XCB_NONE marks a shape that could not be loaded and has nothing to free.
    for (auto& [shape, id] : loaded_)
        if (id != XCB_NONE) xcb_free_cursor(connection_.raw(), id);
    if (context_) xcb_cursor_context_free(context_);
}

std::optional<fs::path> X11Cursors::find(const std::string& name) const {
    std::error_code ec;
    // Themes are the outer loop: a file of the nearer theme in the last base beats a parent's file
    // in the first.
    for (const auto& theme : themes_)
        for (const auto& base : bases_) {
            fs::path file = base / theme / "cursors" / name;
            if (fs::is_regular_file(file, ec)) return file;
        }
    return std::nullopt;
}

xcb_cursor_t X11Cursors::make(const XcursorImage& image) {
    auto* c = connection_.raw();
    const auto w = uint16_t(image.width), h = uint16_t(image.height);
    xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, 32, pixmap, connection_.root(), w, h);
    xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    // In as many requests as the server's limit asks for.
    const uint32_t maxBytes = xcb_get_maximum_request_length(c) * 4 - 64;
    // The limit comes in units of four bytes, and 64 bytes stay free for the request's head. At
    // 65535 units that leaves 262076 bytes, so a picture 256 wide, 1024 bytes a row, goes up 255
    // rows at a time. At least one row is sent, or the loop would not advance.
    const int rowsPerRequest = std::max(1, int(maxBytes / (uint32_t(w) * 4)));
    for (int y = 0; y < h; y += rowsPerRequest) {
        const int rows = std::min(rowsPerRequest, h - y);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, w, uint16_t(rows), 0, int16_t(y), 0, 32,
                      uint32_t(rows) * w * 4, reinterpret_cast<const uint8_t*>(image.pixels.data() + size_t(y) * w));
    }
    xcb_render_picture_t picture = xcb_generate_id(c);
    xcb_render_create_picture(c, picture, pixmap, argbFormat_, 0, nullptr);
    xcb_cursor_t cursor = xcb_generate_id(c);
    xcb_render_create_cursor(c, cursor, picture, uint16_t(image.xhot), uint16_t(image.yhot));
    // The cursor keeps its own hold on the image, so what it was made from can go at once.
    xcb_render_free_picture(c, picture);
    xcb_free_gc(c, gc);
    xcb_free_pixmap(c, pixmap);
    return cursor;
}

xcb_cursor_t X11Cursors::fromTheme(Cursor shape) {
    if (!argbFormat_) return XCB_NONE;
    std::error_code ec;
    for (const char* name : cursorThemeNames(shape)) {
        auto file = find(name);
        // On an error file_size() returns the largest value there is, so a file that cannot be
        // measured is passed over as too large.
        if (!file || fs::file_size(*file, ec) > largestFile) continue;
        auto bytes = readFile(*file);
        if (!bytes) continue;
        auto image = XcursorImage::parse(*bytes, style_.pixels);
        // An unreadable or oversized picture does not end the search; the shape's next name gets
        // its turn.
        if (image && image->width <= largestPointer && image->height <= largestPointer) return make(*image);
    }
    return XCB_NONE;
}

xcb_cursor_t X11Cursors::cursor(Cursor shape) {
    if (auto it = loaded_.find(shape); it != loaded_.end()) return it->second;
    xcb_cursor_t id = fromTheme(shape);
    if (id == XCB_NONE && context_)
        for (const char* name : cursorThemeNames(shape))
            if ((id = xcb_cursor_load_cursor(context_, name)) != XCB_NONE) break;
    connection_.scheduleDispatch();
    // XCB_NONE is stored too, so a shape without a cursor does not search the disk again on each
    // request.
    loaded_[shape] = id;
    return id;
}

}  // namespace pelko::platform
