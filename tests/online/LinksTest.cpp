/*
 * Checks the text rules on both sides of a request without a network: how addresses are built,
 * which links may be opened, how a cached image is named and how a reply is read. Two tables,
 * LinkCase and ReplyCase, feed parameterized tests in which each row becomes a test named after
 * its first field. Replies are HttpResponse objects filled by hand and passed to parseReply, and
 * the member readers work on its result. The server host is state of the whole process, so the one
 * test that changes it does so through a scope object.
 */
#include "host/WebLink.h"
#include "online/CrossPromotion.h"
#include "online/ServerLinks.h"
#include "online/ServerReply.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Sets the host for one block and clears it at the end, also when a fatal assertion leaves the
// test early. Otherwise the name would leak into later tests that expect the loopback address.
class ServerHostScope {
public:
    explicit ServerHostScope(std::string host) { setServerHost(std::move(host)); }
    ~ServerHostScope() { setServerHost({}); }
};

// The name becomes part of the test's name, so it must be unique in its table and consist of
// letters, digits and underscores.
struct LinkCase {
    const char* name;
    LinkParameters params;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const LinkCase& c, std::ostream* out)
{
    *out << c.name;
}

class AddValueToLink : public testing::TestWithParam<LinkCase> { };

TEST_P(AddValueToLink, BuildsTheQueryInKeyOrderWithATrailingAmpersand)
{
    const LinkCase& c = GetParam();
    // The free function and the static method of CrossPromotion must give the same text, so every
    // row is checked against both.
    EXPECT_EQ(addValueToLink("http://h:1/p", c.params), c.expected);
    EXPECT_EQ(CrossPromotion::AddValueToLink("http://h:1/p", c.params), c.expected);
}

// "sortedByKey" lists platform first and still expects gameId first. An underscore sorts before
// lower-case letters, so _id precedes best_score. In "separatorsEncoded" the & becomes %26, the =
// becomes %3D and the space %20, which leaves one real best_score, with the value 1.
INSTANTIATE_TEST_SUITE_P(Links, AddValueToLink,
    testing::Values(LinkCase { "empty", {}, "http://h:1/p?" },
        LinkCase { "sortedByKey", { { "platform", "android" }, { "gameId", "1" } },
            "http://h:1/p?gameId=1&platform=android&" },
        LinkCase {
            "underscoreFirst", { { "best_score", "0" }, { "_id", "abc" } }, "http://h:1/p?_id=abc&best_score=0&" },
        LinkCase { "adsSwitch", { { "platform", "0" }, { "appid", "0" } }, "http://h:1/p?appid=0&platform=0&" },
        // A player id comes from the network: it cannot add or change parameters.
        LinkCase { "separatorsEncoded", { { "_id", "a&best_score=9 9" }, { "best_score", "1" } },
            "http://h:1/p?_id=a%26best_score%3D9%209&best_score=1&" },
        LinkCase { "unreservedKept", { { "k", "Az09-._~" } }, "http://h:1/p?k=Az09-._~&" },
        LinkCase { "bytesEncoded", { { "k#", "\xC3\xA9/?%+" } }, "http://h:1/p?k%23=%C3%A9%2F%3F%25%2B&" }),
    [](const testing::TestParamInfo<LinkCase>& named) { return std::string(named.param.name); });

TEST(ServerLinks, EveryEndpointIsOnTheOneHostWithItsFixedPortAndPath)
{
    // Checked before the scope object below exists, so this is the address used when no host is
    // set.
    EXPECT_EQ(getUidLink(), "http://127.0.0.1:7777/getid");
    ServerHostScope host("games.example");
    EXPECT_EQ(getUidLink(), "http://games.example:7777/getid");
    EXPECT_EQ(getUpdateLink(), "http://games.example:7777/update");
    EXPECT_EQ(getAdsSwitchLink(), "http://games.example:6789/getAds");
    EXPECT_EQ(getPromotionLink(), "http://games.example:8989/ads");
    EXPECT_EQ(addValueToLink(getUpdateLink(), { { "_id", "abc" }, { "best_score", "0" } }),
        "http://games.example:7777/update?_id=abc&best_score=0&");
}

TEST(ServerLinks, OnlyWebLinksAreOpened)
{
    for (const char* link : { "http://a/", "https://a/b?c" })
        EXPECT_TRUE(isWebLink(link)) << link;
    // The last entry holds a web address behind a space: the scheme must stand at the very first
    // character.
    for (const char* link : { "", "file:///etc/passwd", "javascript:alert(1)", "market://x", " http://a" })
        EXPECT_FALSE(isWebLink(link)) << link;
}

