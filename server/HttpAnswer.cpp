#include "server/HttpServer.h"

#include <cassert>
#include <utility>

namespace server {

HttpAnswer::HttpAnswer(Send send)
    : send_(std::move(send))
{
    assert(send_);
}

HttpAnswer::HttpAnswer(HttpAnswer&& other) noexcept
    : send_(std::exchange(other.send_, nullptr))
{
}

HttpAnswer& HttpAnswer::operator=(HttpAnswer&& other) noexcept
{
    assert(!send_ && "an answer replaced before it was given");
    send_ = std::exchange(other.send_, nullptr);
    return *this;
}

HttpAnswer::~HttpAnswer()
{
    assert(!send_ && "a request let go unanswered");
}

void HttpAnswer::operator()(HttpReply reply)
{
    assert(send_ && "a request answered twice");
    // Let go of the sender before it runs, so that whoever answered keeps
    // no hold on the connection.
    Send send = std::exchange(send_, nullptr);
    send(std::move(reply));
}

} // namespace server
