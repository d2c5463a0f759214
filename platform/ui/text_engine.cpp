#include "platform/ui/text_engine.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <tuple>

#include "platform/system_log.h"

namespace pelko::ui {

namespace {

const char* const kFontFolders[] = {"/usr/share/fonts/opentype/inter", "/usr/share/fonts/truetype/jetbrains-mono"};

// Inter Display is left out: its tabular digits are wrong, and fontconfig would mix it in.
bool wanted(const std::filesystem::path& file) {
    std::string name = file.filename().string();
    auto ext = file.extension().string();
    if (ext != ".otf" && ext != ".ttf") return false;
    return name.rfind("Inter-", 0) == 0 || name.rfind("JetBrainsMono-", 0) == 0;
}

PangoWeight pangoWeight(FontWeight w) {
    switch (w) {
    case FontWeight::ultraLight: return PANGO_WEIGHT_ULTRALIGHT;
    case FontWeight::thin: return PANGO_WEIGHT_THIN;
    case FontWeight::light: return PANGO_WEIGHT_LIGHT;
    case FontWeight::regular: return PANGO_WEIGHT_NORMAL;
    case FontWeight::medium: return PANGO_WEIGHT_MEDIUM;
    case FontWeight::semibold: return PANGO_WEIGHT_SEMIBOLD;
    case FontWeight::bold: return PANGO_WEIGHT_BOLD;
    case FontWeight::heavy: return PANGO_WEIGHT_ULTRABOLD;
    case FontWeight::black: return PANGO_WEIGHT_HEAVY;
    }
    return PANGO_WEIGHT_NORMAL;
}

using Key = std::tuple<std::string, int, int, int, int, bool, bool, int, int, int, int, bool, bool, int, long, int>;

// kind: 0 for measured and drawn text, 1 for an editing paragraph, 2 for one on a single line.
Key keyOf(const std::string& text, const TextStyle& s, std::optional<double> width, double scale, int kind = 0) {
    auto q = [](double v) { return int(std::lround(v * 1024)); };
    return {text, q(s.font.size * scale), int(s.font.weight), int(s.font.design), q(s.tracking), s.font.monospacedDigits,
            s.font.italic, q(s.lineSpacing), s.lineLimit.value_or(-1), int(s.truncation), int(s.alignment),
            s.strikethrough, s.uppercase, q(s.minimumScaleFactor), width ? long(std::lround(*width * 1024)) : -1L, kind};
}

}  // namespace

struct TextEngine::Impl {
    PangoFontMap* fontMap = nullptr;
    PangoContext* context = nullptr;
    struct Entry {
        PangoLayout* layout;
        TextMetrics metrics;
        double xOffset, yOffset;  // the layout's logical top-left, removed when drawing
    };
    std::map<Key, Entry> cache;
    size_t cachedBytes = 0;  // text held by the cache: long notes count for more than labels
    std::recursive_mutex lock;  // pictures may be drawn off the main thread (films)

    ~Impl() {
        for (auto& [k, e] : cache) g_object_unref(e.layout);
        if (context) g_object_unref(context);
        if (fontMap) g_object_unref(fontMap);
    }

    void trim(size_t adding) {
        if (cache.size() < 2000 && cachedBytes + adding < (8u << 20)) return;
        release();
    }
    void release() {
        for (auto& [k, e] : cache) g_object_unref(e.layout);
        cache.clear();
        cachedBytes = 0;
    }

    PangoLayout* make(const std::string& text, const TextStyle& s, std::optional<double> width, double scale) {
        PangoLayout* layout = pango_layout_new(context);
        PangoFontDescription* fd = pango_font_description_new();
        pango_font_description_set_family(fd, s.font.design == FontDesign::monospaced ? "JetBrains Mono" : "Inter");
        pango_font_description_set_weight(fd, pangoWeight(s.font.weight));
        pango_font_description_set_style(fd, s.font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
        pango_font_description_set_absolute_size(fd, s.font.size * scale * PANGO_SCALE);
        pango_layout_set_font_description(layout, fd);
        pango_font_description_free(fd);

        PangoAttrList* attrs = pango_attr_list_new();
        if (s.tracking != 0) pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(int(s.tracking * PANGO_SCALE)));
        if (s.font.monospacedDigits) pango_attr_list_insert(attrs, pango_attr_font_features_new("tnum 1"));
        if (s.strikethrough) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);

