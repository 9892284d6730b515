// What the game keeps of the games it records: the replay of the last game
// that left the screen, for the driver, and the best game of each game type,
// as a replay in the data directory beside the settings ("best-0.strp" for
// game type 0), written durably and replaced only by a higher score. Main
// thread only.
#pragma once

#include "engine/Result.h"
#include "replay/Replay.h"

#include <optional>
#include <string>

class KeptReplays {
public:
    KeptReplays() = delete;

    // A game left the screen: kept as the last one; a game that died is kept
    // as its type's best when it scored more than the best kept (and more
    // than nothing). While a replay plays, the game is not the player's own
    // and only the first of these happens.
    static void keep(const replay::Replay& game);
    // The replay of the last game that left the screen, if any did.
    static const std::optional<replay::Replay>& last();

    static void setPlayingBack(bool playingBack);
    static bool playingBack();

    // "best-N.strp" in the data directory, for game type N.
    static std::string bestReplayPath(int gameType);
    // A replay file, read and checked; the message names the file.
    [[nodiscard]] static engine::Result<replay::Replay> readFile(const std::string& path);

    // Forgets the last game and playing back (a new process).
    static void reset();
};
