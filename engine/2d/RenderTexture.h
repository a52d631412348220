// An off-screen picture to draw nodes into (software renderer, works headless). Between begin() and
// end(), drawNode() draws a node with its own transform, the target's lower left corner being (0, 0)
// and one point one pixel. newImage() reads the result back with rows top first; getSprite() shows it.
#pragma once

#include <memory>
#include <string>

#include "engine/2d/Node.h"

namespace eng {

class Image;
class Sprite;
class Texture2D;

class RenderTexture : public Node {
public:
    static RenderTexture* create(int width, int height);
    ~RenderTexture() override;
    bool initWithSize(int width, int height);

    void begin();
    void beginWithClear(float r, float g, float b, float a);
    void end();
    // Fills the target with the colour (components 0..1); works inside or outside begin/end.
    void clear(float r, float g, float b, float a);
    void drawNode(Node* node);
    // The renderer to visit nodes with between begin and end (nullptr outside).
    Renderer* getRenderer() const;

    // The pixels as an autoreleased image, rows top first (flipImage=false gives bottom row first).
    Image* newImage(bool flipImage = true);
    bool saveToFile(const std::string& path);
    // A sprite child showing the target (updated at end()).
    Sprite* getSprite() const { return _sprite; }
    Texture2D* getTexture() const;
    int getPixelsWide() const { return _width; }
    int getPixelsHigh() const { return _height; }

    void visit(Renderer* renderer, const AffineTransform& parentTransform, bool parentDirty) override;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
    Sprite* _sprite = nullptr;
    int _width = 0, _height = 0;
    bool _begun = false;
};

} // namespace eng
