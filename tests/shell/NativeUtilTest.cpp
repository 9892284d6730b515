/*
 * Checks that NativeUtil's static functions pass their arguments on to the installed host, using a
 * host that records its calls, and that they return normally when no host is set.
 */
#include "shell/NativeUtil.h"

#include "engine/Log.h"
#include "host/RecordingHost.h"
#include "support/GameFixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

class NativeUtilTest : public GameFixture { };

TEST_F(NativeUtilTest, eachCallReachesTheHostWithItsArgumentsInOrder)
{
    host().takeCalls();
    NativeUtil::hideBannerAds();
    NativeUtil::showUrl("http://example.com/a?b=1");
    NativeUtil::showLeaderBoard();
    NativeUtil::submitScore(3, 120);
    NativeUtil::toProApp();
    std::vector<HostCall> expected {
        { "hideBannerAds", {} },
        { "showUrl", { std::string("http://example.com/a?b=1") } },
        { "showLeaderBoard", {} },
        { "submitScore", { 3, 120 } },
        { "openProApp", {} },
    };
    EXPECT_EQ(host().takeCalls(), expected);
}

TEST_F(NativeUtilTest, submitScoreLogsBeforeTheHostIsCalled)
{
    std::vector<std::string> lines;
    engine::setLogSink([&](engine::LogLevel, std::string_view line) {
        lines.emplace_back(line);
        // The number of recorded calls at the moment of logging becomes part of the line, so the
        // order can be compared as text: 0 means the host had not been called yet.
        lines.back() += " (host calls: " + std::to_string(host().calls().size()) + ")";
    });
    host().takeCalls();
    NativeUtil::submitScore(3, 120);
    // The sink refers to a local vector and must be removed before the test returns.
    engine::setLogSink({});
    EXPECT_EQ(lines, std::vector<std::string> { "submit score (host calls: 0)" });
    EXPECT_EQ(host().calls().size(), 1u);
}

TEST_F(NativeUtilTest, withoutAHostEveryCallReturnsQuietly)
{
    NativeUtil::setHost(nullptr);
    NativeUtil::hideBannerAds();
    NativeUtil::showUrl("http://example.com");
    NativeUtil::showLeaderBoard();
    NativeUtil::submitScore(1, 2);
    NativeUtil::toProApp();
    EXPECT_EQ(NativeUtil::host(), nullptr);
}
