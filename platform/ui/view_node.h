// Inside the view kit: the node interface that views are made of, and the layout pass.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "platform/ui/render_tree.h"
#include "platform/ui/view.h"

namespace pelko::ui {

using Env = std::shared_ptr<const EnvironmentValues>;

// A guide key of either axis.
struct GuideKey {
    bool horizontal;
    int id;
    static GuideKey of(HorizontalAlignment a) { return {true, a.id}; }
    static GuideKey of(VerticalAlignment a) { return {false, a.id}; }
};

double defaultGuide(GuideKey key, Size size);

class LayoutPass;

class ViewNode {
public:
    virtual ~ViewNode() = default;
    virtual Size sizeThatFits(const ProposedSize& p, const Env& env, LayoutPass& pass) const = 0;
    // Adds render nodes for this view, laid out in bounds (which is the size it chose for p).
    virtual void place(const Rect& bounds, const ProposedSize& p, const Env& env, LayoutPass& pass, RenderNode& parent,
                       const std::string& identity) const = 0;
    // A guide that differs from the default for this size (text baselines, stacks, explicit guides).
    virtual std::optional<double> explicitGuide(GuideKey, Size, const ProposedSize&, const Env&, LayoutPass&) const {
        return std::nullopt;
    }
    virtual bool isSpacer() const { return false; }
    virtual bool isDivider() const { return false; }
    virtual std::optional<double> spacerMinLength() const { return std::nullopt; }
    virtual double priority() const { return 0; }
};

// One layout pass: measured sizes and derived environments are cached for its length.
class LayoutPass {
public:
    Size measure(const ViewNode& node, const ProposedSize& p, const Env& env);
    double guide(const ViewNode& node, GuideKey key, Size size, const ProposedSize& p, const Env& env);
    Env derived(const void* owner, const Env& parent, const std::function<void(EnvironmentValues&)>& change);
    // A view built from the environment or a size, kept for the pass so measure and place agree.
    const View& built(const void* owner, const Env& env, const Size* size, const std::function<View()>& make);
    int measureCalls = 0;  // sizes actually computed (cache misses)

private:
    using Key = std::tuple<const void*, const void*, long, long>;
    std::map<Key, Size> sizes_;
    std::map<std::pair<const void*, const void*>, Env> envs_;
    std::map<Key, View> built_;
    using GuideCacheKey = std::tuple<const void*, const void*, long, long, int, long, long>;
    std::map<GuideCacheKey, double> guides_;
};

// Lays a view out in a rectangle and returns its render tree.
std::unique_ptr<RenderNode> layoutView(const View& view, Size size, const Env& env, LayoutPass& pass);

}  // namespace pelko::ui
