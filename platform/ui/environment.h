// The environment: values a view inherits from the views around it (colour scheme, fonts,
// foreground, glass) and shared objects such as the view model, found by type.
#pragma once

#include <any>
#include <map>
#include <memory>
#include <optional>
#include <typeindex>
#include <vector>

#include "platform/ui/animation.h"
#include "platform/ui/color.h"
#include "platform/ui/symbols.h"
#include "platform/ui/text_engine.h"

namespace pelko::ui {

struct EnvironmentValues {
    ColorScheme colorScheme = ColorScheme::light;
    // True inside a glass panel; buttons then draw glass instead of their fallback fill.
    bool onGlass = false;
    std::optional<Paint> foreground;  // none: the primary label colour of the scheme
    Font font = Font::body();
    TextStyle text;                   // line limit, truncation, tracking, … (its font is ignored)
    SymbolRenderingMode symbolRenderingMode = SymbolRenderingMode::monochrome;
    std::vector<Paint> palette;
    bool isEnabled = true;  // false under `.disabled(true)`: controls take no input
    ContentTransition contentTransition;
    std::shared_ptr<const void> buttonStyle;  // a ButtonStyle; none: the plain style

    // The shared object of type T put there by `.environmentObject`, or null.
    template <class T>
    std::shared_ptr<T> object() const {
        auto it = objects.find(std::type_index(typeid(T)));
        return it == objects.end() ? nullptr : std::static_pointer_cast<T>(it->second);
    }
    std::map<std::type_index, std::shared_ptr<void>> objects;

    // Values of keys defined outside the kit: `struct MyKey { using Value = int; static int defaultValue(); };`
    template <class Key>
    typename Key::Value get() const {
        auto it = custom.find(std::type_index(typeid(Key)));
        return it == custom.end() ? Key::defaultValue() : std::any_cast<typename Key::Value>(it->second);
    }
    template <class Key>
    void set(typename Key::Value v) {
        custom[std::type_index(typeid(Key))] = std::move(v);
    }
    std::map<std::type_index, std::any> custom;

    Paint resolvedForeground() const { return foreground.value_or(Paint(Color::primary)); }
};

}  // namespace pelko::ui
