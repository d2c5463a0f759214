// The render tree: what one layout pass produced, node by node, with each node's identity
// (its place in the view tree plus explicit ids). The host keeps the tree of the previous
// frame and matches nodes by identity, so every animatable attribute has a target (from the
// new layout) and a presented value (what is drawn). A frame is drawn from presented values.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/shape.h"
#include "platform/ui/view.h"

typedef struct _cairo cairo_t;

namespace pelko::ui {

// The attributes an animation can move.
struct AnimatableValues {
    Rect frame;
    double opacity = 1;
    Point offset;
    Size scale{1, 1};
    double rotation = 0;             // degrees
    std::vector<double> shapeData;   // the shape's parameters (clip or drawn shape)
    bool operator==(const AnimatableValues&) const = default;
};

struct DrawContext {
    cairo_t* cr;
    double deviceScale;
};

struct RenderNode {
    std::string identity;
    AnimatableValues target, presented;
    bool isNew = true;  // no node of this identity in the previous frame

    // Effects on this node's subtree, applied in this order.
    UnitPoint anchor;                      // of scale and rotation
    std::optional<Shape> clip;             // its animatable data is `shapeData`
    struct Shadow {
        RGBA color;
        double radius;
        Point offset;
    };
    std::optional<Shadow> shadow;
    double blur = 0;
    BlendMode blend = BlendMode::normal;
    std::optional<double> saturation;
    bool compositing = false;
    std::unique_ptr<RenderNode> mask;

    // Leaf content, drawn from the presented values before the children.
    std::function<void(const DrawContext&, const RenderNode&)> content;
    std::vector<std::unique_ptr<RenderNode>> children;

    RenderNode& addChild(std::string identity, const Rect& frame);
    const RenderNode* find(const std::string& identity) const;
    size_t count() const;
};

// Carries presented values over from the previous frame's nodes of the same identity.
// Without an animation in effect a changed target is presented at once.
void reconcile(RenderNode& next, const RenderNode* previous);

void drawRenderTree(const DrawContext& dc, const RenderNode& node);

}  // namespace pelko::ui
