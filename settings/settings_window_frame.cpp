/*
 * Puts the settings model on screen as a window, and draws the program's icon in code. The
 * installed maker builds a frame when the model first needs one, and the frame ties together a
 * panel window, a host that draws SettingsView into it, and subscriptions to the model, the
 * settings and the updater that ask for redraws. A close request only hides the window at first; a
 * task posted to the run loop then has the model destroy the frame. The run loop and the model are
 * held by reference and must outlive it.
 */
#include "settings/settings_window_frame.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/settings.h"
#include "platform/panel_window.h"
#include "platform/screens.h"
#include "platform/ui/shape.h"
#include "platform/ui/window_host.h"
#include "settings/settings_view.h"
#include "settings/updater.h"

namespace pelko {

namespace {

class SettingsWindowFrame final : public SettingsWindow::Frame {
public:
    SettingsWindowFrame(SettingsWindow& model, platform::RunLoop& loop) : model_(model), loop_(loop) {
        platform::WindowStyle style;
        style.title = "Pelko Settings";
        style.iconSize = 64;
        style.icon = settingsWindowIcon(style.iconSize);
        window_ = platform::WindowSystem::shared().makeWindow(centred(), style);
        host_ = std::make_unique<ui::WindowHost>(*window_, loop, [this] { return SettingsView(model_); });
        place_ = model_.objectWillChange.subscribe([this] { host_->setNeedsDisplay(); });
        settings_ = Settings::shared().objectWillChange.subscribe([this] { host_->setNeedsDisplay(); });
        updates_ = Updater::shared().objectWillChange.subscribe([this] { host_->setNeedsDisplay(); });
        window_->onCloseRequest = [this] {
            // Destroying the frame here would also destroy the window and the very function that
            // is running, so the window is only hidden and the rest is posted.
            window_->orderOut();
            // The model lets this frame go on a later turn, unless a show() took it up again.
            std::weak_ptr<bool> alive = alive_;
            loop_.post([this, alive] {
                // The weak pointer is tried before any member is touched, as the frame may be gone
                // by then. A window that is visible again was raised by a show() in between and
                // stays.
                if (auto a = alive.lock(); a && *a && !window_->isVisible()) model_.windowWillClose();
            });
        };
    }
    ~SettingsWindowFrame() override {
        *alive_ = false;
        // The host refers to the window, so it goes while the window still exists.
        host_.reset();
        window_->onCloseRequest = nullptr;
    }

    void makeKeyAndOrderFront() override {
        window_->orderFront();
        window_->makeKey();
        host_->setNeedsDisplay();
    }

    platform::PanelWindow& window() { return *window_; }

private:
    // Centred on the main screen's visible part (the primary screen).
    static Rect centred() {
        return platform::ScreensService::shared().centredOnMain({kSettingsWidth, kSettingsHeight});
    }

    SettingsWindow& model_;
    platform::RunLoop& loop_;
    std::unique_ptr<platform::PanelWindow> window_;
    std::unique_ptr<ui::WindowHost> host_;
    Subscription place_, settings_, updates_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<SettingsWindow::Frame> makeSettingsWindowFrame(SettingsWindow& window, platform::RunLoop& loop) {
    return std::make_unique<SettingsWindowFrame>(window, loop);
}

// The maker keeps a reference to the loop, so the loop must live as long as the shared window can
// still build frames.
void installSettingsWindow(platform::RunLoop& loop) {
    SettingsWindow::shared().setFrameMaker(
        [&loop](SettingsWindow& window) { return makeSettingsWindowFrame(window, loop); });
}

std::vector<uint32_t> settingsWindowIcon(int size) {
    // A dark rounded square with the notch along its top edge.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(s);
    double r = size * 0.22;
    auto rounded = [&](double x, double y, double w, double h, double radius) {
        // A new sub-path keeps Cairo from drawing a line from an earlier point to the first arc.
        cairo_new_sub_path(cr);
        cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
        cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
        cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
        cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
    };
    rounded(0, 0, size, size, r);
    cairo_set_source_rgb(cr, 0.16, 0.16, 0.18);
    cairo_fill(cr);
    // The shape starts above the surface, so only its lower corners show as round. At size 64 it
    // spans y from -6.4 to 14.08.
    rounded(size * 0.25, -size * 0.1, size * 0.5, size * 0.32, size * 0.12);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_fill(cr);
    rounded(size * 0.2, size * 0.55, size * 0.6, size * 0.08, size * 0.04);
    cairo_set_source_rgb(cr, 1, 0.62, 0.04);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    std::vector<uint32_t> pixels(size_t(size) * size_t(size));
    const uint8_t* data = cairo_image_surface_get_data(s);
    // Rows are stepped by the stride, which Cairo may make wider than the pixels need.
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            uint32_t p;
            std::memcpy(&p, data + y * stride + x * 4, 4);
            // Cairo's is premultiplied; the window manager wants it straight.
            uint32_t a = p >> 24;
            // Divides the alpha back out: 64 at alpha 128 becomes 64 * 255 / 128 = 127. Alpha 0
            // gives 0 instead of a division by zero.
            auto un = [&](uint32_t c) { return a ? std::min<uint32_t>(255, c * 255 / a) : 0; };
            pixels[size_t(y) * size_t(size) + size_t(x)] =
                (a << 24) | (un((p >> 16) & 0xff) << 16) | (un((p >> 8) & 0xff) << 8) | un(p & 0xff);
        }
    cairo_surface_destroy(s);
    return pixels;
}

}  // namespace pelko
