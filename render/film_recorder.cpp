/*
 * Turns scenes into an MP4 by drawing the film view once for each tick and passing the pixels to a
 * film writer. record first merges the scenes' steps into one timeline, draws the pictures that
 * stay the same, sizes the capture and lets the view settle. For each tick it then runs the steps
 * that are due, sets drift and spectrum from the film time, draws, appends the frame and moves the
 * run loop on. That order matters: steps change the one model and stage that the drawing reads,
 * and the clock may move only once the frame is taken.
 */
#include "render/film_recorder.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "platform/clock.h"
#include "platform/film_writer.h"
#include "platform/run_loop.h"
#include "platform/ui/offscreen_host.h"
#include "render/demo_model.h"
#include "render/film_view.h"
#include "render/staged_screen.h"

namespace pelko {

namespace fs = std::filesystem;

namespace {

constexpr double kPixelsPerPoint = 2;  // as on a display with two pixels a point
constexpr int kFrameRate = 24;

// Flushed so that the line shows at once even in a pipe, and returned so that a caller can print
// and return in one expression.
std::string say(std::string line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    return line;
}

// The visualiser's fixed motion, between 0.3 and 0.95.
std::array<float, 5> spectrumAt(double t) {
    // The levels depend on t alone, so a film repeats exactly. At t = 0 the first bar is at 0.3
    // and the second at |sin 1.7| * 0.65 + 0.3, about 0.94.
    static constexpr double frequencies[] = {3.3, 4.13, 4.96, 5.79, 6.62}, phases[] = {0, 1.7, 3.4, 5.1, 6.8};
    std::array<float, 5> levels{};
    for (size_t k = 0; k < 5; ++k) levels[k] = float(std::abs(std::sin(t * frequencies[k] + phases[k])) * 0.65 + 0.3);
    return levels;
}

// The picture without its alpha, for one that covers what it is drawn on: drawn, it is copied
// rather than blended (the backdrop, under the whole frame).
std::optional<ui::Bitmap> opaque(const std::optional<ui::Bitmap>& picture) {
    if (!picture) return picture;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture->width(), picture->height());
    double sx = 1, sy = 1;
    // The new surface starts with a device scale of 1. Without the source's scale, a picture with
    // two pixels a point would be painted at half its size.
    cairo_surface_get_device_scale(picture->surface(), &sx, &sy);
    cairo_surface_set_device_scale(s, sx, sy);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_surface(cr, picture->surface(), 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    // The bitmap takes over the surface, so it is not destroyed here. If the copy fails the
    // original is used, which looks the same but is blended.
    ui::Bitmap out = ui::Bitmap::adopt(s, picture->scale());
    if (out.isNull() || cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return picture;
    return out;
}

// At 2.5 s the ending is "-02.5.jpg"; the leading zero keeps names in time order below 100 s. Ten
// frames are about 0.42 s, so one decimal tells the pictures apart.
std::string debugName(const std::string& name, double t) {
    char text[32];
    std::snprintf(text, sizeof text, "-%04.1f.jpg", t);
    return name + text;
}

}  // namespace

std::optional<ui::Bitmap> still(const ui::View& view, Size size) {
    if (!(size.width > 0 && size.height > 0)) return std::nullopt;
    ui::Bitmap picture = ui::renderView(view.frame(size.width, size.height), size, kPixelsPerPoint);
    if (picture.isNull()) return std::nullopt;
    return picture;
}

std::string record(const std::string& name, const std::vector<Scene>& scenes, const fs::path& folder) {
    auto& loop = platform::RunLoop::main();

    // One list of every step in time order (equal times as listed) and where each scene starts.
    std::vector<FilmStep> steps;
    // Scenes of 4 and 3 s start at 0 and 4, and a step at 0.5 in the second runs at 4.5. A step
    // later than its scene's length is not dropped; it runs during the next scene.
    std::vector<double> starts;
    double total = 0;
    for (const Scene& scene : scenes) {
        for (const auto& [at, action] : scene.steps) steps.push_back({total + at, action});
        starts.push_back(total);
        total += scene.length;
    }
    std::stable_sort(steps.begin(), steps.end(),
                     [](const FilmStep& a, const FilmStep& b) { return a.first < b.first; });

    auto vm = makeDemoModel(NotchViewModel::Presentation::closed);
    FilmStage stage;
    stage.backdrop = opaque(still(Backdrop(), FilmView::size));
    stage.wallpaper = still(Wallpaper(), {770, 520});
    stage.sheen = still(Sheen(), {770, 520});

    // A readable PELKO_FILM_SCALE wins; otherwise names that begin with "clip-" get 0.8, a capture
    // of 1536 × 864 pixels, and others 1.
    const double s = filmScale(std::getenv("PELKO_FILM_SCALE")).value_or(name.rfind("clip-", 0) == 0 ? 0.8 : 1.0);
    const Size content{FilmView::size.width * s, FilmView::size.height * s};
    const auto pixels = filmCapture(s);
    if (!pixels) return say("could not start " + name);
    ui::Bitmap capture(pixels->width, pixels->height, kPixelsPerPoint);
    if (capture.isNull()) return say("could not start " + name);

    ui::OffscreenHost host(kPixelsPerPoint, {}, &loop);
    // Built anew for each frame, since the view takes the loop's time as plain values. Scaling
    // from the top left keeps the content inside the smaller frame.
    auto frame = [&] {
        return FilmView::body(stage, vm, loop.now(), loop.uptime())
            .scaleEffect(s, ui::UnitPoint::topLeading())
            .frame(content.width, content.height, ui::Alignment::topLeading);
    };
    // The first layout and its animations settle for 0.6 s before `start` is taken, so none of
    // this is in the film.
    host.update(frame(), content);
    loop.runUntil(loop.now() + 0.6);

    platform::FilmFormat format;
    format.frameRate = kFrameRate;
    std::string error;
    auto writer = platform::FilmWriters::shared().start(folder / (name + ".mp4"), format, error);
    if (!writer) return say("could not start " + name);

    std::optional<fs::path> debug;
    // An empty value names no folder (not the current one).
    if (const char* d = std::getenv("PELKO_FILM_DEBUG"); d && *d) {
        debug = fs::path(d);
        std::error_code ignored;
        fs::create_directories(*debug, ignored);
    }

    const double start = loop.uptime();
    int n = 0, frames = 0;
    size_t next = 0;
    double draw = 0;
    // Lengths add up in tenths that binary fractions miss: the film ends on its tick.
    const int64_t end = std::llround(total * format.timeScale);
    // t is worked out from n each time rather than summed, so rounding does not build up. The end
    // itself is excluded: 20 s gives frames 0 to 479.
    for (double t = 0; std::llround(t * format.timeScale) < end; t = double(n) / kFrameRate) {
        // A step between two ticks runs at the later one: 0.1 s is carried out at frame 3, t =
        // 0.125.
        while (next < steps.size() && steps[next].first <= t) {
            steps[next].second(*vm, stage);
            ++next;
        }
        // The last scene already begun; of two with the same start, the later wins.
        size_t scene = 0;
        for (size_t i = 0; i < starts.size(); ++i)
            if (starts[i] <= t) scene = i;
        stage.drift = scenes[scene].length > 0 ? (t - starts[scene]) / scenes[scene].length : 0;
        vm->spectrum.setActive(false);
        vm->spectrum.levels = spectrumAt(t);

        const double before = platform::systemUptime();
        host.renderInto(capture, frame(), content);
        draw += platform::systemUptime() - before;

        // Only a picture that was drawn goes into the film.
        cairo_surface_t* surface = capture.surface();
        // Cairo needs the flush before its pixels are read directly.
        cairo_surface_flush(surface);
        const uint8_t* pixels = cairo_image_surface_get_data(surface);
        if (pixels && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
            writer->append(pixels, capture.width(), capture.height(), cairo_image_surface_get_stride(surface),
                           std::llround(t * format.timeScale)))
            ++frames;
        if (debug && n % 10 == 0) capture.writeJPEG(*debug / debugName(name, t), 60);

        ++n;
        // Waits are measured from `start`, so one late frame does not shift the rest. A real loop
        // gets at least 2 ms, to run its work even when drawing is behind.
        if (auto* manual = dynamic_cast<platform::ManualRunLoop*>(&loop))
            manual->advance(std::max(0.0, start + double(n) / kFrameRate - loop.uptime()));
        else
            loop.runUntil(loop.now() + std::max(0.002, start + double(n) / kFrameRate - loop.uptime()));
    }

    writer->finish(end);
    char summary[96];
    // The mean is over ticks, not written frames, and max keeps an empty film from dividing by
    // zero.
    std::snprintf(summary, sizeof summary, ": %.1fs, %d frames, draw %d ms/frame, ", total, frames,
                  int(draw / std::max(n, 1) * 1000));
    std::string status = "ok";
    if (writer->status() != platform::FilmWriter::Status::completed)
        status = "failed: " + (writer->error().empty() ? std::string("nil") : writer->error());
    return say(name + summary + status);
}

}  // namespace pelko
