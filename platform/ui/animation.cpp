/*
 * Evaluates animation curves at a given elapsed time, records the transactions that carry them,
 * and composes the looks of transitions. Curves hold no running state: fraction(), springState()
 * and isFinished() derive their results from the elapsed time and start values passed in.
 * withAnimation() appends a numbered entry to a process-wide list, and since() compares the newest
 * number with the one a host last saw. That list and its counter have no lock, so calls must not
 * overlap between threads.
 */
#include "platform/ui/animation.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace pelko::ui {

namespace {

// Solves the Bézier's x(s) = x for s by Newton steps, falling back to bisection.
double bezierY(double x1, double y1, double x2, double y2, double x) {
    // One coordinate of the curve. The start point is 0 and drops out; the end point is 1 and
    // leaves s cubed.
    auto coord = [](double a, double b, double s) {
        double u = 1 - s;
        return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
    };
    auto slope = [](double a, double b, double s) {
        double u = 1 - s;
        return 3 * u * u * a + 6 * u * s * (b - a) + 3 * s * s * (1 - b);
    };
    double s = x;
    for (int i = 0; i < 8; ++i) {
        double d = coord(x1, x2, s) - x, m = slope(x1, x2, s);
        if (std::abs(d) < 1e-7) return coord(y1, y2, s);
        // On a nearly flat stretch d / m would leap far away, so bisection takes over.
        if (std::abs(m) < 1e-6) break;
        s = std::clamp(s - d / m, 0.0, 1.0);
    }
    // Halving needs x(s) to rise with s, which holds while x1 and x2 lie within 0 to 1.
    double lo = 0, hi = 1;
    s = x;
    for (int i = 0; i < 40; ++i) {
        double v = coord(x1, x2, s);
        if (std::abs(v - x) < 1e-7) break;
        (v < x ? lo : hi) = s;
        s = (lo + hi) / 2;
    }
    return coord(y1, y2, s);
}

// An empty animation here records a change that is explicitly not animated.
struct Opened {
    uint64_t serial;
    std::optional<Animation> animation;
};
std::deque<Opened>& opened() {
    static std::deque<Opened> list;
    return list;
}
// The first transaction gets number 1, so a host that starts from 0 has seen none.
uint64_t serialCounter = 0;

}  // namespace

Animation Animation::timingCurve(double x1, double y1, double x2, double y2, double duration) {
    Animation a;
    a.kind_ = Kind::timing;
    a.x1_ = x1, a.y1_ = y1, a.x2_ = x2, a.y2_ = y2;
    a.duration_ = std::max(0.0, duration);
    return a;
}

Animation Animation::spring(double response, double dampingFraction, double blendDuration) {
    Animation a;
    a.kind_ = Kind::spring;
    // Keeps the division by the response in springState() away from zero.
    a.response_ = std::max(response, 1e-3);
    a.damping_ = std::max(dampingFraction, 0.0);
    a.blend_ = blendDuration;
    return a;
}

Animation Animation::delay(double seconds) const {
    Animation a = *this;
    // Delays add up and count in real seconds, as speed applies after they are subtracted: delay
    // 1, speed 2 and duration 0.5 end at 1 + 0.5 / 2 = 1.25.
    a.delay_ += seconds;
    return a;
}

Animation Animation::speed(double factor) const {
    Animation a = *this;
    if (factor > 0) a.speed_ *= factor;
    return a;
}

double Animation::fraction(double elapsed) const {
    double t = (elapsed - delay_) * speed_;
    if (t <= 0) return 0;
    // The test for a zero duration also guards the division below.
    if (duration_ <= 0 || t >= duration_) return 1;
    return bezierY(x1_, y1_, x2_, y2_, t / duration_);
}

void Animation::springState(double elapsed, double x0, double v0, double& x, double& v) const {
    double t = (elapsed - delay_) * speed_;
    if (t <= 0) {
        x = x0, v = v0;
        return;
    }
    const double w0 = 2 * M_PI / response_, z = damping_;
    // Below 1 the spring oscillates. b is chosen so that at t = 0 the velocity b * wd - z * w0 * a
    // comes to v0.
    if (z < 1) {
        double wd = w0 * std::sqrt(1 - z * z);
        double a = x0, b = (v0 + z * w0 * x0) / wd;
        double e = std::exp(-z * w0 * t), c = std::cos(wd * t), s = std::sin(wd * t);
        x = e * (a * c + b * s);
        v = e * ((b * wd - z * w0 * a) * c - (a * wd + z * w0 * b) * s);
    } else if (z == 1) {
        // At exactly 1 the other two forms would divide by zero, hence a separate solution.
        double a = x0, b = v0 + w0 * x0, e = std::exp(-w0 * t);
        x = (a + b * t) * e;
        v = (b - w0 * (a + b * t)) * e;
    } else {
        double r = w0 * std::sqrt(z * z - 1), r1 = -z * w0 + r, r2 = -z * w0 - r;
        // Solves c1 + c2 = x0 and r1 * c1 + r2 * c2 = v0 for the two decay rates.
        double c2 = (v0 - r1 * x0) / (r2 - r1), c1 = x0 - c2;
        double e1 = std::exp(r1 * t), e2 = std::exp(r2 * t);
        x = c1 * e1 + c2 * e2;
        v = c1 * r1 * e1 + c2 * r2 * e2;
    }
    // The derivative above is per scaled second; the factor makes it per elapsed second.
    v *= speed_;
}

