// The replay's binary form: what encode writes decode reads back unchanged,
// and anything else is refused with its reason, never read past its end.
#include "replay/Replay.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace {

replay::Replay sampleReplay()
{
    replay::Replay game;
    game.gameVersion = "1.0.0";
    game.generatorState = 0x1234ABCD330EULL;
    game.level = 8;
    game.gameType = 3;
    game.inputs = {
        { 0, replay::InputKind::Key, -5 },
        { 12, replay::InputKind::Key, 6 },
        { 12, replay::InputKind::Key, -1 },
        { 300, replay::InputKind::FocusLost, 0 },
        { 900, replay::InputKind::Key, 9 },
        { 70000, replay::InputKind::Background, 0 },
    };
    game.finalStep = 70000;
    game.finalScore = 1234;
    game.ending = replay::Ending::Left;
    return game;
}

// Rewrites the checksum after a change in the body, so that the reader
// gets past it to the field under test.
std::string withChecksum(std::string body)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char byte : body) {
        crc ^= static_cast<unsigned char>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    crc ^= 0xFFFFFFFFu;
    for (int i = 0; i < 4; ++i)
        body += static_cast<char>(crc >> (8 * i));
    return body;
}

std::string bodyOf(const std::string& bytes)
{
    return bytes.substr(0, bytes.size() - 4);
}

TEST(Replay, ReadsBackWhatItWrote)
{
    replay::Replay game = sampleReplay();
    auto decoded = replay::decode(replay::encode(game));
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(*decoded, game);

    game.continued = replay::ContinuedRecord { "00040005", "0307", "-01-01", "0042", "0009" };
    game.level = -3; // a stored level outside 1 to 8 plays as the slowest and is kept as it was
    game.ending = replay::Ending::Died;
    decoded = replay::decode(replay::encode(game));
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(*decoded, game);
}

TEST(Replay, AMinuteOfPlayTakesAFewHundredBytes)
{
    // A key every half second, as a busy player presses them.
    replay::Replay game = sampleReplay();
    game.inputs.clear();
    for (std::uint32_t step = 0; step < 3600; step += 30)
        game.inputs.push_back({ step, replay::InputKind::Key, step % 60 ? 6 : 8 });
    game.finalStep = 3600;
    EXPECT_LT(replay::encode(game).size(), 400u);
}

TEST(Replay, ACutAtAnyByteIsRefused)
{
    std::string bytes = replay::encode(sampleReplay());
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        auto decoded = replay::decode(std::string_view(bytes).substr(0, size));
        EXPECT_FALSE(decoded.ok()) << "cut at " << size;
        EXPECT_EQ(decoded.error().rfind("replay: ", 0), 0u) << decoded.error();
    }
}

TEST(Replay, RefusesWhatNoGameWrote)
{
    std::string good = replay::encode(sampleReplay());
    std::string body = bodyOf(good);
    // The fields start after "STRP", the version and the game's version.
    std::size_t generatorAt = 4 + 1 + 1 + 5;
    std::size_t flagsAt = generatorAt + 6 + 1 + 1;

    struct Case {
        const char* name;
        std::string bytes;
        const char* expected;
    };
    std::string flipped = good;
    flipped[generatorAt] ^= 0x01;
    std::string newer = body;
    newer[4] = 2;
    std::string unknownFlags = body;
    unknownFlags[flagsAt] = 0x04;
    std::string trailing = body + "x";
    std::string badKey = body;
    // The first input: its step delta 0, its kind, then the key -5.
    std::size_t firstKeyAt = flagsAt + 1 + 1 + 1 + 1;
    ASSERT_EQ(static_cast<std::int8_t>(badKey[firstKeyAt]), -5);
    badKey[firstKeyAt] = 0;
    std::string badKind = body;
    badKind[firstKeyAt - 1] = 7;

    const Case cases[] = {
        { "not a replay", "PNG\x89 and more", "does not begin with \"STRP\"" },
        { "a newer format", withChecksum(newer), "format version 2 is newer than this game reads (1)" },
        { "one bit changed", flipped, "checksum does not match" },
        { "unknown flags", withChecksum(unknownFlags), "flags this game does not know" },
        { "bytes after the end", withChecksum(trailing), "bytes follow the end" },
        { "a key no key sends", withChecksum(badKey), "key code 0, which no key sends" },
        { "an unknown input", withChecksum(badKind), "unknown kind 7" },
        { "huge", std::string(replay::largestEncoding + 1, 'S'), "larger than any game" },
    };
    for (const Case& c : cases) {
        auto decoded = replay::decode(c.bytes);
        ASSERT_FALSE(decoded.ok()) << c.name;
        EXPECT_NE(decoded.error().find(c.expected), std::string::npos) << c.name << ": " << decoded.error();
    }
}

TEST(Replay, RefusesAScoreNoGameReachesAndAnEndBeforeTheLastInput)
{
    replay::Replay game = sampleReplay();
    game.finalScore = replay::highestScore + 1;
    auto decoded = replay::decode(replay::encode(game));
    ASSERT_FALSE(decoded.ok());
    EXPECT_NE(decoded.error().find("out of a game's reach"), std::string::npos) << decoded.error();

    game = sampleReplay();
    game.finalStep = game.inputs.back().step - 1;
    decoded = replay::decode(replay::encode(game));
    ASSERT_FALSE(decoded.ok());
    EXPECT_NE(decoded.error().find("ends before its last input"), std::string::npos) << decoded.error();
}

TEST(Replay, RefusesACountOfInputsPastTheBoundWithoutReservingIt)
{
    // A header that claims a billion inputs and then stops: refused at once.
    replay::Replay game = sampleReplay();
    game.inputs.clear();
    std::string body = bodyOf(replay::encode(game));
    std::size_t countAt = 4 + 1 + 1 + 5 + 6 + 1 + 1 + 1;
    ASSERT_EQ(body[countAt], 0);
    std::string claim = body.substr(0, countAt) + std::string("\x80\x94\xEB\xDC\x03", 5);
    auto decoded = replay::decode(withChecksum(claim));
    ASSERT_FALSE(decoded.ok());
    EXPECT_NE(decoded.error().find("more than 1000000"), std::string::npos) << decoded.error();
}

} // namespace
