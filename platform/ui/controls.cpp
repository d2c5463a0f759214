/*
 * Builds the settings controls by composing smaller views. No control keeps state of its own: each
 * reads its value while it is being built, draws from that, and hands changes to a setter or
 * binding. Most event closures capture the value as it was at that moment, so the view has to be
 * built again after a change for the next event to start from the new value. Form rows share one
 * title layout, and most controls pass through a common step that gives the whole row a single
 * accessibility label and value. Form then stacks finished rows into sections inside a scroll
 * view.
 */
#include "platform/ui/controls.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/shape.h"

namespace pelko::ui {

namespace {

const Color kAccent = Color::blue;

View rowTitle(const std::string& title, const std::optional<std::string>& detail) {
    Views lines{Text(title).font(Font::system(13)).foregroundStyle(Color::primary)};
    // Only a missing detail leaves the line out; an empty string would still add one. Toggle
    // therefore turns an empty detail into nullopt before calling.
    if (detail)
        lines.push_back(Text(*detail)
                            .font(Font::system(11))
                            .foregroundStyle(Color::secondary)
                            .multilineTextAlignment(TextAlignment::leading)
                            .fixedSize(false, true));
    return VStack(2, HorizontalAlignment::leading, std::move(lines));
}

// One element for a whole row, with what an assistive technology reads and does.
View describe(View row, const std::string& label, const std::string& value, AccessibilityTraits traits,
              std::function<void()> action, std::function<void(bool)> adjust = {}) {
    View v = std::move(row);
    // An empty function adds no action, so a row offers only what its caller supplied.
    // UnavailableToggle passes neither and can be read but not operated.
    if (adjust) v = v.accessibilityAdjustableAction(std::move(adjust));
    if (action) v = v.accessibilityAction(std::move(action));
    return v.accessibilityValue(value).accessibilityAddTraits(traits).accessibilityLabel(label);
}

}  // namespace

View Switch(bool isOn, std::function<void(bool)> set, ControlSize size) {
    const bool small = size == ControlSize::small;
    // The knob is 2 points smaller than the track is high, leaving 1 point around it. At the
    // regular size it is 20 wide and sits at 1 when off and at 38 - 20 - 1 = 17 when on, so its
    // right edge is at 37 of 38.
    const double width = small ? 30 : 38, height = small ? 17 : 22, knob = height - 2;
    View face =
        ZStack(Alignment::leading, {Capsule().fill(isOn ? kAccent : Color::white.opacity(0.18)).frame(width, height),
                                    Circle()
                                        .fill(Color::white)
                                        .shadow(Color::black.opacity(0.3), 1, 0, 0.5)
                                        .frame(knob, knob)
                                        .offset(isOn ? width - knob - 1 : 1, 0)})
            .frame(width, height)
            .animation(Animation::easeInOut(0.15), AnimationValue(isOn))
            .contentShape(Capsule());
    // The click sends the opposite of the captured isOn, not of a value read at click time. A
    // second click on the same built view would send the same value again.
    return Button([set = std::move(set), isOn] { set(!isOn); }, face).buttonStyle(ButtonStyle::plain());
}

View Toggle(std::string title, Binding<bool> isOn) {
    // The empty detail selects the one-line title in the overload below.
    return Toggle(std::move(title), std::string(), std::move(isOn));
}

View Toggle(std::string title, std::string detail, Binding<bool> isOn) {
    const bool on = isOn();
    // Wraps the binding as a plain setter, shared by the switch's click and the row's
    // accessibility action so both write the same way.
    auto set = [isOn](bool v) { isOn(v); };
    View row = HStack(12, VerticalAlignment::center,
                      {rowTitle(title, detail.empty() ? std::nullopt : std::optional<std::string>(detail)), Spacer(),
                       Switch(on, set)});
    // The action lets an assistive technology flip the row as a whole, since the row rather than
    // the switch inside it carries the label and value.
    return describe(row, title, on ? "on" : "off", {.isToggle = true}, [set, on] { set(!on); });
}

View UnavailableToggle(std::string title, std::string why) {
    // The switch's setter does nothing, so no model value is touched even apart from the disabled
    // state. Only the title block is dimmed here.
    View row = HStack(12, VerticalAlignment::center,
                      {rowTitle(title, why).opacity(0.6), Spacer(), Switch(false, [](bool) {}).disabled(true)});
    // The reason shows wherever the row is pointed at, its gap too.
    return describe(row.contentShape(Rectangle()), title, "off", {.isToggle = true}, {}).help(why);
}

View Picker(std::string title, std::vector<std::string> options, int selected, std::function<void(int)> choose) {
    const int count = int(options.size());
    // A selection outside the list, such as -1, shows an empty face and leaves every menu item
    // unchecked instead of indexing out of bounds.
    const std::string shown = selected >= 0 && selected < count ? options[size_t(selected)] : std::string();
    // Captures copies of the options and the setter because the button keeps this closure after
    // Picker has returned.
    auto items = [options, selected, choose] {
        std::vector<MenuItem> menu;
        for (size_t i = 0; i < options.size(); ++i) {
            MenuItem item;
            item.title = options[i];
            item.checked = int(i) == selected;
            // Picking the item that is already checked still calls choose; only the adjust action
            // below filters out an unchanged selection.
            item.action = [choose, i] { choose(int(i)); };
            menu.push_back(std::move(item));
        }
        return menu;
    };
    View face = HStack(6, VerticalAlignment::center,
                       {Text(shown).font(Font::system(13)).foregroundStyle(Color::primary).lineLimit(1),
                        SystemImage("chevron.up.chevron.down")
                            .font(Font::system(9, FontWeight::bold))
                            .foregroundStyle(Color::secondary)})
                    .padding(Edges::horizontal(), 9)
                    .frame(std::nullopt, 24)
                    .background(RoundedRectangle(6).fill(Color::white.opacity(0.12)))
                    .contentShape(RoundedRectangle(6));
    View button = PopUpButton(items, face).buttonStyle(ButtonStyle::plain());
    // Without a title the button stands alone, with no spacer pushing it to the trailing edge, so
    // it can be placed inside another layout.
    View row = title.empty() ? button
                             : HStack(12, VerticalAlignment::center, {rowTitle(title, std::nullopt), Spacer(), button});
    auto adjust = [choose, selected, count](bool up) {
        // Up moves to the next option in the list and stops at the ends: with three options and
        // index 2 chosen, up gives 3, which is clamped back to 2, and choose is not called. The
        // inner max is for an empty list, where count - 1 would be -1 and std::clamp must not get
        // an upper bound below its lower one.
        int next = std::clamp(selected + (up ? 1 : -1), 0, std::max(0, count - 1));
        if (next != selected) choose(next);
    };
    return describe(row, title, shown, {.isButton = true}, {}, adjust);
}

View SegmentedPicker(std::vector<std::string> options, int selected, std::function<void(int)> choose) {
    Views segments;
    for (size_t i = 0; i < options.size(); ++i) {
        const bool on = int(i) == selected;
        // Every segment has the same structure, lit or not; an unchosen one gets a clear fill
        // instead of no background. The rectangular content shape makes the area around the text
        // part of the segment.
        View label = Text(options[i])
                         .font(Font::system(12, on ? FontWeight::semibold : FontWeight::regular))
                         .foregroundStyle(Color::primary)
                         .lineLimit(1)
                         .frame(FlexFrame{.maxWidth = infinity})
                         .frame(std::nullopt, 22)
                         .background(RoundedRectangle(5).fill(on ? Color::white.opacity(0.24) : Color::clear))
                         .contentShape(Rectangle());
        // Segments stay separate accessibility elements, each with its own label and selected
        // state, so this control does not go through describe. Pressing the chosen segment calls
        // choose again with the same index.
        segments.push_back(Button([choose, i] { choose(int(i)); }, label)
                               .buttonStyle(ButtonStyle::plain())
                               .accessibilityAddTraits({.isButton = true, .isSelected = on})
                               .accessibilityLabel(options[i]));
    }
    return HStack(2, std::move(segments)).padding(2).background(RoundedRectangle(7).fill(Color::white.opacity(0.08)));
}

View Slider(Binding<double> value, double lower, double upper, std::optional<double> step, std::string label) {
    // With equal bounds the span counts as 1, so the share below is 0 / 1 rather than 0 / 0.
    const double span = upper > lower ? upper - lower : 1;
    // An out-of-range value is drawn at the nearer end; clamping here does not write it back.
    const double v = std::clamp(value(), lower, upper);
    const double share = (v - lower) / span;
    auto settle = [lower, upper, step](double x) {
        x = std::clamp(x, lower, upper);
        // Steps are counted from lower, not from zero. With bounds 5 to 30 and step 10, 17 is 1.2
        // steps and settles on 15. 30 is 2.5 steps, rounds to 3 and gives 35, so the second clamp
        // is needed to bring it back to 30. A step of zero or less counts as no step.
        if (step && *step > 0) x = std::clamp(lower + std::round((x - lower) / *step) * *step, lower, upper);
        return x;
    };
    View track = GeometryReader([=](Size size) {
        // room is the distance the knob's left edge can travel. At width 218 it is 200, so a share
        // of 0.5 offsets the knob by 100 and the accent bar is 9 + 100 = 109 long, ending under
        // the knob's centre.
        const double knob = 18, room = std::max(0.0, size.width - knob);
        DragGesture drag;
        // With no minimum distance a plain press already counts as a drag, which is how a click
        // moves the knob.
        drag.minimumDistance = 0;
        drag.onChanged = [=](const DragValue& d) {
            // Undoes the drawing geometry: half the knob is subtracted so the knob's centre lands
            // under the pointer. At width 218, a press at 59 is 50 / 200, a quarter of the span.
            // The max avoids dividing by zero in a very narrow track, and settle clamps positions
            // beyond either end.
            double x = settle(lower + (d.location.x - knob / 2) / std::max(1.0, room) * span);
            // Compares with the binding's present value, not the captured v, so moving within one
            // step does not write repeatedly during a drag.
            if (x != value()) value(x);
        };
        return ZStack(Alignment::leading, {Capsule().fill(Color::white.opacity(0.15)).frame(std::nullopt, 4),
                                           Capsule().fill(kAccent).frame(knob / 2 + share * room, 4),
                                           Circle()
                                               .fill(Color::white)
                                               .shadow(Color::black.opacity(0.3), 1, 0, 0.5)
                                               .frame(knob, knob)
                                               .offset(share * room, 0)})
            .frame(size.width, size.height, Alignment::leading)
            .contentShape(Rectangle())
            .gesture(drag);
    });
    auto adjust = [=](bool up) {
        // Without a usable step, an adjust action moves a tenth of the range.
        double by = step && *step > 0 ? *step : span / 10;
        double x = settle(v + (up ? by : -by));
        if (x != v) value(x);
    };
    // The percentage is the position between the bounds, not the value itself: 15 between 10 and
    // 20 reads as 50%.
    return describe(track.frame(std::nullopt, 22).frame(FlexFrame{.maxWidth = infinity}), label,
                    std::to_string(int(std::lround(share * 100))) + "%", {}, {}, adjust);
}

View Stepper(std::string label, Binding<int> value, int lower, int upper, int step) {
    const int v = value();
    auto by = [value, lower, upper](int now, int delta) {
        // A step that would pass a bound stops on it: 9 plus 5 with an upper bound of 10 gives 10.
        // When nothing changes the binding is not written.
        int next = std::clamp(now + delta, lower, upper);
        if (next != now) value(next);
    };
    // half may capture by reference because it runs only while Stepper is building. The button's
    // own closure outlives that and so copies by, v and delta.
    auto half = [&](const char* symbol, int delta, bool enabled) {
        return Button([by, v, delta] { by(v, delta); }, SystemImage(symbol)
                                                            .font(Font::system(10, FontWeight::bold))
                                                            .foregroundStyle(Color::primary)
                                                            .frame(22, 22)
                                                            .contentShape(Rectangle()))
            .buttonStyle(ButtonStyle::plain())
            .disabled(!enabled)
            .opacity(enabled ? 1 : 0.35);
    };
    // Each button is disabled and faded once the value has reached its bound, matching the clamp
    // in by.
    View buttons =
        HStack(0, {half("minus", -step, v > lower), Divider().frame(std::nullopt, 14), half("plus", step, v < upper)})
            .background(RoundedRectangle(6).fill(Color::white.opacity(0.12)));
    View row = HStack(12, VerticalAlignment::center, {rowTitle(label, std::nullopt), Spacer(), buttons});
    return describe(row, label, std::to_string(v), {}, {}, [by, v, step](bool up) { by(v, up ? step : -step); });
}

View HourMinutePicker(std::string label, int hour, int minute, std::function<void(int, int)> set) {
    auto two = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    // Builds one pop-up for the values 0 to count - 1. It captures by reference since it is called
    // only during building, while the menu closure inside it holds copies.
    auto part = [&](int value, int count, std::function<void(int)> choose) {
        auto items = [value, count, choose, two] {
            std::vector<MenuItem> menu;
            for (int i = 0; i < count; ++i) {
                MenuItem item;
                item.title = two(i);
                item.checked = i == value;
                item.action = [choose, i] { choose(i); };
                menu.push_back(std::move(item));
            }
            return menu;
        };
        View face = Text(two(value))
                        .font(Font::system(13))
                        .monospacedDigit()
                        .foregroundStyle(Color::primary)
                        .padding(Edges::horizontal(), 5)
                        .frame(std::nullopt, 22)
                        .background(RoundedRectangle(5).fill(Color::white.opacity(0.12)))
                        .contentShape(RoundedRectangle(5));
        return PopUpButton(items, face).buttonStyle(ButtonStyle::plain());
    };
    // The setter takes both numbers, so each pop-up passes the other part along as it was when the
    // picker was built.
    View picker = HStack(2, VerticalAlignment::center,
                         {part(hour, 24, [set, minute](int h) { set(h, minute); }),
                          Text(":").font(Font::system(13)).foregroundStyle(Color::secondary),
                          part(minute, 60, [set, hour](int m) { set(hour, m); })});
    auto adjust = [set, hour, minute](bool up) {
        // Works in minutes of the day so that a step carries into the hour and wraps at midnight.
        // 23:59 up gives 1440, which becomes 0, or 00:00. 00:00 down gives -1, and since the
        // remainder of a negative number stays negative in C++, 1440 is added to reach 1439, or
        // 23:59. The last remainder brings the other sums back below 1440.
        int total = ((hour * 60 + minute + (up ? 1 : -1)) % 1440 + 1440) % 1440;
        set(total / 60, total % 60);
    };
    return describe(picker, label, two(hour) + ":" + two(minute), {}, {}, adjust);
}

View BorderedButton(std::string title, std::function<void()> action, bool prominent) {
    View face = Text(title)
                    .font(Font::system(13, prominent ? FontWeight::semibold : FontWeight::regular))
                    .foregroundStyle(Color::white)
                    .lineLimit(1)
                    .padding(Edges::horizontal(), 12)
                    .frame(std::nullopt, 24)
                    .background(RoundedRectangle(6).fill(prominent ? kAccent : Color::white.opacity(0.16)))
                    .contentShape(RoundedRectangle(6));
    return Button(std::move(action), face).buttonStyle(ButtonStyle::plain()).accessibilityLabel(title);
}

View LabeledContent(std::string title, View content, std::optional<std::string> detail) {
    // The title is an element of its own, so the content's controls stay elements too.
    View label = rowTitle(title, detail).accessibilityLabel(title);
    return HStack(12, VerticalAlignment::center, {label, Spacer(), std::move(content)});
}

View Form(std::string key, std::vector<FormSection> sections) {
    Views blocks;
    for (auto& section : sections) {
        Views parts;
        if (section.header)
            parts.push_back(Text(*section.header)
                                .font(Font::system(13, FontWeight::semibold))
                                .foregroundStyle(Color::primary)
                                .accessibilityAddTraits({.isHeader = true})
                                .accessibilityLabel(*section.header)
                                .padding(Edges(Edge::leading), 4));
        Views rows;
        for (size_t i = 0; i < section.rows.size(); ++i) {
            // Dividers go only between rows, so three rows get two. Their inset of 12 matches the
            // horizontal padding of the rows.
            if (i > 0) rows.push_back(Divider().padding(Edges::horizontal(), 12));
            // The padding is inside the minimum height: content 20 high becomes 36 and is raised
            // to 40, while taller content grows the row.
            rows.push_back(
                section.rows[i]
                    .padding(EdgeInsets{8, 12, 8, 12})
                    .frame(FlexFrame{.maxWidth = infinity, .minHeight = 40, .alignment = Alignment::leading}));
        }
        // A section without rows gets no card but keeps its header and footer. The border is drawn
        // over the rows, so hit testing is off for it; otherwise it could take clicks meant for
        // the controls below.
        if (!rows.empty())
            parts.push_back(
                VStack(0, HorizontalAlignment::leading, std::move(rows))
                    .background(RoundedRectangle(8).fill(Color::white.opacity(0.05)))
                    .overlay(RoundedRectangle(8).strokeBorder(Color::white.opacity(0.08), 1).allowsHitTesting(false)));
        if (section.footer)
            parts.push_back(Text(*section.footer)
                                .font(Font::system(11))
                                .foregroundStyle(Color::secondary)
                                .multilineTextAlignment(TextAlignment::leading)
                                .fixedSize(false, true)
                                .frame(FlexFrame{.maxWidth = infinity, .alignment = Alignment::leading})
                                .padding(Edges::horizontal(), 4));
        blocks.push_back(VStack(6, HorizontalAlignment::leading, std::move(parts)));
    }
    View content = VStack(20, HorizontalAlignment::leading, std::move(blocks))
                       .padding(EdgeInsets{16, 24, 24, 24})
                       .frame(FlexFrame{.maxWidth = infinity, .alignment = Alignment::topLeading});
    return ScrollView(std::move(key), Axis::vertical, std::move(content));
}

}  // namespace pelko::ui