        if (s.lineSpacing != 0) pango_layout_set_spacing(layout, int(s.lineSpacing * PANGO_SCALE));
        if (width) {
            pango_layout_set_width(layout, int(std::max(0.0, *width) * PANGO_SCALE));
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
            if (s.lineLimit) {
                pango_layout_set_height(layout, -std::max(1, *s.lineLimit));
                pango_layout_set_ellipsize(layout, s.truncation == TruncationMode::head     ? PANGO_ELLIPSIZE_START
                                                   : s.truncation == TruncationMode::middle ? PANGO_ELLIPSIZE_MIDDLE
                                                                                            : PANGO_ELLIPSIZE_END);
            }
        }
        pango_layout_set_alignment(layout, s.alignment == TextAlignment::center     ? PANGO_ALIGN_CENTER
                                           : s.alignment == TextAlignment::trailing ? PANGO_ALIGN_RIGHT
                                                                                    : PANGO_ALIGN_LEFT);
        // Pango ends the text at a NUL byte: one byte that draws as a box in its place keeps the
        // rest of the text, and every byte offset where layouts and editors expect it.
        std::string whole;
        const std::string* shown = &text;
        if (text.find('\0') != std::string::npos) {
            whole = text;
            std::replace(whole.begin(), whole.end(), '\0', '\x1A');
            shown = &whole;
        }
        if (s.uppercase) {
            gchar* up = g_utf8_strup(shown->c_str(), gssize(shown->size()));
            pango_layout_set_text(layout, up, -1);
            g_free(up);
        } else {
            pango_layout_set_text(layout, shown->c_str(), int(shown->size()));
        }
        return layout;
    }

    Entry& entry(const std::string& text, const TextStyle& s, std::optional<double> width) {
        std::lock_guard guard(lock);
        if (width && !std::isfinite(*width)) width.reset();
        double scale = 1;
        if (width && s.minimumScaleFactor < 1 && s.lineLimit.value_or(0) == 1) {
            // Shrink, down to the minimum factor, before truncating.
            Entry& natural = entry(text, TextStyle{s.font, s.tracking, s.lineSpacing, 1}, std::nullopt);
            if (natural.metrics.size.width > *width && natural.metrics.size.width > 0)
                scale = std::max(s.minimumScaleFactor, *width / natural.metrics.size.width);
        }
        Key key = keyOf(text, s, width, scale);
        auto it = cache.find(key);
        if (it != cache.end()) return it->second;
        trim(text.size());
        cachedBytes += text.size();
        PangoLayout* layout = make(text, s, width, scale);
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        TextMetrics m;
        m.scale = scale;
        if (!text.empty()) {
            m.size = {logical.width / double(PANGO_SCALE), logical.height / double(PANGO_SCALE)};
            m.firstBaseline = pango_layout_get_baseline(layout) / double(PANGO_SCALE) - logical.y / double(PANGO_SCALE);
            PangoLayoutIter* iter = pango_layout_get_iter(layout);
            while (pango_layout_iter_next_line(iter)) {
            }
            m.lastBaseline = pango_layout_iter_get_baseline(iter) / double(PANGO_SCALE) - logical.y / double(PANGO_SCALE);
            pango_layout_iter_free(iter);
        }
        return cache.emplace(key, Entry{layout, m, logical.x / double(PANGO_SCALE), logical.y / double(PANGO_SCALE)}).first->second;
    }
};