bool Animation::isFinished(double elapsed, const std::vector<double>& x0, const std::vector<double>& v0) const {
    if (kind_ == Kind::timing) return (elapsed - delay_) * speed_ >= duration_;
    if ((elapsed - delay_) * speed_ <= 0) return false;
    for (size_t i = 0; i < x0.size(); ++i) {
        double x, v;
        springState(elapsed, x0[i], i < v0.size() ? v0[i] : 0, x, v);
        // Both must be small: a spring swinging through its target has no displacement but still
        // moves. One unsettled component keeps the whole run going.
        if (std::abs(x) > 1e-3 || std::abs(v) > 1e-2) return false;
    }
    return true;
}

void withAnimation(std::optional<Animation> animation, const std::function<void()>& body) {
    // The body runs before the entry is added. A nested call therefore gets the lower number, and
    // the outer animation is the one since() finds; a body that throws records nothing.
    body();
    auto& list = opened();
    list.push_back({++serialCounter, animation});
    while (list.size() > 8) list.pop_front();
}

namespace transaction {

uint64_t latest() { return serialCounter; }

std::optional<std::optional<Animation>> since(uint64_t seen) {
    const auto& list = opened();
    // The outer optional says whether anything opened, the inner one whether it animates. With
    // seen = 3 and numbers up to 5, the entry for 5 is returned and 4 is passed over.
    if (list.empty() || list.back().serial <= seen) return std::nullopt;
    return list.back().animation;
}

}  // namespace transaction

Transition Transition::symmetric(const Look& look) {
    Transition t;
    t.insertion_ = t.removal_ = look;
    return t;
}

Transition Transition::opacity() { return symmetric({.opacity = 0}); }
Transition Transition::scale(double from, UnitPoint anchor) { return symmetric({.scale = from, .anchor = anchor}); }
Transition Transition::move(TransitionEdge edge) { return symmetric({.moveEdge = edge}); }
Transition Transition::offset(double x, double y) { return symmetric({.offsetX = x, .offsetY = y}); }

Transition Transition::push(TransitionEdge from) {
    TransitionEdge opposite = from == TransitionEdge::top        ? TransitionEdge::bottom
                              : from == TransitionEdge::bottom   ? TransitionEdge::top
                              : from == TransitionEdge::leading  ? TransitionEdge::trailing
                                                                 : TransitionEdge::leading;
    return asymmetric(move(from).combined(opacity()), move(opposite).combined(opacity()));
}

Transition Transition::asymmetric(const Transition& insertion, const Transition& removal) {
    Transition t;
    t.insertion_ = insertion.insertion_;
    t.removal_ = removal.removal_;
    t.animation_ = insertion.animation_;
    t.removalAnimation_ = removal.removalAnimation_;
    return t;
}

namespace {
Transition::Look combine(Transition::Look a, const Transition::Look& b) {
    a.opacity *= b.opacity;
    if (b.scale != 1) {
        // The first transition that scales keeps its anchor; b's is taken only when a does not
        // scale. For the edge it is the other way round: b's replaces a's.
        if (a.scale == 1) a.anchor = b.anchor;
        a.scale *= b.scale;
    }
    a.offsetX += b.offsetX, a.offsetY += b.offsetY;
    if (b.moveEdge) a.moveEdge = b.moveEdge;
    return a;
}
}  // namespace

Transition Transition::combined(const Transition& other) const {
    Transition t = *this;
    t.insertion_ = combine(insertion_, other.insertion_);
    t.removal_ = combine(removal_, other.removal_);
    // Tests the outer optional, so an explicit "not animated" on this transition also wins over
    // the other's animation.
    if (!t.animation_) t.animation_ = other.animation_;
    if (!t.removalAnimation_) t.removalAnimation_ = other.removalAnimation_;
    return t;
}

Transition Transition::animation(std::optional<Animation> a) const {
    Transition t = *this;
    // A nullopt argument fills the outer optional with an empty inner one: the transition then has
    // its own choice, namely no animation.
    t.animation_ = t.removalAnimation_ = a;
    return t;
}

}  // namespace pelko::ui
