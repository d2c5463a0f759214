// An alert shown in the notch, and its buttons. Every subsystem's events become one of these;
// NotchViewModel::show() makes it the current alert and the alert card draws it.
// A plain record: builders fill every field; ids are fresh for every alert and action built.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/color.h"
#include "platform/picture.h"
#include "platform/uuid.h"

namespace pelko {

struct NotchAlert {
    struct Action {
        Uuid id = Uuid::make();
        std::string title;
        bool prominent = false;  // drawn as the card's main button
        std::function<void()> run;

        // Equal when they look the same; what they run cannot be compared.
        bool sameLook(const Action& o) const { return title == o.title && prominent == o.prominent; }
    };

    Uuid id = Uuid::make();
    std::string symbol;  // a name of the platform's symbol set ("timer", "battery.0percent")
    Color tint;
    std::string title;
    std::string subtitle;
    std::vector<Action> actions;  // in the order the card shows them; may be empty
    bool ringing = false;         // a repeating sound; without dismissAfter it stays 120 s
    bool silent = false;          // no sound at all; ignored when ringing
    std::optional<double> dismissAfter;  // seconds; absent: stays until dismissed (ringing: 120 s)
    std::shared_ptr<const platform::Picture> image;
    std::optional<std::filesystem::path> imageURL;  // the file that image shows, handed over when dragged out
};

}  // namespace pelko
