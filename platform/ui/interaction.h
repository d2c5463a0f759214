// What views say about input, kept as data on the render tree: taps, hover, drags, scrolls,
// buttons and their styles, context menus (a host draws them), tooltips, accessibility
// labels, and the file drops and drag-outs that a window host carries out. Any host (the
// offscreen one in tests, the window one) feeds pointer events to `ViewHost`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cursor.h"
#include "platform/geometry.h"
#include "platform/ui/bitmap.h"

namespace pelko::ui {

class View;

enum class MouseButton { primary, secondary };
using Cursor = platform::Cursor;
enum class CoordinateSpace { local, global };

struct DragValue {
    Point startLocation, location;  // in the gesture's coordinate space
    Point translation() const { return {location.x - startLocation.x, location.y - startLocation.y}; }
};

struct DragGesture {
    double minimumDistance = 10;
    CoordinateSpace coordinateSpace = CoordinateSpace::local;
    std::function<void(const DragValue&)> onChanged;
    std::function<void(const DragValue&)> onEnded;
};

struct ScrollEvent {
    Point location;           // host space
    double deltaX = 0, deltaY = 0;
    bool precise = false;     // a touchpad's points rather than wheel steps
};

// One entry of a context or pop-up menu: an action, a submenu, or a divider. A host draws
// menus (see pop_up_menu.h); the chosen item's action runs once the menu has closed.
struct MenuItem {
    std::string title;
    std::function<void()> action;
    bool disabled = false;
    bool divider = false;
    bool checked = false;                // a check mark before the title
    bool destructive = false;            // drawn in red: the action deletes or turns something off
    std::string symbol = {};             // a symbol name drawn before the title; empty for none
    std::vector<MenuItem> submenu = {};  // when not empty the item opens these instead of acting
    // Shown in this item's place while the Alt (option) key is held.
    std::shared_ptr<const MenuItem> alternate = {};

    static MenuItem separator() {
        MenuItem item;
        item.divider = true;
        return item;
    }
    bool isSelectable() const { return !divider && !disabled; }
};

struct ContextMenu {
    std::vector<MenuItem> items;
    Point location;  // host space, where it was asked for
};

// What a view offers when dragged out of the window: a file, else a picture.
struct DragItem {
    std::optional<std::string> filePath;
    Bitmap image;
};

// One item dropped onto a view: its type ("public.file-url") and its value (a URL).
struct DropItem {
    std::string type;
    std::string value;
};
inline constexpr const char* kFileURLType = "public.file-url";

struct AccessibilityTraits {
    bool isButton = false, isSelected = false;
    bool isTextField = false;  // an editable text (a field or an editor)
    bool isHeader = false;     // a heading over the elements after it
    bool isToggle = false;     // a switch: its value is "on" or "off"
};

// One element as an assistive technology sees it.
struct AccessibilityElement {
    std::string label;
    AccessibilityTraits traits;
    Rect frame;  // host space
    std::function<void()> action;
    std::string value;  // what a text field holds, a switch's state, a slider's or a picker's value
    // The adjust actions of a slider, a stepper or a picker (none for other elements).
    std::function<void()> increment, decrement;
};

// A key that presses a button wherever the keyboard focus is in its window: the key's
// character ("[") or symbol (platform::Keysym), with platform::KeyModifiers.
struct KeyboardShortcut {
    std::string key;
    uint32_t keysym = 0;
    uint32_t modifiers = 0;
};

// A key that reached the view with the keyboard focus: its symbol (platform::Keysym names
// the keys that type nothing), the text it types, and its platform::KeyModifiers.
struct KeyPress {
    uint32_t keysym = 0;
    std::string text;
    uint32_t modifiers = 0;
};

}  // namespace pelko::ui
