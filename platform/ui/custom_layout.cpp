/*
 * Runs a caller's two layout functions as a node of the view tree: each pass hands them fresh
 * measuring handles over the children, and the placements that come back become the children's
 * frames.
 */
#include "platform/ui/custom_layout.h"

#include "platform/ui/view_node.h"

namespace pelko::ui {

namespace {

class CustomLayoutNode : public ViewNode {
public:
    CustomLayoutNode(CustomLayout layout, Views children)
        : layout_(std::move(layout)), children_(std::move(children)) {}
    std::vector<LayoutSubview> subviews(const Env& env, LayoutPass& pass) const {
        std::vector<LayoutSubview> out;
        for (const auto& child : children_) {
            const ViewNode* node = child.node().get();
            // The handle holds a bare node pointer and a reference to the pass, so it must not
            // outlive the layout call; the environment is copied.
            out.push_back({[node, env, &pass](const ProposedSize& p) { return pass.measure(*node, p, env); }});
        }
        return out;
    }
    Size sizeThatFits(const ProposedSize& p, const Env& env, LayoutPass& pass) const override {
        return layout_.sizeThatFits ? layout_.sizeThatFits(p, subviews(env, pass)) : Size{};
    }
    void place(const Rect& bounds, const ProposedSize& p, const Env& env, LayoutPass& pass, RenderNode& parent,
               const std::string& identity) const override {
        if (!layout_.placeSubviews) return;
        auto placements = layout_.placeSubviews(bounds, p, subviews(env, pass));
        // Placements pair with children by index: of three children given two placements the third
        // is not placed, and surplus placements are ignored.
        for (size_t i = 0; i < placements.size() && i < children_.size(); ++i) {
            // A placement carries no size, so the child is measured under the proposal it was
            // given.
            Size size = pass.measure(*children_[i].node(), placements[i].proposal, env);
            children_[i].node()->place({placements[i].origin.x, placements[i].origin.y, size.width, size.height},
                                       placements[i].proposal, env, pass, parent, identity + "/" + std::to_string(i));
        }
    }

private:
    CustomLayout layout_;
    Views children_;
};

}  // namespace

View LayoutView(CustomLayout layout, Views children) {
    return View(std::make_shared<CustomLayoutNode>(std::move(layout), std::move(children)));
}

}  // namespace pelko::ui
