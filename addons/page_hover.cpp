/*
 * The trackers of one PageHover all write to its single key and hold a raw pointer to it, so it
 * must outlive them.
 */
#include "addons/page_hover.h"

namespace pelko {

PageHover& PageHover::shared() {
    static PageHover hover;
    return hover;
}

std::function<void(bool)> PageHover::tracker(std::string key) {
    return [this, key = std::move(key)](bool inside) {
        if (inside) {
            if (hovered.get() != key) hovered = key;
        } else if (hovered.get() == key) {
            hovered = std::string();
        }
    };
}

}  // namespace pelko
