// Layouts of the caller's own (the platform's Layout protocol), such as a wrapping flow.
#pragma once

#include <functional>
#include <vector>

#include "platform/ui/view.h"

namespace pelko::ui {

// A layout of the caller's over its children (the platform's Layout protocol): it measures a
// child through its LayoutSubview and gives each child an origin in the bounds and a proposal.
struct LayoutSubview {
    std::function<Size(const ProposedSize&)> sizeThatFits;
};
struct SubviewPlacement {
    Point origin;
    ProposedSize proposal;
};
struct CustomLayout {
    std::function<Size(const ProposedSize&, const std::vector<LayoutSubview>&)> sizeThatFits;
    std::function<std::vector<SubviewPlacement>(const Rect& bounds, const ProposedSize&,
                                                const std::vector<LayoutSubview>&)>
        placeSubviews;
};
View LayoutView(CustomLayout layout, Views children);

}  // namespace pelko::ui
