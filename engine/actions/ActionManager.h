// Runs the actions of every node once per frame. Safe against actions that stop other actions, stop
// themselves or remove (and free) their own node while they run.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

namespace eng {

class Action;
class Node;

class ActionManager {
public:
    ActionManager();
    ~ActionManager();

    void addAction(Action* action, Node* target, bool paused);
    void removeAllActionsFromTarget(const Node* target);
    void removeAction(Action* action);
    void removeActionByTag(int tag, const Node* target);
    Action* getActionByTag(int tag, const Node* target) const;
    size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    void pauseTarget(const Node* target);
    void resumeTarget(const Node* target);
    void removeAllActions();

    void update(float dt);

private:
    struct Element {
        Node* target;
        std::vector<Action*> actions; // null slots are removed actions, compacted after the pass
        bool paused;
        bool dead;
    };
    void dropSlot(Element* e, size_t i);
    void compact();

    std::unordered_map<const Node*, Element*> _targets;
    std::vector<Element*> _order;
    std::vector<Action*> _graveyard;
    bool _updating = false;
    bool _dirty = false;
};

} // namespace eng
