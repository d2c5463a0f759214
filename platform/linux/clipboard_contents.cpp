/*
 * Turns pasteboard contents into the type names and bytes handed to other programs, and
 * back-converts nothing. A stored text is expanded into several names by offeredTypes, and bytesOf
 * answers each of those names from the same single text, so the two must agree on the names. A
 * picture becomes a PNG up front, so it is later served like any other stored type.
 */
#include "platform/linux/clipboard_contents.h"

#include <cairo.h>

namespace pelko::platform::clipboard {

namespace {

bool isUTF8Name(const std::string& type) {
    return type == "UTF8_STRING" || type == "TEXT" || type == "text/plain;charset=utf-8";
}

// Cairo delivers the PNG in pieces, so each call appends to the string passed as closure.
cairo_status_t appendPNG(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

const std::vector<std::string>& textTypes() {
    static const std::vector<std::string> types{"UTF8_STRING", "text/plain;charset=utf-8", "TEXT", "STRING",
                                                "text/plain"};
    return types;
}

std::vector<std::string> offeredTypes(const Pasteboard::Contents& contents) {
    std::vector<std::string> types;
    for (const auto& [type, bytes] : contents) {
        if (type == Pasteboard::textType)
            types.insert(types.end(), textTypes().begin(), textTypes().end());
        else
            types.push_back(type);
    }
    return types;
}

std::optional<std::string> bytesOf(const Pasteboard::Contents& contents, const std::string& type) {
    if (auto text = contents.find(Pasteboard::textType); text != contents.end()) {
        // With a text present, its aliases are answered here, before the stored types are searched
        // by their literal names.
        if (isUTF8Name(type)) return text->second;
        if (type == "STRING" || type == "text/plain") return latin1FromUTF8(text->second);
    }
    auto it = contents.find(type);
    if (it == contents.end()) return std::nullopt;
    return it->second;
}

std::string latin1FromUTF8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += char(c);
            ++i;
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size()) {
            // The lead byte's low two bits become the top bits: C3 A9 (é) gives 0xC0 | 0x29 =
            // 0xE9.
            out += char(((c & 0x03) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F));
            i += 2;
        } else {
            // One "?" stands for a whole character: the continuation bytes after it are skipped,
            // so E2 82 AC (€) yields one mark.
            out += '?';
            ++i;
            while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
        }
    }
    return out;
}

std::optional<Pasteboard::Contents> pictureContents(const Picture& picture) {
    // Widening before multiplying keeps large dimensions from overflowing int in the comparison.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() < size_t(picture.width) * size_t(picture.height))
        return std::nullopt;
    auto* data = reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(picture.pixels.data()));
    // The surface borrows the picture's pixels, at four bytes each, so it must be destroyed while
    // the picture is alive.
    cairo_surface_t* s =
        cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, picture.width, picture.height, picture.width * 4);
    std::string png;
    cairo_surface_write_to_png_stream(s, appendPNG, &png);
    cairo_surface_destroy(s);
    return Pasteboard::Contents{{Pasteboard::pngType, std::move(png)}};
}

}  // namespace pelko::platform::clipboard
