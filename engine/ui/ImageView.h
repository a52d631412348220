// A picture as a widget: a file or a sprite frame, optionally nine-slice. Its size follows the
// picture until a size is set; then the picture is stretched (or laid out as nine slices) to it.
// Touches are off unless switched on.
#pragma once

#include <string>

#include "engine/ui/Widget.h"

namespace eng {
class Scale9Sprite;
} // namespace eng

namespace eng::ui {

class ImageView : public Widget {
public:
    static ImageView* create();
    static ImageView* create(const std::string& file, TextureResType type = TextureResType::LOCAL);
    bool init() override;
    bool init(const std::string& file, TextureResType type = TextureResType::LOCAL);

    // A missing picture logs and leaves the view empty.
    void loadTexture(const std::string& file, TextureResType type = TextureResType::LOCAL);
    bool isTextureLoaded() const { return _loaded; }
    const std::string& getTextureFile() const { return _file; }

    void setScale9Enabled(bool on);
    bool isScale9Enabled() const { return _scale9; }
    void setCapInsets(const Rect& insets);
    const Rect& getCapInsets() const;

    Size getVirtualRendererSize() const override { return _textureSize; }
    Node* getVirtualRenderer() override;

protected:
    void onSizeChanged() override;

    Scale9Sprite* _image = nullptr;
    bool _loaded = false;
    bool _scale9 = false;
    Size _textureSize;
    std::string _file;
};

} // namespace eng::ui
