/*
 * Lays out text with Pango and draws it with Cairo, using a font map fed from the packaged font
 * files when these are found. Measuring and drawing both go through entry(), which builds a layout
 * on the first request for a key and then reuses it, so a text is drawn from the layout it was
 * measured with. paragraph() shares the cache but hands out a counted reference that outlives it.
 * One recursive lock guards the cache, and references to entries hold until release() empties it.
 * Text with runs is drawn piece by piece, each piece finding its run through a marker attribute
 * set when the layout was made.
 */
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
    // The hyphen in the prefix does the sorting: "Inter-Bold.otf" matches, "InterDisplay-Bold.otf"
    // doesn't.
    return name.rfind("Inter-", 0) == 0 || name.rfind("JetBrainsMono-", 0) == 0;
}

// The names shift at the heavy end: Pango's HEAVY is its 900 weight and so belongs to black, while
// heavy takes ULTRABOLD. A value outside the enumeration falls through to the normal weight.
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

using Key = std::tuple<std::string, int, int, int, int, bool, bool, int, int, int, int, bool, bool, int, long, int,
                       std::string>;

// Rounds to steps of 1/1024, so doubles that differ by rounding noise share a cache entry: 13 and
// 13.0001 both give 13312.
int quantized(double v) {
    return int(std::lround(v * 1024));
}

// The runs of a text as part of its key: their bounds and fonts.
std::string runsKey(const TextRunSpans& runs) {
    // A run over bytes 0 to 5 without a font of its own gives "0-5;". Whether a run is painted is
    // left out, because make() doesn't look at it and the layout is the same either way.
    std::string key;
    for (const auto& r : runs) {
        key += std::to_string(r.start) + '-' + std::to_string(r.end);
        if (r.font)
            key += ':' + std::to_string(quantized(r.font->size)) + ',' + std::to_string(int(r.font->weight)) + ',' +
                   std::to_string(int(r.font->design)) + ',' + std::to_string(int(r.font->monospacedDigits)) + ',' +
                   std::to_string(int(r.font->italic));
        key += ';';
    }
    return key;
}

// kind: 0 for measured and drawn text, 1 for an editing paragraph, 2 for one on a single line.
Key keyOf(const std::string& text, const TextStyle& s, std::optional<double> width, double scale, int kind = 0,
          const TextRunSpans& runs = {}) {
    // Whatever make() reads from its arguments has to be represented here, or two different
    // layouts would share one entry. An absent width or line limit becomes -1, which keeps no
    // width apart from a width of 0. The font size goes in after scaling, so a shrunk text has its
    // own entry.
    auto q = quantized;
    return {text,
            q(s.font.size * scale),
            int(s.font.weight),
            int(s.font.design),
            q(s.tracking),
            s.font.monospacedDigits,
            s.font.italic,
            q(s.lineSpacing),
            s.lineLimit.value_or(-1),
            int(s.truncation),
            int(s.alignment),
            s.strikethrough,
            s.uppercase,
            q(s.minimumScaleFactor),
            width ? long(std::lround(*width * 1024)) : -1L,
            kind,
            runsKey(runs)};
}

// The absolute size is in device units, so no screen resolution enters into it as it would with a
// size in points. The caller frees the description.
PangoFontDescription* describe(const Font& font, double scale) {
    PangoFontDescription* fd = pango_font_description_new();
    pango_font_description_set_family(fd, font.design == FontDesign::monospaced ? "JetBrains Mono" : "Inter");
    pango_font_description_set_weight(fd, pangoWeight(font.weight));
    pango_font_description_set_style(fd, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_font_description_set_absolute_size(fd, font.size * scale * PANGO_SCALE);
    return fd;
}

// The bounds are byte offsets with the end excluded. The list takes over the attribute, so callers
// don't free it.
void insert(PangoAttrList* attrs, PangoAttribute* attr, size_t start, size_t end) {
    attr->start_index = guint(start);
    attr->end_index = guint(end);
    pango_attr_list_insert(attrs, attr);
}

// Each run carries its index as a foreground colour: Pango keeps the runs' pieces apart by it,
// and the drawing reads it back (the colour itself is never drawn: each piece gets its paint).
void markRun(PangoAttrList* attrs, size_t index, size_t start, size_t end) {
    // A colour channel holds 16 bits, so the index is split over two: 70000 is stored as red 4464
    // and green 1. Blue 1 marks the colour as an index.
    insert(attrs, pango_attr_foreground_new(guint16(index & 0xffff), guint16(index >> 16), 1), start, end);
}

// Reverses markRun(). A piece without the marker belongs to no run and gets `outside`, for which
// the drawing passes the number of runs.
size_t runOf(const PangoGlyphItem* piece, size_t outside) {
    for (GSList* a = piece->item->analysis.extra_attrs; a; a = a->next) {
        auto* attr = static_cast<PangoAttribute*>(a->data);
        if (attr->klass->type != PANGO_ATTR_FOREGROUND) continue;
        const PangoColor& c = reinterpret_cast<PangoAttrColor*>(attr)->color;
        if (c.blue == 1) return size_t(c.red) | size_t(c.green) << 16;
    }
    return outside;
}

// A run's bounds, moved off the middle of a character.
size_t characterStart(const std::string& text, size_t at) {
    // UTF-8 continuation bytes have the form 10xxxxxx. In "é", two bytes long, offset 1 moves on
    // to 2; an offset past the end becomes the end.
    at = std::min(at, text.size());
    while (at < text.size() && (uint8_t(text[at]) & 0xC0) == 0x80) ++at;
    return at;
}

}  // namespace