// The hash starts at 17 and for each character multiplies by 101 and adds the character. For
// "abc": 17 * 101 + 97 = 1814, then 183312, then 18514611. "abcde" exceeds 32 bits and wraps round
// to a negative number, whose minus sign stays in the name. The results must not change, or images
// already saved would no longer be found.
TEST(CrossPromotionCache, NamesTheImageByItsSignedWrappingHash)
{
    EXPECT_EQ(CrossPromotion::cacheFileName("abc"), "vemo_18514611.png");
    EXPECT_EQ(CrossPromotion::cacheFileName("abcde"), "vemo_-111004012.png");
    EXPECT_EQ(CrossPromotion::cacheFileName(""), "vemo_17.png");
    // Bytes above 127 count as negative.
    EXPECT_EQ(CrossPromotion::cacheNameHash("\xFF"), 17 * 101 - 1);
}

// The body is filled in even when transferred is false, so "transferFailed" shows that a good body
// does not rescue a failed transfer.
struct ReplyCase {
    const char* name;
    bool transferred;
    const char* body;
    bool succeeds;
};

void PrintTo(const ReplyCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReplyHandling : public testing::TestWithParam<ReplyCase> { };

TEST_P(ReplyHandling, SucceedsOnlyForAJsonObjectWithoutAFailingEc)
{
    const ReplyCase& c = GetParam();
    engine::HttpResponse response;
    response.succeeded = c.transferred;
    response.status = c.transferred ? 200 : 0;
    response.body = c.body;
    auto reply = parseReply(&response);
    // The first operand guards the second: an empty result must not be dereferenced. Both an
    // unreadable reply and a failing ec count as no success.
    EXPECT_EQ(reply && replySucceeded(*reply), c.succeeds);
}

// A missing ec counts as success, but one that is present must be the integer 0: the string "0"
// and the number 0.5 both fail. A good object inside an array fails too, as the outermost value
// has to be the object.
INSTANTIATE_TEST_SUITE_P(Replies, ReplyHandling,
    testing::Values(ReplyCase { "ecAbsent", true, "{}", true }, ReplyCase { "ecZero", true, "{\"ec\":0}", true },
        ReplyCase { "ecOne", true, "{\"ec\":1}", false }, ReplyCase { "ecString", true, "{\"ec\":\"0\"}", false },
        ReplyCase { "ecFraction", true, "{\"ec\":0.5}", false }, ReplyCase { "array", true, "[{\"ec\":0}]", false },
        ReplyCase { "text", true, "ok", false }, ReplyCase { "empty", true, "", false },
        ReplyCase { "cutShort", true, "{\"ec\":0,\"_id\":\"ab", false },
        ReplyCase { "transferFailed", false, "{\"ec\":0}", false }),
    [](const testing::TestParamInfo<ReplyCase>& named) { return std::string(named.param.name); });

// A parser that calls itself for each level could exhaust the stack on a million open brackets.
// The second body is complete, valid JSON, so it has to fail for its type or depth and not for a
// syntax error.
TEST(ReplyHandling, NoReplyAndDeepNestingAreFailuresNotCrashes)
{
    EXPECT_FALSE(parseReply(nullptr));
    engine::HttpResponse response;
    response.succeeded = true;
    response.body = "{\"a\":" + std::string(1'000'000, '[');
    EXPECT_FALSE(parseReply(&response));
    response.body = std::string(200'000, '[') + std::string(200'000, ']');
    EXPECT_FALSE(parseReply(&response)) << "an array, however deep, is not an object";
}

// A member that is missing, null or of another type gives an empty result, not a default value.
// The member "big" is 2 to the power 32, one more than 32 bits can hold, and must come back empty
// instead of wrapping to 0.
TEST(ReplyHandling, MembersAreTakenOnlyWithTheTypeTheHandlerExpects)
{
    engine::HttpResponse response;
    response.succeeded = true;
    response.body = R"({"_id":"x1","show":1,"url":7,"focusImage":null,"big":4294967296})";
    auto reply = parseReply(&response);
    ASSERT_TRUE(reply);
    EXPECT_EQ(stringMember(*reply, "_id"), "x1");
    EXPECT_EQ(intMember(*reply, "show"), 1);
    EXPECT_FALSE(stringMember(*reply, "url"));
    EXPECT_FALSE(stringMember(*reply, "focusImage"));
    EXPECT_FALSE(stringMember(*reply, "show"));
    EXPECT_FALSE(intMember(*reply, "_id"));
    EXPECT_FALSE(intMember(*reply, "big"));
    EXPECT_FALSE(intMember(*reply, "missing"));
}

} // namespace
