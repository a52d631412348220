/*
 * Keeps one Element per target with the list of its actions and steps them in update. Elements are
 * found by node through _targets and run in the order of _order, which also owns the dead ones
 * until they are deleted. While a pass is running, removal just clears slots, marks elements dead
 * and parks the actions in _graveyard. compact then erases the slots, deletes the elements and
 * releases the actions, so the indices and pointers used by the pass stay valid.
 */
#include "engine/actions/ActionManager.h"

#include <algorithm>

#include "engine/2d/Node.h"
#include "engine/actions/Action.h"

namespace eng {

ActionManager::ActionManager() = default;
ActionManager::~ActionManager() {
    removeAllActions();
}

// `paused` counts only when the target has no element yet; an existing element keeps its state.
// The action is retained here and started at once, even on a paused target.
void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) return;
    auto it = _targets.find(target);
    Element* e;
    if (it == _targets.end()) {
        e = new Element{target, {}, paused, false};
        _targets.emplace(target, e);
        _order.push_back(e);
    } else {
        e = it->second;
    }
    action->retain();
    e->actions.push_back(action);
    action->startWithTarget(target);
}

void ActionManager::dropSlot(Element* e, size_t i) {
    Action* a = e->actions[i];
    if (!a) return;
    e->actions[i] = nullptr;
    _dirty = true;
    // Stopping clears the action's target, so a composite that is mid-step notices and stops too.
    if (a->getTarget()) a->stop();
    // The action may be the one whose step is on the call stack, so its release waits for compact.
    if (_updating) {
        _graveyard.push_back(a);
    } else {
        a->release();
    }
}

void ActionManager::removeAllActionsFromTarget(const Node* target) {
    auto it = _targets.find(target);
    if (it == _targets.end()) return;
    Element* e = it->second;
    for (size_t i = 0; i < e->actions.size(); ++i)
        dropSlot(e, i);
    // Forget the target at once: its address may be reused by a new node before the pass ends.
    e->dead = true;
    _targets.erase(it);
    _dirty = true;
    if (!_updating) compact();
}

void ActionManager::removeAction(Action* action) {
    if (!action) return;
    // Looks up by the original target, because stop() clears the current one.
    auto it = _targets.find(action->getOriginalTarget());
    if (it == _targets.end()) return;
    Element* e = it->second;
    for (size_t i = 0; i < e->actions.size(); ++i)
        if (e->actions[i] == action) {
            dropSlot(e, i);
            break;
        }
    if (!_updating) compact();
}

void ActionManager::removeActionByTag(int tag, const Node* target) {
    auto it = _targets.find(target);
    if (it == _targets.end()) return;
    Element* e = it->second;
    for (size_t i = 0; i < e->actions.size(); ++i)
        if (e->actions[i] && e->actions[i]->getTag() == tag) {
            dropSlot(e, i);
            break;
        }
    if (!_updating) compact();
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    auto it = _targets.find(target);
    if (it == _targets.end()) return nullptr;
    for (Action* a : it->second->actions)
        if (a && a->getTag() == tag) return a;
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    auto it = _targets.find(target);
    if (it == _targets.end()) return 0;
    return static_cast<size_t>(std::count_if(it->second->actions.begin(), it->second->actions.end(),
                                             [](Action* a) { return a != nullptr; }));
}

void ActionManager::pauseTarget(const Node* target) {
    auto it = _targets.find(target);
    if (it != _targets.end()) it->second->paused = true;
}

void ActionManager::resumeTarget(const Node* target) {
    auto it = _targets.find(target);
    if (it != _targets.end()) it->second->paused = false;
}

void ActionManager::removeAllActions() {
    // The keys are copied first, since each removal erases from _targets and would invalidate an
    // iterator over it.
    std::vector<const Node*> targets;
    targets.reserve(_targets.size());
    for (auto& kv : _targets)
        targets.push_back(kv.first);
    for (const Node* t : targets)
        removeAllActionsFromTarget(t);
}

void ActionManager::compact() {
    if (!_dirty) return;
    _dirty = false;
    for (Element* e : _order)
        std::erase(e->actions, nullptr);
    std::erase_if(_order, [this](Element* e) {
        if (e->dead || e->actions.empty()) {
            // A dead element has already left _targets. Erasing by its address again could remove
            // the entry of a new node created at the same place.
            if (!e->dead) _targets.erase(e->target);
            delete e;
            return true;
        }
        return false;
    });
    for (Action* a : _graveyard)
        a->release();
    _graveyard.clear();
}

void ActionManager::update(float dt) {
    _updating = true;
    // Targets added during the pass are appended behind this count and wait for the next frame.
    // Indices are used because such an append may move the vector's storage.
    const size_t count = _order.size();
    for (size_t ei = 0; ei < count; ++ei) {
        Element* e = _order[ei];
        if (e->dead || e->paused) continue;
        // Actions added to this target during the pass start next frame.
        const size_t n = e->actions.size();
        for (size_t i = 0; i < n && !e->dead; ++i) {
            Action* a = e->actions[i];
            if (!a) continue;
            a->step(dt);
            // The step may have removed this action, or every action of the target.
            if (!e->dead && e->actions[i] == a && a->isDone()) dropSlot(e, i);
        }
    }
    _updating = false;
    compact();
}

} // namespace eng
