// The engine action that steps the game's rules once a frame, for as long as
// the rules have a timer running; then it ends, so that a still game leaves
// the engine nothing to do.
#pragma once

#include "engine/Action.h"
#include "engine/Ref.h"
#include "rules/GameRules.h"

class RulesStep final : public engine::Action {
public:
    static engine::RefPtr<RulesStep> create(GameRules& rules) { return engine::adopt(new RulesStep(rules)); }

    double step(double seconds) override
    {
        rules_.advance(seconds);
        return rules_.hasTimers() ? -1 : 0;
    }

private:
    explicit RulesStep(GameRules& rules)
        : rules_(rules)
    {
    }
    // The game screen's rules, which outlive the node that runs this action.
    GameRules& rules_;
};
