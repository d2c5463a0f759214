/*
 * Turns the drives model into views and holds no state of its own. body() shows the empty page or
 * a row per drive; a row looks up its drive's eject state by mount point, and that state decides
 * the line of text, its colour and whether a spinner or a button ends the row. Presses go back to
 * the model, and the page is built again from what the model then holds.
 */
#include "monitors/drives_page.h"

#include <algorithm>

#include "addons/empty_page.h"
#include "addons/small_button.h"
#include "addons/stats_page.h"
#include "platform/locale_text.h"
#include "platform/ui/progress_view.h"

namespace pelko {

using namespace ui;

namespace {

const Drives::State* stateOf(const Drives& drives, const Drives::Drive& d) {
    // Null means the model has no eject state for this drive. The pointer leads into the model's
    // map, so it is good for building this row and not for keeping.
    auto it = drives.state->find(d.id());
    return it == drives.state->end() ? nullptr : &it->second;
}

bool blocked(const Drives::State* s) {
    return s && std::holds_alternative<Drives::Blocked>(*s);
}

}  // namespace

std::optional<std::string> DrivesPage::detail(const Drives::Drive& d, const Drives::State* state) {
    if (blocked(state)) {
        auto& by = std::get<Drives::Blocked>(*state).by;
        if (by.empty()) return "Something is still using it. Close it and try again.";
        return platform::listText(by) + " still using it";
    }
    if (d.free && d.total && *d.total > 0)
        return StatsPage::size(double(*d.free)) + " free of " + StatsPage::size(double(*d.total));
    return std::nullopt;
}

std::optional<double> DrivesPage::usedLength(const Drives::Drive& d) {
    if (!d.free || !d.total || *d.total < 1) return std::nullopt;
    // With 1000 free of 4000 the bar is 44 * 0.75 = 33 points long. The clamp keeps it on the
    // track when free exceeds total, which would give a negative length.
    return std::clamp(44.0 * (1.0 - double(*d.free) / double(*d.total)), 0.0, 44.0);
}

std::string DrivesPage::emptyDetail(const std::map<std::string, Drives::State>& state) {
    // One finished eject is enough, whatever the other entries say; the wording falls back once
    // the model drops that entry.
    const bool safe = std::any_of(state.begin(), state.end(),
                                  [](auto& e) { return std::holds_alternative<Drives::Ejected>(e.second); });
    return safe ? "Safe to unplug." : "USB sticks, SD cards and disks show here.";
}

View DrivesPage::row(const Drives::Drive& d) const {
    const Drives::State* state = stateOf(drives, d);
    Views text{Text(d.name).font(Font::system(13, FontWeight::semibold)).lineLimit(1)};
    if (auto line = detail(d, state))
        text.push_back(Text(*line)
                           .font(Font::system(11))
                           .foregroundStyle(blocked(state) ? ui::Color::orange : ui::Color::white.opacity(0.55))
                           .lineLimit(1));
    Views items{
        SystemImage(d.isDiskImage ? "opticaldiscdrive.fill" : "externaldrive.fill")
            .font(Font::system(17))
            .foregroundStyle(ui::Color::white.opacity(0.7))
            .frame({.width = 26}),
        VStack(HorizontalAlignment::leading, 1, text),
        Spacer(4),
    };
    if (auto used = usedLength(d)) {
        // Both sizes are present here, since usedLength gave a value. Orange starts below a tenth
        // free: 399 of 4000 is low, 400 is not.
        const bool low = double(*d.free) / double(*d.total) < 0.1;
        items.push_back(
            ZStack(Alignment::leading,
                   {Capsule().fill(ui::Color::white.opacity(0.15)).frame(44, 5),
                    Capsule().fill(low ? ui::Color::orange : ui::Color::white.opacity(0.8)).frame(*used, 5)})
                .frame(44, 5, Alignment::leading));
    }
    Drives* model = &drives;
    // The action holds the model's address and a copy of the drive, not this page, which may be
    // gone by the time of the press.
    auto ejectIt = [model, d] { model->eject(d); };
    if (state && std::holds_alternative<Drives::Ejecting>(*state))
        items.push_back(ProgressView(ControlSize::small).frame({.width = 64}));
    else
        items.push_back(
            SmallButton{blocked(state) ? "Try Again" : "Eject", "eject.fill", false, ui::Color::orange, ejectIt}
                .body());
    return HStack(VerticalAlignment::center, 10, items)
        .padding(Edges::horizontal(), 10)
        .frame({.height = 46})
        .background(RoundedRectangle(11, RoundedCornerStyle::continuous).fill(ui::Color::white.opacity(0.08)));
}

View DrivesPage::body() const {
    const auto& list = drives.drives.get();
    if (list.empty()) return EmptyPage{"externaldrive", "Nothing plugged in", emptyDetail(drives.state.get())}.body();
    Views page{ScrollView(Axis::vertical, VStack(5, ForEach(
                                                        list, [](const Drives::Drive& d) { return d.id(); },
                                                        [this](const Drives::Drive& d) { return row(d); })))};
    if (list.size() >= 2) {
        Drives* model = &drives;
        page.push_back(HStack(
            {Spacer(),
             SmallButton{"Eject All", "eject.fill", false, ui::Color::orange, [model] { model->ejectAll(); }}.body()}));
    }
    return VStack(HorizontalAlignment::center, 6, page);
}

}  // namespace pelko
