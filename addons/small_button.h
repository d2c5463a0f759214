// The small capsule button of the notch pages ("Join", "Allow", "See Them All"). A page puts
// one where it needs an action:
//
//   SmallButton{"Allow", "lock.open", /*prominent=*/true, ui::Color::blue, [&] { model.ask(); }}.body()
//
// Prominent ones are black text and symbol on the tint; the others white on a faint fill.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/ui/view.h"

namespace pelko {

struct SmallButton {
    std::string title;
    std::optional<std::string> symbol;
    bool prominent = false;
    ui::Color tint = ui::Color::white;
    std::function<void()> action;

    // Its face without the button around it (what tests and pictures measure).
    ui::View face() const;
    ui::View body() const;
};

}  // namespace pelko
