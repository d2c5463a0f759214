/*
 * Draws the battery rings, or the battery health page in their place, from two models that the
 * page only refers to. body() redraws content() whenever the device model changes, and content()
 * picks the view by that model's showsAdvanced flag. The buttons set the flag, and leaving the
 * page clears it, so the page opens on the rings next time.
 */
#include "more_addons/batteries_page.h"

#include <algorithm>

#include "addons/empty_page.h"
#include "addons/small_button.h"
#include "core/platform_words.h"
#include "monitors/battery_advanced.h"
#include "notch/activity_views.h"

namespace pelko {

using namespace ui;

View BatteriesPage::ring(const DeviceBatteries::Device& device, bool charging) {
    // Dividing by 100.0 keeps the fraction, so a level of 45 fills 0.45 of the ring. A level of 20
    // is still red, 21 is green.
    View circle = ZStack({ProgressRing(device.level / 100.0, device.level > 20 ? ui::Color::green : ui::Color::red, 5),
                          SystemImage(device.symbol).font(Font::system(18, FontWeight::medium))})
                      .frame(54, 54);
    // The bolt is lifted 6 points over the circle's top edge, which stays within the 8 points of
    // padding that rings() leaves above the grid.
    if (charging)
        circle = circle.overlay(SystemImage("bolt.fill")
                                    .font(Font::system(11, FontWeight::black))
                                    .foregroundStyle(ui::Color::green)
                                    .offset(0, -6),
                                Alignment::top);
    return VStack(
        HorizontalAlignment::center, 5,
        {circle,
         Text(std::to_string(device.level) + "%").font(Font::system(15, FontWeight::semibold)).monospacedDigit(),
         Text(device.name).font(Font::system(10)).foregroundStyle(ui::Color::white.opacity(0.55)).lineLimit(1)});
}

View BatteriesPage::rings() const {
    // A copy, so the machine's own entry can be put in front without changing the model's list.
    std::vector<DeviceBatteries::Device> all = devices.devices.get();
    if (battery.hasBattery.get())
        all.insert(all.begin(),
                   DeviceBatteries::Device{platformWords(machineName), battery.percent.get(), "laptopcomputer"});
    if (all.empty())
        return EmptyPage{"battery.100percent", "Nothing to show", "Connect a Bluetooth keyboard, mouse or headphones."}
            .body();
    // Two batteries get two columns; six get four, with two rings on a second row. The return
    // above guarantees at least one column.
    std::vector<GridItem> columns(std::min<size_t>(all.size(), 4), GridItem::flexible(10, infinity, 8));
    Views cells;
    // The machine's own ring is recognised by its name, which must therefore be made here exactly
    // as it was on insertion. The name is also the cell's identity in the grid.
    for (const auto& d : all)
        cells.push_back(
            ring(d, d.name == platformWords(machineName) && battery.isCharging.get()).help(d.name).id(d.name));
    return ScrollView("batteries-rings", Axis::vertical,
                      // Room above the first row for the rings' strokes and the charging bolt, which
                      // reach past their frames, so the scroll view does not cut them.
                      LazyVGrid(columns, 8, cells).padding(Edges(Edge::top), 8).frame(FlexFrame{.minHeight = 118}),
                      false);
}

View BatteriesPage::body(Date at) const {
    DeviceBatteries* model = &devices;
    // The page is copied into the closure, but its members are references, so the copy reads the
    // same models and they must outlive the view.
    return Observing(devices, [page = *this, at] { return page.content(at); })
        .onAppear([model] { model->refresh(); })
        .onDisappear([model] { model->showsAdvanced = false; });
}

View BatteriesPage::content(Date at) const {
    DeviceBatteries* model = &devices;
    // Makes a button's action. It captures the model's pointer by value because the action runs
    // long after content() has returned.
    auto show = [model](bool advanced) {
        return [model, advanced] {
            withAnimation(Animation::easeInOut(0.2), [model, advanced] { model->showsAdvanced = advanced; });
        };
    };
    // The battery is checked along with the flag, so a machine without one shows the rings alone
    // even if the flag is set.
    View content = devices.showsAdvanced.get() && battery.hasBattery.get()
                       ? BatteryAdvanced{battery, devices.demoDetail, show(false)}.body(at)
                   : battery.hasBattery.get() ? VStack(HorizontalAlignment::center, 6,
                                                       {rings(), SmallButton{platformWords("MacBook Battery Health"),
                                                                             "laptopcomputer", false,
                                                                             ui::Color::orange, show(true)}
                                                                     .body()})
                                              : VStack(HorizontalAlignment::center, 6, {rings()});
    return content;
}

}  // namespace pelko
