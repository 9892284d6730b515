/*
 * Checks the question sent at launch whether ads are to be shown. Only a reply whose show is the
 * integer 1 is stored, and once it is stored later launches no longer ask.
 */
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

struct SwitchReply {
    const char* name;
    const char* body;
};

// GoogleTest uses this to print a parameter by its name in place of its raw bytes.
void PrintTo(const SwitchReply& c, std::ostream* out)
{
    *out << c.name;
}

class AdsSwitchReply : public AdsSwitch, public testing::WithParamInterface<SwitchReply> { };

TEST_P(AdsSwitchReply, AnythingButTheIntegerOneStoresNothing)
{
    launch();
    http().reply(0, GetParam().body);
    // Asks whether the key exists, since a stored false would read the same as nothing stored.
    EXPECT_FALSE(settings().has(SettingsKey::ads));
}

INSTANTIATE_TEST_SUITE_P(Replies, AdsSwitchReply,
    testing::Values(SwitchReply { "showZero", R"({"show":0})" }, SwitchReply { "showTwo", R"({"show":2})" },
        SwitchReply { "showAString", R"({"show":"1"})" }, SwitchReply { "showTrue", R"({"show":true})" },
        SwitchReply { "showAFraction", R"({"show":1.0})" }, SwitchReply { "noShow", R"({})" },
        SwitchReply { "anArray", R"([1])" }, SwitchReply { "formEncoded", "show=1" }, SwitchReply { "empty", "" }),
    [](const testing::TestParamInfo<SwitchReply>& named) { return std::string(named.param.name); });

TEST_F(AdsSwitch, AFailedTransferStoresNothingAndIsNotRepeated)
{
    launch();
    http().fail(0);
    // Lets time pass, so that a repeated request would show up in the count below.
    advance(1);
    EXPECT_FALSE(settings().has(SettingsKey::ads));
    EXPECT_EQ(http().requests.size(), 1u);
}

} // namespace