struct TextEngine::Impl {
    PangoFontMap* fontMap = nullptr;
    PangoContext* context = nullptr;
    // Holds one reference to its layout, which release() or the destructor gives back.
    struct Entry {
        PangoLayout* layout;
        TextMetrics metrics;
        double xOffset, yOffset;  // the layout's logical top-left, removed when drawing
    };
    // Inserting into a std::map leaves references to its other entries valid, so an entry can be
    // used while more are added, but not after trim() has emptied the map.
    std::map<Key, Entry> cache;
    size_t cachedBytes = 0;  // text held by the cache: long notes count for more than labels
    // Recursive because measure() and draw() hold it while entry() takes it again, and entry()
    // also calls itself.
    std::recursive_mutex lock;  // pictures may be drawn off the main thread (films)

    ~Impl() {
        for (auto& [k, e] : cache) g_object_unref(e.layout);
        if (context) g_object_unref(context);
        if (fontMap) g_object_unref(fontMap);
    }

    // Empties the whole cache at 2000 entries or 8 MiB of text instead of picking out old ones. It
    // must run before the new entry is added and counted. A text larger than the limit is still
    // cached, alone at first.
    void trim(size_t adding) {
        if (cache.size() < 2000 && cachedBytes + adding < (8u << 20)) return;
        release();
    }
    // Gives back the cache's own references. A layout handed out by paragraph() lives on until its
    // last holder lets go.
    void release() {
        for (auto& [k, e] : cache) g_object_unref(e.layout);
        cache.clear();
        cachedBytes = 0;
    }

