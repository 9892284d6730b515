// Playing a game from its start and its keys on the rules alone.
#include "rules/PlayRules.h"

#include <cstddef>
#include <string>

engine::Result<PlayOutcome> playRules(const GameStart& start, std::span<const KeyInput> keys, std::uint64_t stepLimit,
    RandomSource& random, const PlayObserver& observe)
{
    // The whole list is checked before a frame runs, because the loop below matches a key only
    // when its step equals the current one: a key whose step had passed would never match and
    // would hold back the keys after it. Equal steps are accepted and keep their list order.
    for (std::size_t i = 1; i < keys.size(); ++i)
        if (keys[i].step < keys[i - 1].step)
            return engine::makeError("play: key " + std::to_string(i + 1) + " arrives at step "
                + std::to_string(keys[i].step) + ", before the key before it (step " + std::to_string(keys[i - 1].step)
                + ")");
    GameRules rules(random);
    rules.startGame(start);
    PlayOutcome outcome;
    std::size_t next = 0;
    for (std::uint64_t step = 0;; ++step) {
        for (; next < keys.size() && keys[next].step == step && !rules.gameOver; ++next) {
            if (rules.onKeyDown(keys[next].code)) {
                outcome.ended = true;
                break;
            }
        }
        outcome.died = rules.gameOver;
        // Tested between the keys and the frame, so a stepLimit of 0 still hands over the keys of
        // step 0 but runs no frame. A death in the last frame counts too: with a limit of 10, the
        // frame run at step 9 is judged when the loop comes round with step 10.
        if (outcome.ended || outcome.died || step == stepLimit) {
            outcome.ended = outcome.ended || outcome.died;
            outcome.score = rules.score;
            outcome.steps = step;
            return outcome;
        }
        rules.advance(fixedStep);
        if (observe)
            observe(step + 1, rules);
    }
}
