// Shows part of a sprite by a percentage: a bar that grows from its midpoint along the change rate
// (midpoint (0, 0.5) with rate (1, 0) fills from the left), or a radial sweep clockwise from twelve
// o'clock around the midpoint.
#pragma once

#include "engine/2d/Node.h"
#include "engine/renderer/Renderer.h"

namespace eng {

class Sprite;

class ProgressTimer : public Node {
public:
    enum class Type { RADIAL, BAR };

    static ProgressTimer* create(Sprite* sprite);
    ~ProgressTimer() override;
    bool initWithSprite(Sprite* sprite);

    void setType(Type t) { _type = t; }
    Type getType() const { return _type; }
    // 0..100 (clamped).
    void setPercentage(float percentage);
    float getPercentage() const { return _percentage; }
    void setMidpoint(const Vec2& m);
    const Vec2& getMidpoint() const { return _midpoint; }
    void setBarChangeRate(const Vec2& r);
    const Vec2& getBarChangeRate() const { return _barChangeRate; }
    void setReverseDirection(bool r) { _reverse = r; }
    bool isReverseDirection() const { return _reverse; }
    void setSprite(Sprite* sprite);
    Sprite* getSprite() const { return _sprite; }

    // The part shown, as a polygon in the sprite's content space (empty at 0 %).
    std::vector<Vec2> visiblePolygon() const;

    void draw(Renderer* renderer, const AffineTransform& transform) override;

private:
    Sprite* _sprite = nullptr;
    Type _type = Type::RADIAL;
    float _percentage = 0;
    Vec2 _midpoint{0.5f, 0.5f};
    Vec2 _barChangeRate{1, 1};
    bool _reverse = false;
    // Kept between frames so that drawing does not allocate them.
    std::vector<Vertex> _vertices;
    std::vector<uint16_t> _indices;
};

} // namespace eng
