// Timed actions on nodes: a delay, a call-back, a sequence of two and a
// repetition forever. Time is carried over exactly: an action that finishes
// inside a frame hands the rest of the frame to what follows it, so a
// repeated delay neither drifts with the frame rate nor loses intervals when
// a frame is longer than the delay.
#pragma once

#include "engine/DelayClock.h"
#include "engine/Ref.h"

#include <functional>
#include <vector>

namespace engine {

class Node;

class Action : public Ref {
public:
    // Called when the action is given to a node, and again by a repetition.
    virtual void start(Node* target)
    {
        target_ = target;
        stopped_ = false;
    }
    // Advances by `seconds`. Answers the part of `seconds` left over when the
    // action finished within this step, or a negative number while it goes on.
    virtual double step(double seconds) = 0;
    // Stops the action where it is; a stopped action is never stepped again.
    virtual void stop() { stopped_ = true; }
    bool isStopped() const { return stopped_; }
    Node* target() const { return target_; }

protected:
    Node* target_ = nullptr;
    bool stopped_ = false;
};

class Delay final : public Action {
public:
    static RefPtr<Delay> create(double seconds) { return adopt(new Delay(seconds)); }
    void start(Node* target) override;
    double step(double seconds) override;
    double duration() const { return clock_.duration(); }

private:
    explicit Delay(double seconds)
        : clock_(seconds)
    {
    }
    DelayClock clock_;
};

class CallBack final : public Action {
public:
    static RefPtr<CallBack> create(std::function<void()> function) { return adopt(new CallBack(std::move(function))); }
    double step(double seconds) override;

private:
    explicit CallBack(std::function<void()> function)
        : function_(std::move(function))
    {
    }
    std::function<void()> function_;
};

class Sequence final : public Action {
public:
    static RefPtr<Sequence> create(RefPtr<Action> first, RefPtr<Action> second)
    {
        return adopt(new Sequence(std::move(first), std::move(second)));
    }
    void start(Node* target) override;
    double step(double seconds) override;
    void stop() override;

private:
    Sequence(RefPtr<Action> first, RefPtr<Action> second)
        : first_(std::move(first))
        , second_(std::move(second))
    {
    }
    RefPtr<Action> first_;
    RefPtr<Action> second_;
    bool onSecond_ = false;
};

class RepeatForever final : public Action {
public:
    static RefPtr<RepeatForever> create(RefPtr<Action> inner) { return adopt(new RepeatForever(std::move(inner))); }
    void start(Node* target) override;
    double step(double seconds) override;
    void stop() override;

private:
    explicit RepeatForever(RefPtr<Action> inner)
        : inner_(std::move(inner))
    {
    }
    RefPtr<Action> inner_;
};

// The actions of every node, advanced once a frame by the director.
class ActionManager {
public:
    void addAction(const RefPtr<Action>& action, Node* target);
    void removeAllActionsFromTarget(Node* target);
    std::size_t actionCountForTarget(const Node* target) const;
    // No action anywhere: nothing will happen until some input arrives.
    bool isEmpty() const { return entries_.empty(); }
    // Steps every action of every running node, in the order they were
    // added. Actions added during the update start at the next one.
    void update(double seconds);
    void clear();

private:
    struct Entry {
        Node* target;
        RefPtr<Action> action;
    };
    void removeEntry(const Action* action);
    void updateTargetFlag(Node* target);

    std::vector<Entry> entries_;
};

} // namespace engine
