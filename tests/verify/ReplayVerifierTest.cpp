// Replays played again on the rules: a game as it was played verifies, and a
// replay changed in its start, its keys or its claim, or one that cannot be
// verified at all, is refused with its reason.
#include "verify/ReplayVerifier.h"

#include "rules/GameRules.h"
#include "rules/KeyCodes.h"
#include "rules/PlayRules.h"
#include "rules/RandomSource.h"
#include "support/RulesRecorder.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

// Goes into the recording and into the verifier's settings alike, so a game fails the version
// check just where a case changes it.
constexpr const char* thisVersion = "1.2.3";

replay::Replay recordOnRules(const RulesGamePlan& plan)
{
    return recordGameOnRules(plan, thisVersion);
}

// Only the version is given. The case that expects "more than the 864000" rests on the limit this
// leaves in longestGame: 4 * 60 * 60 * 60 steps, four hours at 60 a second.
verify::VerifierSettings settings()
{
    return verify::VerifierSettings { thisVersion };
}

} // namespace

TEST(ReplayVerifier, GamesAsTheyWerePlayedVerifyWithTheirScoreTypeLevelAndSteps)
{
    const RulesGamePlan plans[] = {
        {},
        { .level = 3, .generatorState = 7, .seekingFrames = 3000 },
        { .level = 5, .gameType = 2, .generatorState = 99 },
        { .gameType = 1, .generatorState = 5, .seekingFrames = 600 },
        { .focusLostAt = 400 },
    };
    for (const RulesGamePlan& plan : plans) {
        SCOPED_TRACE("level " + std::to_string(plan.level) + ", type " + std::to_string(plan.gameType));
        replay::Replay game = recordOnRules(plan);
        // A recording cut off at the limit holds no death, and the verifier would rightly refuse
        // it, so this stops first with the real cause.
        ASSERT_LT(game.finalStep, rulesGameFrameLimit) << "the test game never ended";
        ASSERT_GT(game.finalScore, 0) << "the test game ate nothing";

        // Handed over as bytes, so the game goes through encode and decode before it is played
        // again.
        verify::Verdict verdict = verify::verifyReplay(replay::encode(game), settings());

        ASSERT_TRUE(verdict.verified()) << verdict.reason;
        EXPECT_EQ(*verdict.game, (verify::VerifiedGame { game.finalScore, plan.gameType, plan.level, game.finalStep }));
    }
}

