// A store's writes answer by calling back from the store's own thread; a
// test that needs the answer before its next step waits for it here.
#pragma once

#include "server/ScoreStore.h"

#include <cstdint>
#include <future>
#include <string>
#include <utility>

namespace store_calls {

// Adds a player and waits for the answer; `number` is the new player's.
inline server::StoreOutcome addPlayer(
    server::ScoreStore& store, const std::string& secret, std::int64_t time, std::int64_t& number)
{
    std::promise<std::pair<server::StoreOutcome, std::int64_t>> answer;
    auto told = answer.get_future();
    store.addPlayer(secret, time, [&answer](server::StoreOutcome outcome, std::int64_t given) {
        answer.set_value({ outcome, given });
    });
    auto [outcome, given] = told.get();
    number = given;
    return outcome;
}

// Records a game and waits for the answer.
inline server::StoreOutcome recordScore(
    server::ScoreStore& store, std::int64_t number, const std::string& secret, std::int64_t score, std::int64_t time)
{
    std::promise<server::StoreOutcome> answer;
    auto told = answer.get_future();
    store.recordScore(number, secret, score, time,
        [&answer](server::StoreOutcome outcome, std::int64_t) { answer.set_value(outcome); });
    return told.get();
}

} // namespace store_calls
