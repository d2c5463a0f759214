// The controls of the settings panes, in the program's dark appearance: switches, pop-up and
// segmented pickers, sliders, steppers, bordered buttons and grouped forms. Each is a plain
// view over a binding or a value with a setter, so a pane binds it straight to a model's
// property; each carries its accessibility data (label, value, and adjust actions where the
// value can step).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/binding.h"
#include "platform/ui/progress_view.h"
#include "platform/ui/view.h"

namespace pelko::ui {

// The knob in its track: on or off; a click flips it through the setter.
View Switch(bool isOn, std::function<void(bool)> set, ControlSize size = ControlSize::regular);
// A form row: the title (and a second, smaller line under it) at the leading edge, the switch at
// the trailing one. The whole row is one element; its value is "on" or "off".
View Toggle(std::string title, Binding<bool> isOn);
View Toggle(std::string title, std::string detail, Binding<bool> isOn);
// A toggle's row for something this system cannot do: the switch off and disabled, and under the
// title the one line that says why. Its value is "off"; nothing flips it.
View UnavailableToggle(std::string title, std::string why);

// A form row with a pop-up picker: the title, then a button showing the chosen option that
// opens the options as a menu (the chosen one checked) just below itself.
View Picker(std::string title, std::vector<std::string> options, int selected, std::function<void(int)> choose);
// The options side by side, the chosen one lit; no title.
View SegmentedPicker(std::vector<std::string> options, int selected, std::function<void(int)> choose);

// A track with a knob for a value between the bounds; dragging or clicking moves it (to the
// nearest step when there is one). Its accessibility value is the share in percent.
View Slider(Binding<double> value, double lower, double upper, std::optional<double> step = std::nullopt,
            std::string label = "");
// A form row: the label, then minus and plus buttons that move the value by the step within
// the bounds.
View Stepper(std::string label, Binding<int> value, int lower, int upper, int step = 1);

// An hour and a minute of the day (24-hour), each a pop-up of its values; the accessibility
// adjust actions step a minute.
View HourMinutePicker(std::string label, int hour, int minute, std::function<void(int hour, int minute)> set);

// A rounded button with a grey face, or the accent's when prominent.
View BorderedButton(std::string title, std::function<void()> action, bool prominent = false);
// A form row: a title (and a second line) at the leading edge, the content at the trailing one.
View LabeledContent(std::string title, View content, std::optional<std::string> detail = std::nullopt);

// A grouped form: sections of rows, each with an optional header and footer, in a vertical
// scroll view whose offset the host keeps under the key.
struct FormSection {
    std::optional<std::string> header;
    Views rows;
    std::optional<std::string> footer;
};
View Form(std::string key, std::vector<FormSection> sections);

}  // namespace pelko::ui
