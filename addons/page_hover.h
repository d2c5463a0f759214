// Which tile or row of a page the pointer is over. Views are rebuilt on every change and keep
// nothing, so the pages' hover state lives here, and the notch redraws when it moves:
//
//   .onHover(PageHover::shared().tracker(key))   ...   PageHover::shared().isOver(key)
#pragma once

#include <functional>
#include <string>

#include "platform/published.h"

namespace pelko {

class PageHover : public ObservableObject {
public:
    static PageHover& shared();

    Published<std::string> hovered{this};

    bool isOver(const std::string& key) const { return !key.empty() && hovered.get() == key; }
    // Entering sets the key; leaving clears it only while it is still this one's, so moving
    // straight from one tile to the next keeps the newer.
    std::function<void(bool)> tracker(std::string key);
};

}  // namespace pelko
