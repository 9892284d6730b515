#include "online/OnlineFixture.h"
#include "shell/SettingsKeys.h"

#include <gtest/gtest.h>

namespace {

const std::string adsLink = "http://127.0.0.1:6789/getAds?appid=0&platform=0&";

class AdsSwitch : public OnlineFixture { };

TEST_F(AdsSwitch, IsAskedAtLaunchUntilAYesIsStored)
{
    launch();
    ASSERT_EQ(urls(), (std::vector<std::string> { adsLink }));
    http().reply(0, R"({"show":1})");
    EXPECT_TRUE(settings().getBool(SettingsKey::ads, false));
}

TEST_F(AdsSwitch, AStoredYesSendsNoRequest)
{
    settings().setBool(SettingsKey::ads, true);
    launch();
    EXPECT_TRUE(urls().empty());
}

class AdsSwitchReply : public AdsSwitch, public testing::WithParamInterface<const char*> { };

TEST_P(AdsSwitchReply, AnythingButTheIntegerOneStoresNothing)
{
    launch();
    http().reply(0, GetParam());
    EXPECT_FALSE(settings().has(SettingsKey::ads));
}

INSTANTIATE_TEST_SUITE_P(Replies, AdsSwitchReply,
    testing::Values(R"({"show":0})", R"({"show":2})", R"({"show":"1"})", R"({"show":true})", R"({"show":1.0})",
        R"({})", R"([1])", "show=1", ""));

TEST_F(AdsSwitch, AFailedTransferStoresNothingAndIsNotRepeated)
{
    launch();
    http().fail(0);
    advance(1);
    EXPECT_FALSE(settings().has(SettingsKey::ads));
    EXPECT_EQ(http().requests.size(), 1u);
}

} // namespace
