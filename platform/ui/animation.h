// Implicit animation: curves (ease, Bézier, linear, springs), the transaction that
// `withAnimation` opens around a model change, transitions for views that appear or go, and
// content transitions and symbol effects. The host samples every curve at the time of its
// clock (the run loop's), so a frame at time t depends only on the model history and t.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/color.h"

namespace pelko::ui {

class Animation {
public:
    enum class Kind { timing, spring };

    // Timing curves: a cubic Bézier from (0,0) to (1,1) through the two control points.
    static Animation linear(double duration = 0.35) { return timingCurve(0, 0, 1, 1, duration); }
    static Animation easeIn(double duration = 0.35) { return timingCurve(0.42, 0, 1, 1, duration); }
    static Animation easeOut(double duration = 0.35) { return timingCurve(0, 0, 0.58, 1, duration); }
    static Animation easeInOut(double duration = 0.35) { return timingCurve(0.42, 0, 0.58, 1, duration); }
    static Animation timingCurve(double x1, double y1, double x2, double y2, double duration = 0.35);
    // A spring by its response (the period of the undamped spring, seconds) and damping
    // fraction (1: no overshoot). It keeps its velocity when its target moves mid-flight.
    static Animation spring(double response = 0.55, double dampingFraction = 0.825, double blendDuration = 0);
    static Animation standard() { return easeInOut(); }

    Animation delay(double seconds) const;
    Animation speed(double factor) const;

    Kind kind() const { return kind_; }
    double duration() const { return duration_; }
    double response() const { return response_; }
    double dampingFraction() const { return damping_; }
    double delaySeconds() const { return delay_; }

    // Timing curves: the eased fraction at elapsed seconds (0 before the delay, 1 after the end).
    double fraction(double elapsed) const;
    // Springs: displacement and velocity at elapsed seconds for a start displacement x0 and
    // velocity v0 (toward a rest at 0).
    void springState(double elapsed, double x0, double v0, double& x, double& v) const;
    // Whether a run that started elapsed seconds ago is over (springs: close enough to rest).
    bool isFinished(double elapsed, const std::vector<double>& x0, const std::vector<double>& v0) const;

    bool operator==(const Animation&) const = default;

private:
    Kind kind_ = Kind::timing;
    double x1_ = 0.42, y1_ = 0, x2_ = 0.58, y2_ = 1, duration_ = 0.35;
    double response_ = 0.55, damping_ = 0.825, blend_ = 0;
    double delay_ = 0, speed_ = 1;
};

// Runs body (the model change) inside a transaction with the animation: every attribute it
// changes moves along the curve on the next frame of each host, and views it inserts or
// removes run their transitions. nullopt: the change is explicitly not animated.
void withAnimation(std::optional<Animation> animation, const std::function<void()>& body);
inline void withAnimation(const std::function<void()>& body) { withAnimation(Animation::standard(), body); }

namespace transaction {
// Transactions are numbered; a host keeps the number it last used and takes the newest
// animation opened since (none when no transaction was opened since).
uint64_t latest();
std::optional<std::optional<Animation>> since(uint64_t seen);
}  // namespace transaction

// The value an `.animation(_, value:)` watches: anything comparable with ==.
class AnimationValue {
public:
    AnimationValue() = default;
    template <class T>
    AnimationValue(const T& v)
        : value_(std::make_shared<std::any>(v)), equal_([](const std::any& a, const std::any& b) {
              const T* x = std::any_cast<T>(&a);
              const T* y = std::any_cast<T>(&b);
              return x && y && *x == *y;
          }) {}
    bool operator==(const AnimationValue& o) const {
        if (!value_ || !o.value_) return !value_ && !o.value_;
        return equal_(*value_, *o.value_);
    }

private:
    std::shared_ptr<std::any> value_;
    bool (*equal_)(const std::any&, const std::any&) = nullptr;
};

enum class TransitionEdge { top, leading, bottom, trailing };

// How a view looks while it comes in or goes away; it moves between that look and its own.
class Transition {
public:
    struct Look {
        double opacity = 1;
        double scale = 1;
        UnitPoint anchor = UnitPoint::center();
        double offsetX = 0, offsetY = 0;
        std::optional<TransitionEdge> moveEdge = std::nullopt;  // by the view's own size
        bool identity() const { return opacity == 1 && scale == 1 && offsetX == 0 && offsetY == 0 && !moveEdge; }
    };

    static Transition identity() { return {}; }
    static Transition opacity();
    static Transition scale(double from = 0, UnitPoint anchor = UnitPoint::center());
    static Transition move(TransitionEdge edge);
    static Transition offset(double x, double y);
    static Transition push(TransitionEdge from);  // in from the edge, out to the opposite one
    // Each side with its own look, and its own animation when that side has one: a view that
    // comes in only once the other has gone takes an insertion delayed by the removal's length.
    static Transition asymmetric(const Transition& insertion, const Transition& removal);
    Transition combined(const Transition& other) const;
    // The transition runs with this animation rather than the change's.
    Transition animation(std::optional<Animation> a) const;

    const Look& insertion() const { return insertion_; }
    const Look& removal() const { return removal_; }
    // The animation of the side, when the transition has one of its own.
    const std::optional<std::optional<Animation>>& ownAnimation(bool inserting) const {
        return inserting ? animation_ : removalAnimation_;
    }

private:
    static Transition symmetric(const Look& look);
    Look insertion_, removal_;
    std::optional<std::optional<Animation>> animation_, removalAnimation_;
};

// How a changed content (a text, a symbol) goes from the old to the new.
struct ContentTransition {
    enum class Kind { identity, opacity, numericText, symbolReplace } kind = Kind::identity;
    bool countsDown = false;
    static ContentTransition identity() { return {}; }
    static ContentTransition opacity() { return {Kind::opacity}; }
    static ContentTransition numericText(bool countsDown = false) { return {Kind::numericText, countsDown}; }
    static ContentTransition symbolReplace() { return {Kind::symbolReplace}; }
    bool operator==(const ContentTransition&) const = default;
};

// Effects that run on a symbol by themselves while active.
struct SymbolEffect {
    enum class Kind { pulse } kind = Kind::pulse;
    double period = 1.0;  // seconds for one fade down and back
    static SymbolEffect pulse() { return {}; }
};

}  // namespace pelko::ui
