// The services every way of starting the game installs alike.
#pragma once

#include "engine/HttpClient.h"

#include <memory>

// The game server's HTTP client on curl: transfers run on its own thread and
// each reply is handed to the director's queue, so that it is delivered on
// the main thread during a frame.
std::unique_ptr<engine::HttpClient> createGameHttpClient();