LaidOutParagraph TextEngine::paragraph(const std::string& text, const TextStyle& style, std::optional<double> width,
                                       bool oneLine) {
    std::lock_guard guard(impl_->lock);
    if (width && !std::isfinite(*width)) width.reset();
    TextStyle s = style;
    s.lineLimit.reset();
    s.minimumScaleFactor = 1;
    Key key = keyOf(text, s, width, 1, oneLine ? 2 : 1);
    auto it = impl_->cache.find(key);
    if (it == impl_->cache.end()) {
        impl_->trim(text.size());
        impl_->cachedBytes += text.size();
        PangoLayout* layout = impl_->make(text, s, width, 1);
        pango_layout_set_single_paragraph_mode(layout, oneLine);
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        TextMetrics m;
        m.size = {logical.width / double(PANGO_SCALE), logical.height / double(PANGO_SCALE)};
        it = impl_->cache.emplace(key, Impl::Entry{layout, m, logical.x / double(PANGO_SCALE), logical.y / double(PANGO_SCALE)})
                 .first;
    }
    const auto& e = it->second;
    g_object_ref(e.layout);
    return {std::shared_ptr<PangoLayout>(e.layout, [](PangoLayout* l) { g_object_unref(l); }),
            Rect{e.xOffset, e.yOffset, e.metrics.size.width, e.metrics.size.height}};
}

TextEngine& TextEngine::shared() {
    static TextEngine engine;
    return engine;
}

TextEngine::TextEngine() : impl_(new Impl) {
    FcConfig* config = FcConfigCreate();
    for (const char* folder : kFontFolders) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            if (!wanted(entry.path())) continue;
            if (FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(entry.path().c_str()))) ++loadedFiles_;
        }
    }
    if (loadedFiles_ == 0) platform::platformNotice("ui: the packaged fonts are missing; text falls back to the machine's fonts");
    impl_->fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (loadedFiles_ > 0) pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(impl_->fontMap), config);
    FcConfigDestroy(config);
    impl_->context = pango_font_map_create_context(impl_->fontMap);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(impl_->context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(impl_->context, FALSE);
}

TextEngine::~TextEngine() { delete impl_; }

void TextEngine::releaseCache() {
    {
        std::lock_guard guard(impl_->lock);
        impl_->release();
        // The fonts the texts were set in, each size with its glyphs: the next text loads its own.
        pango_fc_font_map_cache_clear(PANGO_FC_FONT_MAP(impl_->fontMap));
    }
    releaseScaledGlyphs();
}

void TextEngine::releaseScaledGlyphs() {
    // Cairo has no call to drop the unused fonts it keeps, but it lets the oldest go as newer
    // ones fall unused: as many fonts without a glyph, of a face of no file, push them all out.
    constexpr int kept = 256;
    cairo_font_face_t* face = cairo_user_font_face_create();
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_matrix_t identity;
    cairo_matrix_init_identity(&identity);
    for (int i = 1; i <= kept; ++i) {
        cairo_matrix_t size;
        cairo_matrix_init_scale(&size, i, i);
        cairo_scaled_font_destroy(cairo_scaled_font_create(face, &size, &identity, options));
    }
    cairo_font_options_destroy(options);
    cairo_font_face_destroy(face);
}

size_t TextEngine::cachedTexts() const {
    std::lock_guard guard(impl_->lock);
    return impl_->cache.size();
}

TextMetrics TextEngine::measure(const std::string& text, const TextStyle& style, std::optional<double> width) {
    std::lock_guard guard(impl_->lock);
    return impl_->entry(text, style, width).metrics;
}

void TextEngine::draw(cairo_t* cr, const std::string& text, const TextStyle& style, std::optional<double> width,
                      Point origin) {
    if (text.empty()) return;
    std::lock_guard guard(impl_->lock);
    auto& e = impl_->entry(text, style, width);
    cairo_move_to(cr, origin.x - e.xOffset, origin.y - e.yOffset);
    pango_cairo_show_layout(cr, e.layout);
}

}  // namespace pelko::ui
