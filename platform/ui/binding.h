// A value a view reads and writes without owning it (the platform's Binding): a getter and
// a setter, usually of a model's published property.
#pragma once

#include <functional>
#include <utility>

#include "platform/published.h"

namespace pelko::ui {

template <class T>
struct Binding {
    std::function<T()> get;
    std::function<void(const T&)> set;

    T operator()() const { return get ? get() : T{}; }
    void operator()(const T& value) const {
        if (set) set(value);
    }

    // A binding that holds its value for itself (pictures and tests).
    static Binding constant(T value) {
        auto held = std::make_shared<T>(std::move(value));
        return {[held] { return *held; }, [held](const T& v) { *held = v; }};
    }
    // The published property of a model that outlives the view.
    static Binding to(Published<T>& property) {
        return {[&property] { return property.get(); }, [&property](const T& v) { property = v; }};
    }
};

}  // namespace pelko::ui
