// A scroll view that lines its items up: top to bottom (vertical, the default) or left to right
// (horizontal), with a margin between neighbours. The inner container grows to hold them all. Items
// are centred across the list unless a gravity says otherwise. Layout happens at once whenever the
// items change; call doLayout() after resizing an item that is already in the list.
#pragma once

#include <sys/types.h>

#include <vector>

#include "engine/ui/ScrollView.h"

namespace eng::ui {

class ListView : public ScrollView {
public:
    enum class Gravity { LEFT, RIGHT, CENTER_HORIZONTAL, TOP, BOTTOM, CENTER_VERTICAL };

    static ListView* create();
    bool init() override;
    ~ListView() override;

    void setDirection(Direction direction) override;

    void pushBackCustomItem(Widget* item);
    void insertCustomItem(Widget* item, ssize_t index);
    void removeItem(ssize_t index);
    void removeLastItem();
    void removeAllItems();
    Widget* getItem(ssize_t index) const;
    // Items that left the list on their own (removeFromParent) are dropped first.
    const std::vector<Widget*>& getItems() const;
    // -1 when the widget is not an item.
    ssize_t getIndex(Widget* item) const;

    void setItemsMargin(float margin);
    float getItemsMargin() const { return _margin; }
    // Across the list: LEFT / RIGHT / CENTER_HORIZONTAL for vertical lists, TOP / BOTTOM /
    // CENTER_VERTICAL for horizontal ones.
    void setGravity(Gravity gravity);
    Gravity getGravity() const { return _gravity; }

    // Places the items again (sizes may have changed).
    void doLayout();
    void refreshView() { doLayout(); }

    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

protected:
    void onSizeChanged() override;
    void forget(Widget* item);
    void pruneDetached() const;

    mutable std::vector<Widget*> _items; // each retained
    float _margin = 0;
    Gravity _gravity = Gravity::CENTER_HORIZONTAL;
    bool _gravitySet = false;
};

} // namespace eng::ui
