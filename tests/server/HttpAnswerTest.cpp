#include "server/HttpServer.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// An answer whose replies land in `sent`.
server::HttpAnswer answerInto(std::vector<std::string>& sent)
{
    return server::HttpAnswer([&sent](server::HttpReply reply) { sent.push_back(reply.body); });
}

} // namespace

TEST(HttpAnswer, GoesOnceToTheSenderWhereverItWasMoved)
{
    std::vector<std::string> sent;
    server::HttpAnswer first = answerInto(sent);
    server::HttpAnswer moved = std::move(first);
    EXPECT_FALSE(first);
    ASSERT_TRUE(moved);
    // A copyable callback carries it shared; one of its copies answers.
    server::SharedAnswer shared(std::move(moved));
    server::SharedAnswer copy = shared;
    copy({ 200, "text/plain", "done", {} });
    EXPECT_FALSE(shared.answer());
    EXPECT_EQ(sent, std::vector<std::string> { "done" });
}

#ifndef NDEBUG
TEST(HttpAnswerDeathTest, ARequestLetGoUnansweredOrAnsweredTwiceStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::vector<std::string> sent;
    EXPECT_DEATH({ server::HttpAnswer dropped = answerInto(sent); }, "unanswered");
    EXPECT_DEATH(
        {
            server::HttpAnswer twice = answerInto(sent);
            twice({ 200, "text/plain", "once", {} });
            twice({ 200, "text/plain", "twice", {} });
        },
        "answered twice");
    EXPECT_DEATH(
        {
            server::HttpAnswer replaced = answerInto(sent);
            replaced = answerInto(sent);
        },
        "replaced");
    // A shared answer let go by its last copy is dropped too.
    EXPECT_DEATH({ server::SharedAnswer shared(answerInto(sent)); }, "unanswered");
}
#endif
