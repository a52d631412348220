/*
 * Keeps an ordered vector of item widgets beside the children of the scroll view's inner container
 * and places them in a row or column. The vector holds its own reference to each item, so whatever
 * takes an item out must release it as well. Items can leave the container without the list being
 * told, so lookups and layout first drop those whose parent has changed. Changes to items, margin,
 * gravity, direction or size end in doLayout, which sizes the container and then positions the
 * items.
 */
#include "engine/ui/ListView.h"

#include <algorithm>

namespace eng::ui {

ListView* ListView::create() {
    return createRef<ListView>();
}

bool ListView::init() {
    if (!ScrollView::init()) return false;
    // Written straight to the field, so no layout or clamping runs for the still empty list.
    _direction = Direction::VERTICAL;
    return true;
}

ListView::~ListView() {
    for (Widget* w : _items)
        w->release();
}

void ListView::setDirection(Direction direction) {
    // A list runs one way only.
    if (direction == Direction::BOTH || direction == Direction::NONE) direction = Direction::VERTICAL;
    ScrollView::setDirection(direction);
    // The default gravity follows the direction until setGravity is called; after that a change of
    // direction leaves it alone.
    if (!_gravitySet)
        _gravity = direction == Direction::HORIZONTAL ? Gravity::CENTER_VERTICAL : Gravity::CENTER_HORIZONTAL;
    doLayout();
}

void ListView::pushBackCustomItem(Widget* item) {
    insertCustomItem(item, static_cast<ssize_t>(_items.size()));
}

void ListView::insertCustomItem(Widget* item, ssize_t index) {
    if (!item || item->getParent()) return;
    // An index out of range is pulled in: -5 inserts at the front, 99 in a list of three appends.
    index = std::clamp<ssize_t>(index, 0, static_cast<ssize_t>(_items.size()));
    // This reference belongs to _items and is separate from the one the container takes in
    // addChild.
    item->retain();
    _items.insert(_items.begin() + index, item);
    _inner->addChild(item);
    doLayout();
}

void ListView::forget(Widget* item) {
    auto it = std::find(_items.begin(), _items.end(), item);
    if (it == _items.end()) return;
    _items.erase(it);
    item->release();
}

void ListView::removeItem(ssize_t index) {
    Widget* item = getItem(index);
    if (!item) return;
    // Keeps the item alive until the end of the call, after both the list and the container have
    // let go.
    RefPtr<Widget> hold(item);
    forget(item);
    _inner->removeChild(item, true);
    doLayout();
}

void ListView::removeLastItem() {
    removeItem(static_cast<ssize_t>(_items.size()) - 1);
}

void ListView::removeAllItems() {
    std::vector<Widget*> items;
    // The member vector is emptied first, so code that runs during the removals sees an empty
    // list.
    items.swap(_items);
    for (Widget* w : items) {
        _inner->removeChild(w, true);
        w->release();
    }
    doLayout();
}

void ListView::pruneDetached() const {
    // Releasing inside the test is sound because the list's reference keeps a detached item valid
    // up to this point.
    std::erase_if(_items, [this](Widget* w) {
        if (w->getParent() == _inner) return false;
        w->release();
        return true;
    });
}

const std::vector<Widget*>& ListView::getItems() const {
    pruneDetached();
    return _items;
}

Widget* ListView::getItem(ssize_t index) const {
    pruneDetached();
    if (index < 0 || index >= static_cast<ssize_t>(_items.size())) return nullptr;
    return _items[static_cast<size_t>(index)];
}

ssize_t ListView::getIndex(Widget* item) const {
    pruneDetached();
    auto it = std::find(_items.begin(), _items.end(), item);
    return it == _items.end() ? -1 : static_cast<ssize_t>(it - _items.begin());
}

void ListView::removeChild(Node* child, bool cleanup) {
    // Items removed through the general child interface must leave _items too; other children go
    // straight to the base.
    if (auto* w = dynamic_cast<Widget*>(child); w && getIndex(w) >= 0) {
        RefPtr<Widget> hold(w);
        forget(w);
        ScrollView::removeChild(child, cleanup);
        doLayout();
        return;
    }
    ScrollView::removeChild(child, cleanup);
}

void ListView::removeAllChildrenWithCleanup(bool cleanup) {
    // The container lets go first while the list's references still hold the items; they are
    // released afterwards.
    ScrollView::removeAllChildrenWithCleanup(cleanup);
    for (Widget* w : _items)
        w->release();
    _items.clear();
    doLayout();
}

void ListView::setItemsMargin(float margin) {
    _margin = margin;
    doLayout();
}

void ListView::setGravity(Gravity gravity) {
    _gravity = gravity;
    _gravitySet = true;
    doLayout();
}

void ListView::onSizeChanged() {
    ScrollView::onSizeChanged();
    doLayout();
}

void ListView::doLayout() {
    // A size change can arrive before init has made the container.
    if (!_inner) return;
    pruneDetached();
    const bool vertical = _direction != Direction::HORIZONTAL;
    // Extent along the list.
    float total = 0;
    for (size_t i = 0; i < _items.size(); ++i) {
        const Rect box = _items[i]->getBoundingBox();
        total += vertical ? box.size.height : box.size.width;
        // The margin goes between neighbours, not at the ends: three items of 50 with margin 10
        // give 170.
        if (i > 0) total += _margin;
    }
    if (vertical)
        setInnerContainerSize(Size(_contentSize.width, total));
    else
        setInnerContainerSize(Size(total, _contentSize.height));
    // Read back because setInnerContainerSize raises the size to at least the view's. A column of
    // 170 in a view of 300 starts from 300, not 170.
    const Size inner = _inner->getContentSize();
    // Vertical lists fill from the top of the container, horizontal ones from the left.
    float cursor = vertical ? inner.height : 0;
    for (Widget* item : _items) {
        const Rect box = item->getBoundingBox();
        // Offset from the item's position to the lower left corner of its box.
        const Vec2 toCorner = box.origin - item->getPosition();
        Vec2 corner;
        if (vertical) {
            // With height 300, items of 50 and margin 10, the lower edges land at 250 and then
            // 190.
            cursor -= box.size.height;
            corner.y = cursor;
            cursor -= _margin;
            switch (_gravity) {
            case Gravity::LEFT:
                corner.x = 0;
                break;
            case Gravity::RIGHT:
                corner.x = inner.width - box.size.width;
                break;
            // A gravity meant for the other direction, such as TOP in a vertical list, also
            // centres.
            default:
                corner.x = (inner.width - box.size.width) / 2;
                break;
            }
        } else {
            corner.x = cursor;
            cursor += box.size.width + _margin;
            switch (_gravity) {
            case Gravity::TOP:
                corner.y = inner.height - box.size.height;
                break;
            case Gravity::BOTTOM:
                corner.y = 0;
                break;
            default:
                corner.y = (inner.height - box.size.height) / 2;
                break;
            }
        }
        // Turns the wanted box corner back into a position, whatever the anchor. A 100x50 item
        // anchored at its middle has toCorner (-50, -25), so it is placed 50 right and 25 above
        // the corner.
        item->setPosition(corner - toCorner);
    }
}

} // namespace eng::ui