    // Returns a new layout whose single reference belongs to the caller. Attributes inserted
    // without bounds cover the whole text; those of the runs get bounds in bytes of the text as
    // finally shown.
    PangoLayout* make(const std::string& text, const TextStyle& s, std::optional<double> width, double scale,
                      const TextRunSpans& runs = {}) {
        PangoLayout* layout = pango_layout_new(context);
        PangoFontDescription* fd = describe(s.font, scale);
        pango_layout_set_font_description(layout, fd);
        pango_font_description_free(fd);

        PangoAttrList* attrs = pango_attr_list_new();
        if (s.tracking != 0) pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(int(s.tracking * PANGO_SCALE)));
        if (s.font.monospacedDigits) pango_attr_list_insert(attrs, pango_attr_font_features_new("tnum 1"));
        if (s.strikethrough) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));

        if (s.lineSpacing != 0) pango_layout_set_spacing(layout, int(s.lineSpacing * PANGO_SCALE));
        if (width) {
            // Clamped at 0 because Pango reads a width of -1 as no width at all.
            pango_layout_set_width(layout, int(std::max(0.0, *width) * PANGO_SCALE));
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
            if (s.lineLimit) {
                // A negative height tells Pango to count lines rather than units: -2 allows two
                // lines in each paragraph. The limit takes effect together with a width, since
                // without one nothing wraps or is cut.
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
        // The runs' bounds in the text as shown (upper-casing may change its length).
        std::vector<size_t> cuts{0, shown->size()};
        for (const auto& r : runs) {
            cuts.push_back(characterStart(*shown, r.start));
            cuts.push_back(characterStart(*shown, r.end));
        }
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        // Maps each cut in the original to its offset in the upper-cased text. Take "ıx", where
        // "ı" has two bytes, with runs 0-2 and 2-3: the cuts are 0, 2 and 3, the result is "IX",
        // and the cuts land at 0, 1 and 2.
        std::map<size_t, size_t> placed;
        std::string upper;
        if (s.uppercase) {
            // Each stretch between two cuts is upper-cased by itself, so the length reached so far
            // is the new offset of the next cut.
            for (size_t i = 0; i + 1 < cuts.size(); ++i) {
                placed[cuts[i]] = upper.size();
                gchar* up = g_utf8_strup(shown->c_str() + cuts[i], gssize(cuts[i + 1] - cuts[i]));
                upper += up;
                g_free(up);
            }
            // The final offset has no stretch after it and is entered separately. It has to happen
            // before `shown` is pointed at the new text, whose size may differ.
            placed[shown->size()] = upper.size();
            shown = &upper;
        }
        // The lookup works for offsets that are among the cuts. The ones asked for below are,
        // since they come from the same characterStart() and the NUL replacement changes no
        // offset.
        auto at = [&](size_t offset) { return s.uppercase ? placed[offset] : offset; };
        for (size_t i = 0; i < runs.size(); ++i) {
            const size_t start = at(characterStart(text, runs[i].start)), end = at(characterStart(text, runs[i].end));
            // Runs that are empty, or lie wholly past the end, cover no text once clamped and get
            // no attributes.
            if (start >= end) continue;
            markRun(attrs, i, start, end);
            if (const auto& font = runs[i].font) {
                PangoFontDescription* own = describe(*font, scale);
                insert(attrs, pango_attr_font_desc_new(own), start, end);
                pango_font_description_free(own);
                // When the base style asks for tabular digits, the attribute already covers the
                // whole text, this run included.
                if (font->monospacedDigits && !s.font.monospacedDigits)
                    insert(attrs, pango_attr_font_features_new("tnum 1"), start, end);
            }
        }
        // The layout keeps its own reference to the list, so ours is dropped. The text goes in
        // with its length in bytes.
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
        pango_layout_set_text(layout, shown->c_str(), int(shown->size()));
        return layout;
    }

    // Finds or builds the layout for measured and drawn text. The reference it returns is good
    // until the cache is next emptied, so callers hold the lock for as long as they use it.
    Entry& entry(const std::string& text, const TextStyle& s, std::optional<double> width,
                 const TextRunSpans& runs = {}) {
        std::lock_guard guard(lock);
        // An infinite or NaN width is treated as no width; neither could be rounded to an integer
        // for the key.
        if (width && !std::isfinite(*width)) width.reset();
        double scale = 1;
        if (width && s.minimumScaleFactor < 1 && s.lineLimit.value_or(0) == 1) {
            // Shrink, down to the minimum factor, before truncating.
            Entry& natural = entry(text, TextStyle{s.font, s.tracking, s.lineSpacing, 1}, std::nullopt, runs);
            if (natural.metrics.size.width > *width && natural.metrics.size.width > 0)
                scale = std::max(s.minimumScaleFactor, *width / natural.metrics.size.width);
        }
        Key key = keyOf(text, s, width, scale, 0, runs);
        auto it = cache.find(key);
        if (it != cache.end()) return it->second;
        trim(text.size());
        cachedBytes += text.size();
        PangoLayout* layout = make(text, s, width, scale, runs);
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        TextMetrics m;
        m.scale = scale;
        // Pango gives even an empty layout the height of a line. Empty text skips this and keeps
        // the metrics as constructed.
        if (!text.empty()) {
            m.size = {logical.width / double(PANGO_SCALE), logical.height / double(PANGO_SCALE)};
            // Pango measures baselines from the layout's origin, so the logical top is subtracted
            // to make them relative to the box that is reported.
            m.firstBaseline = pango_layout_get_baseline(layout) / double(PANGO_SCALE) - logical.y / double(PANGO_SCALE);
            PangoLayoutIter* iter = pango_layout_get_iter(layout);
            // The loop has no body: it runs until there is no next line, which leaves the iterator
            // on the last one for its baseline.
            while (pango_layout_iter_next_line(iter)) {
            }
            m.lastBaseline = pango_layout_iter_get_baseline(iter) / double(PANGO_SCALE) - logical.y / double(PANGO_SCALE);
            pango_layout_iter_free(iter);
        }
        return cache.emplace(key, Entry{layout, m, logical.x / double(PANGO_SCALE), logical.y / double(PANGO_SCALE)}).first->second;
    }
};