// Each case changes one recorded game and names the first check that must catch it.
// refuseOnItsFace goes before play, so a case meant for play has to pass every check made on the
// replay's face.
TEST(ReplayVerifier, AChangedReplayIsRefusedWithWhatDiffers)
{
    const replay::Replay played = recordOnRules({});
    // The unchanged game must verify, or the refusals below could come from the recording and not
    // from the change.
    ASSERT_TRUE(verify::verifyReplay(played, settings()).verified());
    struct Case {
        const char* name;
        std::function<void(replay::Replay&)> change;
        verify::Refusal refusal;
        // An empty part is found in every text. The changed start state uses that, since the new
        // game may part from the claim in its death, its score or a key that comes too late.
        const char* reasonPart;
    };
    const Case cases[] = {
        { "another start state", [](replay::Replay& game) { game.generatorState ^= 1; }, verify::Refusal::NotReproduced,
            "" },
        { "a higher score", [](replay::Replay& game) { game.finalScore += 1; }, verify::Refusal::NotReproduced,
            "the replay says" },
        { "a later death", [](replay::Replay& game) { game.finalStep += 1; }, verify::Refusal::NotReproduced,
            "the snake dies at step" },
        { "an earlier death", [](replay::Replay& game) { game.finalStep -= 1; }, verify::Refusal::NotReproduced,
            "still alive" },
        { "a key after the death",
            [](replay::Replay& game) {
                // The claimed step is already too late for a key: the fatal frame is the one of
                // the step before, and play() takes a step's inputs before it looks at the death.
                // With a death claimed at 500, the snake died in frame 499 and this key comes at
                // 500.
                game.inputs.push_back({ game.finalStep, replay::InputKind::Key, 2 });
            },
            verify::Refusal::NotReproduced, "after the snake died" },
        { "left by the soft key",
            [](replay::Replay& game) {
                // Placed first, it is the input play() waits for, so no other key is pressed
                // before step 10. There onKeyDown returns true and the replay is refused, whatever
                // follows in the list.
                game.inputs.insert(game.inputs.begin(), { 10, replay::InputKind::Key, KeyCodes::rightSoftKey });
            },
            verify::Refusal::NotReproduced, "left at step 10" },
        { "another game version", [](replay::Replay& game) { game.gameVersion = "1.2.4"; },
            verify::Refusal::OtherVersion,
            "recorded by version 1.2.4 of the game, and this server plays version 1.2.3" },
        { "a continued game",
            [](replay::Replay& game) {
                // The verifier asks whether the record is there and reads none of its values, so
                // any text will do.
                game.continued = replay::ContinuedRecord { "a", "b", "c", "d", "e" };
            },
            verify::Refusal::ContinuedGame, "cannot be verified" },
        { "a game left and saved", [](replay::Replay& game) { game.ending = replay::Ending::Left; },
            verify::Refusal::UnfinishedGame, "not final" },
        { "a score beyond the game's", [](replay::Replay& game) { game.finalScore = replay::highestScore + 1; },
            verify::Refusal::OutOfReach, "beyond what the game reaches (99999999)" },
        { "a score beyond a short game's",
            [](replay::Replay& game) {
                game.inputs.clear();
                game.finalStep = 60;
                // Below the highest score, so that check lets it pass, but beyond a game of one
                // second. At level 8, for instance, 60 steps give about 50 moves of at most 8 * 56
                // points, some 22,400.
                game.finalScore = 100'000;
            },
            verify::Refusal::OutOfReach, "cannot be reached in 60 steps with 0 keys" },
        { "a game longer than the verifier plays", [](replay::Replay& game) { game.finalStep = 4 * 60 * 60 * 60 + 1; },
            verify::Refusal::TooLong, "more than the 864000" },
        { "a death long after the last key",
            [](replay::Replay& game) {
                // One step past the latest death that is still played again, so the refusal comes
                // without play.
                game.finalStep = game.inputs.back().step + verify::longestRunWithoutInput(game.level) + 1;
            },
            verify::Refusal::NotReproduced, "still alive for good" },
        // Thirty bytes that would hold a verifier for the longest game it plays.
        { "no input and a death after four hours",
            [](replay::Replay& game) {
                game.inputs.clear();
                // Exactly the longest game allowed, since the limit refuses only what is greater.
                // With a score of 0 it passes the reach check as well, and the run without input
                // is what refuses it.
                game.finalStep = 4 * 60 * 60 * 60;
                game.finalScore = 0;
            },
            verify::Refusal::NotReproduced, "with no input after step 0 the snake dies by step" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        replay::Replay changed = played;
        c.change(changed);

        verify::Verdict verdict = verify::verifyReplay(changed, settings());

        EXPECT_FALSE(verdict.verified());
        EXPECT_EQ(verdict.refusal, c.refusal) << verdict.reason;
        // The refusal alone does not tell the cases of NotReproduced apart; the text shows which
        // check answered.
        EXPECT_NE(verdict.reason.find(c.reasonPart), std::string::npos) << verdict.reason;
        // rfind from position 0 can match at the very start only, so this tests for a prefix.
        EXPECT_EQ(verdict.reason.rfind("replay: ", 0), 0u) << verdict.reason;
    }
}

TEST(ReplayVerifier, AKeyMovedByOneStepIsRefusedWheneverTheGameDiffers)
{
    // A key moved within the wait for the body's clock gives the same game,
    // which still ends as it claims; every other move changes it. The rules'
    // own player says which is which.
    const replay::Replay played = recordOnRules({});
    // Counts the refusals, so the test cannot pass with every moved key giving the same game.
    int refused = 0;
    for (std::size_t moved = 0; moved < played.inputs.size(); ++moved) {
        replay::Replay changed = played;
        changed.inputs[moved].step += 1;
        // Inputs must stay in order of their steps. Steps 100 and 101 become 101 and 101, which is
        // kept, in list order; 100 and 100 would become 101 and 100, which is skipped.
        if (moved + 1 < played.inputs.size() && changed.inputs[moved].step > played.inputs[moved + 1].step)
            continue;
        std::vector<KeyInput> keys;
        // Step and code are handed on but not the kind, so the comparison holds for a recording
        // made of key presses alone.
        for (const replay::Input& input : changed.inputs)
            keys.push_back({ input.step, input.code });
        // A new generator for each moved key: playing draws from it, and a used one would place
        // the food differently.
        Lrand48 random(played.generatorState);
        auto outcome
            = playRules(GameStart { played.level, played.gameType, std::nullopt }, keys, played.finalStep, random);
        ASSERT_TRUE(outcome) << outcome.error();
        // The same three things play() compares: that the snake died, at which step and with which
        // score.
        bool sameGame = outcome->died && outcome->steps == played.finalStep && outcome->score == played.finalScore;

        verify::Verdict verdict = verify::verifyReplay(changed, settings());

        // Compared both ways, so an honest game refused fails the test as much as a changed one
        // accepted.
        EXPECT_EQ(verdict.verified(), sameGame) << "key " << moved << ": " << verdict.reason;
        refused += !verdict.verified();
    }
    EXPECT_GT(refused, 0);
}

TEST(ReplayVerifier, BytesThatAreNoReplayAreRefusedAsUnreadable)
{
    std::string bytes = replay::encode(recordOnRules({}));
    bytes[bytes.size() / 2] ^= 0x40;
    for (const std::string& unreadable : { std::string(), std::string("STRP"), bytes }) {
        verify::Verdict verdict = verify::verifyReplay(unreadable, settings());
        EXPECT_FALSE(verdict.verified());
        // A verified verdict carries Unreadable in this field too, so the check of verified()
        // above is needed beside it.
        EXPECT_EQ(verdict.refusal, verify::Refusal::Unreadable);
        // verifyReplay passes decode's error on as it is, without the prefix refuse() adds, so
        // decode has to write "replay: " itself.
        EXPECT_EQ(verdict.reason.rfind("replay: ", 0), 0u) << verdict.reason;
    }
}

TEST(ReplayVerifier, ReachableScoreGrowsWithTheGameAndIsNothingAtLevelZero)
{
    // Points are multiplied by the level, so at level 0 no number of steps or keys gives any.
    EXPECT_EQ(verify::reachableScore(0, 100'000, 500), 0);
    EXPECT_LT(verify::reachableScore(8, 60, 0), verify::reachableScore(8, 3600, 0));
    EXPECT_LT(verify::reachableScore(8, 3600, 0), verify::reachableScore(8, 3600, 100));
    // A minute at level 8: 60 / (0.03125 / 1.5) = 2,880 ticks, the interval
    // in single precision, and 56 points a move at most.
    EXPECT_GE(verify::reachableScore(8, 3600, 0), 2880 * 8 * 56);
    // reachableScore adds two ticks to those that fit, for the first one and for rounding: 2,882
    // moves at most here, just under this limit.
    EXPECT_LE(verify::reachableScore(8, 3600, 0), 2883 * 8 * 56);
}

TEST(ReplayVerifier, OnlyLevelsAndTypesTheMenusStartAreVerified)
{
    // The stored settings may hold anything, and the rules play it (the
    // slowest speed, up to 9 points a food, no maze), but no player starts
    // such a game from the menus: its score ranks with nobody's.
    struct Case {
        int level;
        int gameType;
        const char* reasonPart;
    };
    for (const Case& c : { Case { 9, 0, "level 9 is not one the game starts (1 to 8)" },
             Case { 0, 0, "level 0 is not one" }, Case { 1000, 0, "level 1000 is not one" },
             Case { INT_MAX, 0, "level 2147483647 is not one" }, Case { INT_MIN, 0, "is not one" },
             Case { 8, 6, "game type 6 is not one the game starts (0 to 5)" }, Case { 8, 7, "game type 7" },
             Case { 8, -1, "game type -1" }, Case { 8, INT_MAX, "game type 2147483647" } }) {
        SCOPED_TRACE(std::to_string(c.level) + ", " + std::to_string(c.gameType));
        replay::Replay game = recordOnRules({ .level = c.level, .gameType = c.gameType, .seekingFrames = 600 });
        // The ending is checked before the level and the type. A game left alive would be refused
        // as unfinished and hide the refusal this test is about.
        ASSERT_EQ(game.ending, replay::Ending::Died);

        verify::Verdict verdict = verify::verifyReplay(replay::encode(game), settings());

        EXPECT_FALSE(verdict.verified());
        EXPECT_EQ(verdict.refusal, verify::Refusal::NotStartable);
        EXPECT_NE(verdict.reason.find(c.reasonPart), std::string::npos) << verdict.reason;
    }
    // Both ends of both ranges, level 1 with type 0 and level 8 with type 5, and a pair from the
    // middle.
    for (auto [level, gameType] : { std::pair { 1, 0 }, std::pair { 8, 5 }, std::pair { 4, 3 } }) {
        replay::Replay game = recordOnRules({ .level = level, .gameType = gameType, .seekingFrames = 600 });
        EXPECT_TRUE(verify::verifyReplay(game, settings()).verified()) << level << ", " << gameType;
    }
}

TEST(ReplayVerifier, AGameIsKnownByWhatTheRulesDidNotByItsBytes)
{
    const replay::Replay played = recordOnRules({});
    verify::Verdict original = verify::verifyReplay(played, settings());
    ASSERT_TRUE(original.verified()) << original.reason;
    // A refused verdict has an empty trace, so an empty one here could make the comparisons below
    // meaningless.
    ASSERT_FALSE(original.trace.empty());
    for (const NoOpEdit& edit : noOpEdits) {
        SCOPED_TRACE(edit.name);
        replay::Replay edited = edit.edit(played);
        // The edit must really change the bytes, or an equal trace would prove nothing.
        ASSERT_NE(replay::encode(edited), replay::encode(played));

        verify::Verdict verdict = verify::verifyReplay(replay::encode(edited), settings());

        ASSERT_TRUE(verdict.verified()) << verdict.reason;
        EXPECT_EQ(verdict.trace, original.trace);
    }
    // Another game, or the same keys through a pause, is another trace.
    for (const RulesGamePlan& plan :
        { RulesGamePlan { .generatorState = 0x1234ABCD330F }, RulesGamePlan { .focusLostAt = 400 } }) {
        verify::Verdict other = verify::verifyReplay(recordOnRules(plan), settings());
        ASSERT_TRUE(other.verified()) << other.reason;
        EXPECT_NE(other.trace, original.trace);
    }
}

// The verifier refuses without play a death claimed longer after the last
// input than this bound: no honest game may end beyond it. Games of every
// speed and maze, left alone after a while of seeking food, die within it
// or not at all.
TEST(ReplayVerifier, ASnakeLeftAloneDiesWithinTheRunTheVerifierAllowsOrNever)
{
    int diedAlone = 0;
    for (int level : { 1, 4, 8 })
        for (int gameType = 0; gameType < 6; ++gameType)
            for (std::uint32_t seeking : { 200u, 1500u, 4000u }) {
                SCOPED_TRACE(std::to_string(level) + ", type " + std::to_string(gameType) + ", "
                    + std::to_string(seeking) + " frames");
                const std::uint32_t bound = verify::longestRunWithoutInput(level);
                // Types stay below the factor 7, so no two pairs of seeking time and type share a
                // start state: 200 frames and type 2 give the base plus 1402. The three levels do
                // share it.
                Lrand48 random(0x5EED0000 + static_cast<std::uint64_t>(seeking * 7 + gameType));
                GameRules rules(random);
                rules.startGame(GameStart { level, gameType, std::nullopt });
                std::uint32_t lastInput = 0;
                std::optional<int> lastKey;
                std::uint32_t step = 0;
                for (; step < seeking && !rules.gameOver; ++step) {
                    std::optional<int> key = seekFood(rules, true);
                    // A key is pressed when the wanted key changes, not on every frame it stays
                    // wanted. A frame that wants none clears lastKey, so the same key can be
                    // pressed again later.
                    if (key && key != lastKey) {
                        (void)rules.onKeyDown(*key);
                        lastInput = step;
                    }
                    lastKey = key;
                    rules.advance(1.0 / 60);
                }
                // A snake that died while it was still steered says nothing about one left alone.
                if (rules.gameOver)
                    continue;
                // Three times the bound: a snake alive then lives for good.
                for (; step <= lastInput + 3 * bound && !rules.gameOver; ++step)
                    rules.advance(1.0 / 60);
                if (!rules.gameOver)
                    continue;
                ++diedAlone;
                // The loop counts on once after the fatal frame, so the death was in frame step -
                // 1. With the last input at 100 and the fatal frame 150, step ends at 151 and the
                // run is 50.
                EXPECT_LE(step - 1 - lastInput, bound);
            }
    // There are 3 * 6 * 3 = 54 games. Those that die while steered or live on check no bound, so
    // enough of the others must remain.
    EXPECT_GT(diedAlone, 10) << "too few games died on their own to say anything";
    // At the slowest speed the bound stays within minutes.
    EXPECT_LT(verify::longestRunWithoutInput(INT_MAX), 60u * 60 * 15);
}
