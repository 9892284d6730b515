// A benchmark's filled store: its players can be played as, each with the
// secret fillSecret gives their number, after the players already there.
#include "StoreCalls.h"
#include "server/PostgresStore.h"
#include "server/SqliteStore.h"
#include "support/TemporaryDirectory.h"
#include "support/TestPostgres.h"

#include <gtest/gtest.h>

namespace {

using server::StoreOutcome;

template <typename Store> void expectFilledPlayersArePlayable(Store& store)
{
    std::int64_t before = 0;
    ASSERT_EQ(store_calls::addPlayer(store, "already-there", 1, before), StoreOutcome::Done);
    engine::Result<std::int64_t> filled = store.fill(3, 2);
    ASSERT_TRUE(filled) << filled.error();
    std::int64_t first = *filled;
    EXPECT_EQ(first, before + 1);
    for (std::int64_t number = first; number < first + 3; ++number) {
        EXPECT_EQ(server::fillSecret(number).size(), 32u);
        EXPECT_EQ(store_calls::recordScore(store, number, server::fillSecret(number), 200000, 5), StoreOutcome::Done)
            << number;
        EXPECT_EQ(
            store_calls::recordScore(store, number, server::fillSecret(number + 1), 1, 5), StoreOutcome::UnknownPlayer);
    }
    EXPECT_NE(server::fillSecret(first), server::fillSecret(first + 1));
    // And a new player comes after them.
    std::int64_t after = 0;
    ASSERT_EQ(store_calls::addPlayer(store, "after", 1, after), StoreOutcome::Done);
    EXPECT_EQ(after, first + 3);
    auto boardRead = store.leaderboard(5);
    ASSERT_EQ(boardRead.outcome, StoreOutcome::Done);
    server::Leaderboard board = std::move(boardRead.value);
    EXPECT_EQ(board.players, 3);
    ASSERT_EQ(board.top.size(), 3u);
    EXPECT_EQ(board.top[0].best, 200000);
}

// The secret as ScoreStore.h words it, and as the PostgreSQL store's SQL
// makes it on its own: the first 32 hexadecimal digits (lower case) of
// SHA-256 of "fill-NUMBER". Pinned here, so that the two cannot drift apart
// where no PostgreSQL runs the test below.
TEST(FilledStore, ASecretIsTheFirstHalfOfItsNamesHashInHexadecimal)
{
    struct Case {
        std::int64_t number;
        const char* secret;
    };
    for (const Case& each :
        { Case { 1, "99c5865a983e1cc06eba610ac42e673f" }, Case { 42, "ad86f93baf0e648577df709903671f88" },
            Case { 1234567890123, "8ab6d58a0372536169a198381eaa6ece" } })
        EXPECT_EQ(server::fillSecret(each.number), each.secret) << each.number;
}

TEST(FilledStore, SqlitePlayersArePlayableWithTheirSecrets)
{
    TemporaryDirectory folder("snake-filled");
    auto storeOpened = server::SqliteStore::open((folder.path() / "filled.db").string());
    ASSERT_TRUE(storeOpened) << storeOpened.error();
    auto store = std::move(*storeOpened);
    expectFilledPlayersArePlayable(*store);
}

TEST(FilledStore, PostgresqlPlayersArePlayableWithTheirSecrets)
{
    TestPostgres postgres;
    if (!postgres.installed())
        GTEST_SKIP() << TestPostgres::missing;
    ASSERT_TRUE(postgres.ready()) << postgres.error();
    auto storeOpened = server::PostgresStore::open(postgres.address(), 4);
    ASSERT_TRUE(storeOpened) << storeOpened.error();
    auto store = std::move(*storeOpened);
    expectFilledPlayersArePlayable(*store);
}

} // namespace
