// The services every way of starting the game installs alike.
#pragma once

#include "engine/HttpClient.h"

#include <memory>

class DesktopHost;

// The game server's HTTP client on curl: transfers run on its own thread and
// each reply is handed to the director's queue, so that it is delivered on
// the main thread during a frame.
std::unique_ptr<engine::HttpClient> createGameHttpClient();

// The game's own leaderboard box, as the desktop game and the C library's
// embedders show it: the best players of the game server the game sends its
// scores to, the player's own number among them, and the level each score
// kept was played at.
void useGameLeaderboard(DesktopHost& host);
