/*
 * Records how each stage property last changed, and supplies the colours, springs and moves that
 * scene steps are built from. `animate` holds its animation in `current_` while the body assigns
 * properties; the subscriptions made in the constructor copy it into `changes_` with a rising
 * serial, which the film view reads back. The begin step calls `animate` once for each group of
 * properties, so titles, switches and camera move by their own curves.
 */
#include "render/film_stage.h"

#include "platform/run_loop.h"

namespace pelko {

using ui::Animation;

// A property left out here would go on reporting serial 0, as if never changed. `cursor` gets its
// own subscription below, because it must also decide whether an appearance begins.
FilmStage::FilmStage() {
    track(caption);
    track(note);
    track(tag);
    track(keys);
    track(keysDown);
    track(lock);
    track(searchTop);
    track(card);
    track(cardLines);
    track(zoom);
    track(drift);
    track(clicks);
    subscriptions_ += cursor.sinkChanges([this](const std::optional<Point>& next) {
        // The new value arrives while `get()` still returns the old one; this comparison and the
        // test for a pointer that was gone both rely on that.
        if (next == cursor.get()) return;
        changes_[&cursor] = {++serial_, current_};
        // Put somewhere without moving there, or back after it was gone: a new appearance.
        if (next && (!cursor.get() || !current_))
            appearance_ = {appearance_.serial + 1, next, platform::RunLoop::main().uptime()};
    });
    subscriptions_ += clicks.sinkChanges([this](const int&) { lastClick_ = platform::RunLoop::main().uptime(); });
}

template <class T>
void FilmStage::track(Published<T>& property) {
    subscriptions_ += property.sinkChanges([this, &property](const T& next) {
        if (!(next == property.get())) changes_[&property] = {++serial_, current_};
    });
}

void FilmStage::animate(std::optional<Animation> animation, const std::function<void()>& body) {
    // Calls can nest: an inner body uses its own animation, and the outer one is back for the
    // assignments after it.
    auto outer = std::exchange(current_, std::move(animation));
    body();
    current_ = std::move(outer);
}

const ui::LinearGradient& Look::accent() {
    static const ui::LinearGradient gradient{
        ui::Gradient::colors({ui::Color(1.0, 0.62, 0.36), ui::Color(0.98, 0.42, 0.52)}), ui::UnitPoint::leading(),
        ui::UnitPoint::trailing()};
    return gradient;
}

Animation Look::titleSpring() {
    static const Animation spring = Animation::spring(0.55, 0.86, 0);
    return spring;
}

Animation Look::camera() {
    static const Animation spring = Animation::spring(1.0, 0.92, 0);
    return spring;
}

FilmStep Scenes::begin(std::string caption, std::string note, double zoom, FilmAction then) {
    return {0, [caption = std::move(caption), note = std::move(note), zoom, then = std::move(then)](NotchViewModel& vm,
                                                                                                    FilmStage& stage) {
                stage.animate(Look::titleSpring(), [&] {
                    stage.caption = caption;
                    stage.note = note;
                    stage.tag = std::string();
                    stage.keys = std::vector<std::string>{};
                });
                stage.animate(Animation::easeInOut(0.4), [&] {
                    stage.lock = false;
                    stage.searchTop = std::nullopt;
                    stage.card = FilmStage::Card::none;
                    stage.cardLines = 0;
                });
                stage.animate(Look::camera(), [&] { camera(stage, zoom); });
                vm.alert = std::nullopt;
                // Runs last, so it can override the values reset above, and outside `animate`, so
                // its changes carry no animation unless it calls `animate` itself.
                if (then) then(vm, stage);
            }};
}

void Scenes::move(FilmStage& stage, std::optional<Point> point, double seconds) {
    stage.animate(Animation::timingCurve(0.3, 0, 0.2, 1, seconds), [&] { stage.cursor = point; });
}

void Scenes::camera(FilmStage& stage, double zoom) {
    stage.zoom = zoom;
}

void Scenes::force(NotchViewModel& vm, NotchViewModel::Presentation presentation) {
    vm.objectWillChange.send();
    vm.forcedPresentation = presentation;
}

}  // namespace pelko
