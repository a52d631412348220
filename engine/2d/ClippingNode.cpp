/*
 * Clips a node's children by turning the stencil into polygons and drawing the children once
 * inside each. The stencil is held by its own reference outside the child list, so enter and exit
 * calls are passed on to it by hand. On each visit its polygons are computed afresh, so a moved or
 * hidden stencil takes effect at the next draw.
 */
#include "engine/2d/ClippingNode.h"

#include "engine/2d/DrawNode.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Log.h"
#include "engine/renderer/Renderer.h"

namespace eng {

ClippingNode* ClippingNode::create() {
    auto* c = new ClippingNode();
    c->autorelease();
    return c;
}

ClippingNode* ClippingNode::create(Node* stencil) {
    ClippingNode* c = create();
    c->setStencil(stencil);
    return c;
}

ClippingNode::~ClippingNode() {
    if (_stencil) _stencil->release();
}

void ClippingNode::setStencil(Node* stencil) {
    if (stencil == _stencil) return;
    // The new stencil is retained before the old one is released, in case the old one holds the
    // last other reference to it.
    if (stencil) stencil->retain();
    if (_stencil) {
        // While this node is running, the outgoing stencil gets its exit calls and the incoming
        // one its enter calls, as onEnter will not run again for the swap.
        if (_running) {
            _stencil->onExitTransitionDidStart();
            _stencil->onExit();
        }
        _stencil->release();
    }
    _stencil = stencil;
    if (_stencil && _running) {
        _stencil->onEnter();
        _stencil->onEnterTransitionDidFinish();
    }
}

void ClippingNode::setInverted(bool inverted) {
    // Shared by all clipping nodes, so the warning appears once per run and not once per node.
    static bool told = false;
    if (inverted && !told) {
        told = true;
        log(Warn, "ClippingNode", "inverted clipping is not supported; clipping inside the stencil");
    }
    _inverted = inverted;
}

void ClippingNode::onEnter() {
    Node::onEnter();
    if (_stencil) _stencil->onEnter();
}

void ClippingNode::onExit() {
    if (_stencil) _stencil->onExit();
    Node::onExit();
}

std::vector<std::vector<Vec2>> ClippingNode::stencilPolygons() const {
    std::vector<std::vector<Vec2>> out;
    if (!_stencil || !_stencil->isVisible()) return out;
    const AffineTransform& t = _stencil->getNodeToParentTransform();
    if (auto* d = dynamic_cast<DrawNode*>(_stencil)) {
        for (const auto& s : d->getShapes()) {
            // Only filled polygons count; line segments and borders are stored with this flag off
            // and do not widen the clip area.
            if (!s.stencil) continue;
            std::vector<Vec2> poly;
            for (const Vec2& p : s.points)
                poly.push_back(t.apply(p));
            out.push_back(std::move(poly));
        }
        return out;
    }
    Size cs = _stencil->getContentSize();
    Vec2 o;
    if (auto* sp = dynamic_cast<Sprite*>(_stencil)) {
        // A sprite clips to its texture rectangle, shifted by its offset. With offset (5, 5) and
        // size 20 by 10, the corners run from (5, 5) to (25, 15) before the transform.
        o = sp->getOffsetPosition();
        cs = sp->getTextureRect().size;
    }
    out.push_back({t.apply(o), t.apply(o + Vec2(cs.width, 0)), t.apply(o + Vec2(cs.width, cs.height)),
                   t.apply(o + Vec2(0, cs.height))});
    return out;
}

void ClippingNode::visit(Renderer* renderer, const AffineTransform& parentTransform, bool parentDirty) {
    if (!_visible) return;
    if (!renderer) return;
    AffineTransform world = parentTransform * getNodeToParentTransform();
    auto polys = stencilPolygons();
    // No stencil shows nothing, like an empty stencil buffer would.
    for (const auto& poly : polys) {
        // The polygon is in this node's space and needs the world transform, while Node::visit
        // takes the parent's. Each push needs its pop before the next polygon, or the clips would
        // pile up.
        renderer->pushClipPolygon(world, poly);
        Node::visit(renderer, parentTransform, parentDirty);
        renderer->popClip();
    }
}

} // namespace eng
