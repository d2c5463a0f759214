// The pages of the open notch by raw name. The notch view model refers to this type as its
// `Page`; the settings store keeps the page order and the hidden pages by these names.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "addons/add_on.h"

namespace pelko {

struct NotchPage {
    enum Value {
        media,
        clock,
        mirror,
        tray,
        clipboard,
        calendar,
        weather,
        notes,
        stats,
        focus,
        whereWasI,
        moments,
        codex,
        reminders,
        batteries,
        teleprompter,
        launcher,
        calculator,
        breathe,
        warm,
        drives,
        gallery,
    };
    constexpr NotchPage(Value v) : value(v) {}
    constexpr operator Value() const { return value; }

    std::string_view rawName() const;
    // The add-on whose page this is; none for media, clock, mirror and gallery.
    std::optional<AddOn> addOn() const;
    // The page takes typed text (the panel then accepts keyboard focus).
    bool types() const;
    // The page scrolls its own content.
    bool scrolls() const;

    static const std::vector<NotchPage>& allCases();
    // media, clock, then the page of every add-on that has one, in add-on order (never mirror or gallery).
    static const std::vector<NotchPage>& defaultOrder();
    // The saved order followed by the default order, without mirror and gallery, each page once.
    static std::vector<NotchPage> completeOrder(const std::vector<NotchPage>& saved);

    Value value;
};

std::optional<NotchPage> parseNotchPage(std::string_view raw);

}  // namespace pelko