// Editors need all of their text laid out, so the line limit and the shrinking are removed from
// the style before the key is made. The kind in the key keeps these layouts apart from those of
// entry(), and the two paragraph modes apart from each other.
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
        // In this mode line breaks no longer start a new paragraph. It is set before the extents
        // are read, because it changes them.
        pango_layout_set_single_paragraph_mode(layout, oneLine);
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        TextMetrics m;
        m.size = {logical.width / double(PANGO_SCALE), logical.height / double(PANGO_SCALE)};
        it = impl_->cache.emplace(key, Impl::Entry{layout, m, logical.x / double(PANGO_SCALE), logical.y / double(PANGO_SCALE)})
                 .first;
    }
    const auto& e = it->second;
    // The extra reference belongs to the returned shared_ptr, whose deleter gives it back. The
    // caller's layout therefore survives the cache being emptied.
    g_object_ref(e.layout);
    return {std::shared_ptr<PangoLayout>(e.layout, [](PangoLayout* l) { g_object_unref(l); }),
            Rect{e.xOffset, e.yOffset, e.metrics.size.width, e.metrics.size.height}};
}

// Built on the first call; the language runs the initialiser once even when several threads arrive
// together.
TextEngine& TextEngine::shared() {
    static TextEngine engine;
    return engine;
}

// Builds a fontconfig configuration that holds just the wanted files, then a FreeType-backed font
// map and the context that layouts are made from.
TextEngine::TextEngine() : impl_(new Impl) {
    FcConfig* config = FcConfigCreate();
    for (const char* folder : kFontFolders) {
        // With the error code, a folder that doesn't exist yields an empty iteration instead of an
        // exception, and the loop goes on to the next one.
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            if (!wanted(entry.path())) continue;
            if (FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(entry.path().c_str()))) ++loadedFiles_;
        }
    }
    if (loadedFiles_ == 0) platform::platformNotice("ui: the packaged fonts are missing; text falls back to the machine's fonts");
    impl_->fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    // The map keeps its own reference to the configuration, so ours can be destroyed right after.
    // When no file was loaded the map stays on the default configuration, because an empty one
    // would offer no font at all.
    if (loadedFiles_ > 0) pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(impl_->fontMap), config);
    FcConfigDestroy(config);
    impl_->context = pango_font_map_create_context(impl_->fontMap);
    cairo_font_options_t* options = cairo_font_options_create();
    // Hinting is switched off for shapes and metrics, and glyph positions aren't rounded below, so
    // advances aren't snapped to whole pixels and text widths follow the font size evenly.
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(impl_->context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(impl_->context, FALSE);
}

TextEngine::~TextEngine() { delete impl_; }

// The order matters: the layouts go first, then the font map's cache, because a font still held by
// either isn't unused and Cairo couldn't let it go in the last step.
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
    // Each round asks for a different size, so Cairo makes a new scaled font rather than returning
    // one it has. Destroying it at once turns it into the newest unused font.
    for (int i = 1; i <= kept; ++i) {
        cairo_matrix_t size;
        cairo_matrix_init_scale(&size, i, i);
        cairo_scaled_font_destroy(cairo_scaled_font_create(face, &size, &identity, options));
    }
    cairo_font_options_destroy(options);
    cairo_font_face_destroy(face);
}

// Counts layouts rather than distinct texts: one text measured at two widths counts twice.
size_t TextEngine::cachedTexts() const {
    std::lock_guard guard(impl_->lock);
    return impl_->cache.size();
}

// The metrics are copied out while the lock is held, since another thread could empty the cache
// once it is released.
TextMetrics TextEngine::measure(const std::string& text, const TextStyle& style, std::optional<double> width,
                                const TextRunSpans& runs) {
    std::lock_guard guard(impl_->lock);
    return impl_->entry(text, style, width, runs).metrics;
}

void TextEngine::draw(cairo_t* cr, const std::string& text, const TextStyle& style, std::optional<double> width,
                      Point origin) {
    if (text.empty()) return;
    std::lock_guard guard(impl_->lock);
    auto& e = impl_->entry(text, style, width);
    // The logical offset is taken off so that the corner of the measured box, not Pango's own
    // origin, lands on `origin`. The glyphs take the source already set on cr.
    cairo_move_to(cr, origin.x - e.xOffset, origin.y - e.yOffset);
    pango_cairo_show_layout(cr, e.layout);
}

