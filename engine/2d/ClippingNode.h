// Shows its children only inside the stencil: the filled polygons of a DrawNode stencil (the usual
// circular avatar mask), or the rectangle of any other stencil node. The stencil is placed like a
// child (its transform is relative to the clipping node) but is not drawn.
#pragma once

#include <vector>

#include "engine/2d/Node.h"

namespace eng {

class ClippingNode : public Node {
public:
    static ClippingNode* create();
    static ClippingNode* create(Node* stencil);
    ~ClippingNode() override;

    void setStencil(Node* stencil);
    Node* getStencil() const { return _stencil; }
    // Kept for callers that set it; picture stencils clip to their rectangle whatever the threshold.
    void setAlphaThreshold(float t) { _alphaThreshold = t; }
    float getAlphaThreshold() const { return _alphaThreshold; }
    // Inverted clipping (draw outside the stencil) is not supported: it logs once and clips normally.
    void setInverted(bool inverted);
    bool isInverted() const { return _inverted; }

    void onEnter() override;
    void onExit() override;
    void visit(Renderer* renderer, const AffineTransform& parentTransform, bool parentDirty) override;

    // The clip polygons in this node's space.
    std::vector<std::vector<Vec2>> stencilPolygons() const;

private:
    Node* _stencil = nullptr;
    float _alphaThreshold = 1;
    bool _inverted = false;
};

} // namespace eng
