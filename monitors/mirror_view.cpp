/*
 * Chooses what the mirror page shows and paints the picture used for demonstrations. `MirrorView`
 * takes a demo picture if there is one and otherwise goes by the camera's status, then lays the
 * result over a faint panel and clips both to rounded corners. Live frames and demo pictures share
 * one path, in which `bitmapOf` converts and `filling` scales and crops. `demoMirrorImage` needs
 * no camera and paints from scratch at each call.
 */
#include "monitors/mirror_view.h"

#include <cairo.h>

#include <array>
#include <cmath>
#include <string>

#include "platform/ui/bitmap.h"
#include "platform/ui/progress_view.h"

namespace pelko {

using namespace ui;

namespace {

// The picture as a bitmap, converted once for as long as the same picture is shown.
Bitmap bitmapOf(const std::shared_ptr<const platform::Picture>& picture) {
    // The weak pointer recognises the last picture without keeping it alive. There is one slot, so
    // two pictures shown in turn are converted each time. Callers rule out null first, and the
    // statics have no lock, so calls belong on one thread.
    static std::weak_ptr<const platform::Picture> last;
    static Bitmap cached;
    if (last.lock() != picture) {
        cached = Bitmap::fromPicture(*picture);
        last = picture;
    }
    return cached;
}

View message(const std::string& title, const std::string& detail) {
    return VStack(
        HorizontalAlignment::center, 6,
        {SystemImage("video.slash.fill").font(Font::system(22, FontWeight::medium)),
         Text(title).font(Font::system(14, FontWeight::semibold)).multilineTextAlignment(TextAlignment::center),
         Text(detail)
             .font(Font::system(11))
             .foregroundStyle(ui::Color::white.opacity(0.55))
             .multilineTextAlignment(TextAlignment::center)});
}

// Adds an ellipse inscribed in the given box by scaling a unit circle: 640, 160, 70, 150 gives
// centre (675, 235) and radii 35 and 75. The path survives `cairo_restore`, which only brings back
// the old scale. The previous path must have been filled, or a line would join the two.
void oval(cairo_t* cr, double x, double y, double w, double h) {
    cairo_save(cr);
    cairo_translate(cr, x + w / 2, y + h / 2);
    cairo_scale(cr, w / 2, h / 2);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
}

// Four quarter circles, between which `cairo_arc` draws the straight sides itself. `r` may be at
// most half the shorter side.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

}  // namespace

// The picture filling exactly the space offered, cut to it.
View filling(const std::shared_ptr<const platform::Picture>& picture) {
    Bitmap bitmap = bitmapOf(picture);
    return GeometryReader([bitmap](Size size) {
        return Image(bitmap).resizable().scaledToFill().frame(size.width, size.height).clipped();
    });
}

View CameraPreview(const std::shared_ptr<const platform::Picture>& frame) {
    if (!frame) return View(ui::Color::black);
    return filling(frame);
}

View MirrorView(CameraMirror& camera) {
    using Status = CameraMirror::Status;
    View content;
    if (auto demo = camera.demoImage.get()) {
        content = filling(demo);
    } else {
        switch (camera.status.get()) {
            case Status::running:
                // The session's address serves as the view's identity, so a new session gets a new
                // view instead of updating the old one.
                content = CameraPreview(camera.frame.get())
                              .id(std::to_string(reinterpret_cast<uintptr_t>(camera.session.get().get())));
                break;
            case Status::denied:
                content =
                    message("Camera access is off", "Turn on Pelko in System Settings › Privacy & Security › Camera.")
                        .padding(20);
                break;
            case Status::unavailable: {
                // The button's closure keeps this plain pointer, so the camera must outlive the
                // view.
                CameraMirror* mirror = &camera;
                View button =
                    Button(
                        [mirror] { mirror->tryAgain(); },
                        Text("Try Again")
                            .font(Font::system(12, FontWeight::semibold))
                            .padding(EdgeInsets{6, 14, 6, 14})
                            .background(Capsule(RoundedCornerStyle::continuous).fill(ui::Color::white.opacity(0.16))))
                        .buttonStyle(ButtonStyle::plain())
                        .accessibilityLabel("Try Again");
                content =
                    VStack(HorizontalAlignment::center, 10,
                           {message("The camera didn't start", "Another app may be using it.").padding(20), button});
                break;
            }
            case Status::off:
            case Status::starting:
                content = ProgressView(ControlSize::small);
                break;
        }
    }
    return ZStack({View(ui::Color(1, 1, 1).opacity(0.08)), content})
        .frame(FlexFrame{.maxWidth = infinity, .maxHeight = infinity})
        .clipShape(RoundedRectangle(22, RoundedCornerStyle::continuous));
}

std::shared_ptr<const platform::Picture> demoMirrorImage() {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 800, 600);
    cairo_t* cr = cairo_create(surface);
    // Turns y upwards: a point at y lands on row 600 - y, so y = 600 is the top edge.
    cairo_translate(cr, 0, 600);  // origin bottom left
    cairo_scale(cr, 1, -1);
    auto fill = [cr](double r, double g, double b, double a = 1) {
        cairo_set_source_rgba(cr, r, g, b, a);
        cairo_fill(cr);
    };

    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 600, 0, 0);
    cairo_pattern_add_color_stop_rgb(sky, 0, 0.87, 0.80, 0.73);
    cairo_pattern_add_color_stop_rgb(sky, 1, 0.64, 0.56, 0.50);
    cairo_set_source(cr, sky);
    cairo_paint(cr);
    cairo_pattern_destroy(sky);

    cairo_pattern_t* glow = cairo_pattern_create_radial(120, 520, 0, 120, 520, 420);
    cairo_pattern_add_color_stop_rgba(glow, 0, 1, 1, 1, 0.55);
    cairo_pattern_add_color_stop_rgba(glow, 1, 1, 1, 1, 0);
    cairo_set_source(cr, glow);
    cairo_paint(cr);
    cairo_pattern_destroy(glow);

    // Painted from back to front, each shape covering part of the one before: leaves, pot,
    // shoulders, neck, hair, face. The shoulders' oval starts at -170, so only its top, up to y =
    // 190, is in the picture. The face is 18 narrower than the hair on each side and ends 48 below
    // its top, which leaves the hair visible as a rim.
    for (auto [x, y, w, h] : {std::array<double, 4>{640, 160, 70, 150}, {690, 200, 60, 170}, {600, 210, 55, 120}}) {
        oval(cr, x, y, w, h);
        fill(0.36, 0.50, 0.38, 0.85);
    }
    roundedRect(cr, 630, 60, 110, 120, 14);
    fill(0.55, 0.40, 0.32);
    oval(cr, 190, -170, 420, 360);
    fill(0.27, 0.30, 0.42);
    roundedRect(cr, 360, 150, 80, 90, 30);
    fill(0.88, 0.70, 0.58);
    oval(cr, 292, 250, 216, 250);
    fill(0.26, 0.18, 0.14);
    oval(cr, 310, 222, 180, 230);
    fill(0.88, 0.70, 0.58);

    cairo_destroy(cr);
    auto picture = std::make_shared<platform::Picture>(Bitmap::adopt(surface).picture());
    return picture;
}

}  // namespace pelko