void TextEngine::draw(cairo_t* cr, const std::string& text, const TextStyle& style, std::optional<double> width,
                      Point origin, const TextRunSpans& runs, const TextRunPaint& paint) {
    if (text.empty()) return;
    std::lock_guard guard(impl_->lock);
    auto& e = impl_->entry(text, style, width, runs);
    const double x0 = origin.x - e.xOffset, y0 = origin.y - e.yOffset;
    // The pieces of every run first: a run's paint spans all of its pieces (a gradient runs
    // across a run broken over two lines as across one).
    struct Piece {
        PangoGlyphItem* glyphs;
        Rect bounds;
        double baseline;
        size_t run;
    };
    std::vector<Piece> pieces;
    // The extra slot at the end gathers the pieces that belong to no run, matching the index that
    // runOf() returns for them.
    std::vector<std::optional<Rect>> bounds(runs.size() + 1);
    PangoLayoutIter* iter = pango_layout_get_iter(e.layout);
    // In a do-while loop `continue` jumps to the condition, so skipping a line's end still
    // advances the iterator.
    do {
        PangoGlyphItem* glyphs = pango_layout_iter_get_run_readonly(iter);
        if (!glyphs) continue;  // a line's end
        PangoRectangle logical;
        pango_layout_iter_get_run_extents(iter, nullptr, &logical);
        const Rect r{x0 + logical.x / double(PANGO_SCALE), y0 + logical.y / double(PANGO_SCALE),
                     logical.width / double(PANGO_SCALE), logical.height / double(PANGO_SCALE)};
        const size_t run = runOf(glyphs, runs.size());
        // Grows the run's box to cover this piece: a box from x 10 to 40 and a piece from 50 to 70
        // give 10 to 70.
        auto& b = bounds[run];
        b = b ? Rect{std::min(b->minX(), r.minX()), std::min(b->minY(), r.minY()),
                     std::max(b->maxX(), r.maxX()) - std::min(b->minX(), r.minX()),
                     std::max(b->maxY(), r.maxY()) - std::min(b->minY(), r.minY())}
              : r;
        pieces.push_back({glyphs, r, y0 + pango_layout_iter_get_baseline(iter) / double(PANGO_SCALE), run});
    } while (pango_layout_iter_next_run(iter));
    pango_layout_iter_free(iter);

    // The layout's own text, which may be upper-cased: the byte offsets inside the pieces refer to
    // it, not to `text`.
    const char* shown = pango_layout_get_text(e.layout);
    // A strike goes on through the pieces of one paint on a line, from the first ink to the last,
    // as Pango strikes a text of one piece.
    auto paintOf = [&](size_t run) { return run < runs.size() && runs[run].painted ? run : runs.size(); };
    // The strike being gathered: its rectangle so far and the run whose paint it will be filled
    // with.
    std::optional<std::pair<Rect, size_t>> strike;
    auto finishStrike = [&] {
        if (!strike) return;
        paint(strike->second, *bounds[strike->second]);
        cairo_rectangle(cr, strike->first.minX(), strike->first.minY(), strike->first.width(), strike->first.height());
        cairo_fill(cr);
        strike.reset();
    };
    for (const Piece& piece : pieces) {
        // Called for each piece with the bounds of its whole run, as the strike drawn before it
        // may have set another paint.
        paint(piece.run, *bounds[piece.run]);
        cairo_move_to(cr, piece.bounds.minX(), piece.baseline);
        // Draws the glyphs without any decoration, which is why the strike is worked out by hand
        // below.
        pango_cairo_show_glyph_item(cr, shown, piece.glyphs);
        if (!style.strikethrough) continue;
        PangoFont* font = piece.glyphs->item->analysis.font;
        PangoRectangle logical;
        // Despite the variable's name this asks for the ink extents, the first of the two results,
        // so the strike covers the glyphs without the space at their sides.
        pango_glyph_string_extents(piece.glyphs->glyphs, font, &logical, nullptr);
        PangoFontMetrics* metrics = pango_font_get_metrics(font, nullptr);
        const Rect r{piece.bounds.minX() + logical.x / double(PANGO_SCALE),
                     piece.baseline - pango_font_metrics_get_strikethrough_position(metrics) / double(PANGO_SCALE),
                     logical.width / double(PANGO_SCALE),
                     pango_font_metrics_get_strikethrough_thickness(metrics) / double(PANGO_SCALE)};
        pango_font_metrics_unref(metrics);
        // Joins pieces when paint, height and vertical position agree and the new one lies to the
        // right. A strike from 10 to 40 followed by ink from 43 to 60 becomes one from 10 to 60,
        // gap included. A piece on the next line, or in a font that puts the strike elsewhere,
        // starts a new one.
        if (strike && paintOf(strike->second) == paintOf(piece.run) && strike->first.minY() == r.minY() &&
            strike->first.height() == r.height() && strike->first.maxX() <= r.minX()) {
            strike->first.size.width = r.maxX() - strike->first.minX();
            continue;
        }
        finishStrike();
        strike = {r, piece.run};
    }
    // The last strike is still open when the pieces run out. Without strikethrough there is none
    // and this does nothing.
    finishStrike();
}

}  // namespace pelko::ui
