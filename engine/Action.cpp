/*
 * Advances timed actions by passing the unused part of a step from one action to the next.
 * ActionManager::update() hands the frame's seconds to step(); a result of zero or more means
 * finished with that much time left, and the entry leaves the list, while a negative result keeps
 * it there. Sequence and RepeatForever read their inner actions' results the same way. start()
 * must come before step(), since it sets the target and clears the stopped flag.
 */
#include "engine/Action.h"

#include "engine/Node.h"

#include <algorithm>

namespace engine {

void Delay::start(Node* target)
{
    Action::start(target);
    clock_.restart();
}

double Delay::step(double seconds)
{
    return clock_.step(seconds);
}

double CallBack::step(double seconds)
{
    // Keep the function alive while it runs: it may stop this very action.
    RefPtr<Action> self(this);
    auto function = function_;
    if (function)
        function();
    return seconds;
}

void Sequence::start(Node* target)
{
    Action::start(target);
    onSecond_ = false;
    first_->start(target);
}

double Sequence::step(double seconds)
{
    if (!onSecond_) {
        double left = first_->step(seconds);
        // A call-back in the first part may have stopped this sequence; starting the second part
        // now would clear its stopped flag and run it.
        if (stopped_ || left < 0)
            return -1;
        onSecond_ = true;
        second_->start(target_);
        seconds = left;
    }
    double left = second_->step(seconds);
    return stopped_ ? -1 : left;
}

void Sequence::stop()
{
    Action::stop();
    first_->stop();
    second_->stop();
}

void RepeatForever::start(Node* target)
{
    Action::start(target);
    inner_->start(target);
}

double RepeatForever::step(double seconds)
{
    for (int repetition = 0; repetition < maxRepetitionsPerStep; ++repetition) {
        double left = inner_->step(seconds);
        if (stopped_ || left < 0)
            return -1;
        // Restarting comes before the time check, so the inner action is ready even when its next
        // run waits for the next step. With a 0.1 s delay and a 0.25 s step, 0.15 and then 0.05
        // are left; the third run takes the 0.05 and goes on.
        inner_->start(target_);
        if (!repeatsWithinStep(left, seconds))
            return -1;
        seconds = left;
    }
    return -1;
}

void RepeatForever::stop()
{
    Action::stop();
    inner_->stop();
}

void ActionManager::addAction(const RefPtr<Action>& action, Node* target)
{
    assert(target);
    action->start(target);
    entries_.push_back({ target, action });
    target->setHasActions(true);
}

void ActionManager::updateTargetFlag(Node* target)
{
    bool has = std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.target == target; });
    target->setHasActions(has);
}

void ActionManager::removeAllActionsFromTarget(Node* target)
{
    std::vector<RefPtr<Action>> removed;
    std::erase_if(entries_, [&](Entry& entry) {
        if (entry.target != target)
            return false;
        removed.push_back(std::move(entry.action));
        return true;
    });
    for (auto& action : removed)
        action->stop();
    target->setHasActions(false);
}

std::size_t ActionManager::actionCountForTarget(const Node* target) const
{
    return std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.target == target; });
}

void ActionManager::removeEntry(const Action* action)
{
    auto found
        = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.action.get() == action; });
    if (found == entries_.end())
        return;
    Node* target = found->target;
    entries_.erase(found);
    updateTargetFlag(target);
}

void ActionManager::update(double seconds)
{
    // Steps may add or remove actions, so the loop walks a copy, whose references also keep
    // removed actions alive until the loop ends.
    auto snapshot = entries_;
    for (auto& entry : snapshot) {
        // A stopped action's target may be gone already: look at it first.
        if (entry.action->isStopped() || !entry.target->isRunning())
            continue;
        // The target stays alive until its action's step is over, even if
        // the step removes it from the scene.
        RefPtr<Node> keepTarget(entry.target);
        double left = entry.action->step(seconds);
        if (left >= 0 && !entry.action->isStopped())
            removeEntry(entry.action.get());
    }
}

void ActionManager::clear()
{
    auto removed = std::move(entries_);
    entries_.clear();
    for (auto& entry : removed) {
        entry.action->stop();
        entry.target->setHasActions(false);
    }
}

} // namespace engine
