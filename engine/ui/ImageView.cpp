/*
 * Keeps one Scale9Sprite child fitted to the widget's box. Loading a picture records its original
 * size, offers that size to the widget and then runs onSizeChanged, which centres the sprite and
 * stretches it or lays it out. The nine-slice switch ends in the same method.
 */
#include "engine/ui/ImageView.h"

#include "engine/2d/Scale9Sprite.h"

namespace eng::ui {

ImageView* ImageView::create() {
    return createRef<ImageView>();
}

ImageView* ImageView::create(const std::string& file, TextureResType type) {
    return createRef<ImageView>(file, type);
}

bool ImageView::init() {
    if (!Widget::init()) return false;
    _ignoreSize = true;
    _image = Scale9Sprite::create();
    _image->setScale9Enabled(false);
    _image->setVisible(false);
    _image->setCascadeColorEnabled(true);
    addProtectedChild(_image, kRendererZ);
    return true;
}

bool ImageView::init(const std::string& file, TextureResType type) {
    if (!init()) return false;
    loadTexture(file, type);
    return true;
}

void ImageView::loadTexture(const std::string& file, TextureResType type) {
    _file = file;
    // A sprite frame is asked for with a leading #, so "a.png" as PLIST becomes "#a.png". An empty
    // name counts as not loaded.
    _loaded = !file.empty() && _image->setTexture(type == TextureResType::PLIST ? "#" + file : file);
    _textureSize = _loaded ? _image->getOriginalSize() : Size();
    _image->setVisible(_loaded);
    setContentSizeFromRenderer(_textureSize);
    // Needed even when the widget keeps its size, since a picture of another size needs other
    // scales.
    onSizeChanged();
}

void ImageView::setScale9Enabled(bool on) {
    _scale9 = on;
    _image->setScale9Enabled(on);
    onSizeChanged();
}

void ImageView::setCapInsets(const Rect& insets) {
    _image->setCapInsets(insets);
}

const Rect& ImageView::getCapInsets() const {
    return _image->getCapInsets();
}

Node* ImageView::getVirtualRenderer() {
    return _image;
}

void ImageView::onSizeChanged() {
    if (!_image || !_loaded) return;
    const Size size = _contentSize;
    _image->setPosition(size.width / 2, size.height / 2);
    const Size orig = _image->getOriginalSize();
    if (_scale9 || _ignoreSize) {
        _image->setContentSize(_scale9 ? size : orig);
        // Clears the stretch left from an earlier fixed size.
        _image->setScale(1);
    } else {
        _image->setContentSize(orig);
        // A 100x100 picture in a 200x50 view gets scales 2 and 0.5; a zero side keeps 1 rather
        // than dividing by zero.
        _image->setScaleX(orig.width > 0 ? size.width / orig.width : 1);
        _image->setScaleY(orig.height > 0 ? size.height / orig.height : 1);
    }
}

} // namespace eng::ui
