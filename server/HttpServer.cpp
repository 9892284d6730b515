#include "server/HttpServer.h"

#include "server/HttpLoop.h"
#include "server/HttpShared.h"
#include "server/ThreadName.h"

#include <algorithm>
#include <boost/asio.hpp>
#include <memory>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace server {

using namespace serving;

namespace {

void shareThePort(tcp::acceptor& acceptor, beast::error_code& cause)
{
    int on = 1;
    if (::setsockopt(acceptor.native_handle(), SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0)
        cause.assign(errno, beast::system_category());
}

} // namespace

struct HttpServer::Impl {
    Impl(HttpLimits limits, HttpService& service)
        : shared(limits, service)
    {
    }
    ~Impl()
    {
        for (const Listener& listener : listeners)
            for (int fd : listener.descriptors)
                ::close(fd);
    }

    Shared shared;
    std::vector<Listener> listeners;
    std::vector<std::unique_ptr<Loop>> loops;
    std::vector<std::thread> threads;
    std::mutex stopping;
    bool stopped = false;
};

HttpServer::HttpServer(HttpLimits limits, HttpService& service)
    : impl_(std::make_unique<Impl>(limits, service))
{
}

HttpServer::~HttpServer()
{
    stop();
    wait();
}

engine::Result<void> HttpServer::listen(const std::string& address, int port)
{
    auto fail = [&](const beast::error_code& cause) {
        return engine::makeError("cannot listen on " + address + ":" + std::to_string(port) + ": " + cause.message()
            + " (is another server running there?)");
    };
    beast::error_code cause;
    auto ip = asio::ip::make_address(address, cause);
    if (cause)
        return engine::makeError("cannot listen on " + address + ": it is not an IP address");
    asio::io_context setup;
    tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
    int threads = std::max(1, impl_->shared.limits.threads);
    Listener listener;
    listener.port = port;
    auto closeAll = [&] {
        for (int fd : listener.descriptors)
            ::close(fd);
    };
    // SO_REUSEADDR lets a restarted server take its ports back at once.
    // The threads' sockets share the port through SO_REUSEPORT, which the
    // first socket takes only once it is bound alone: a second server,
    // binding its own first socket without it, finds the port taken instead
    // of sharing it unnoticed.
    for (int thread = 0; thread < threads; ++thread) {
        tcp::acceptor acceptor(setup);
        acceptor.open(endpoint.protocol(), cause);
        if (!cause)
            acceptor.set_option(tcp::acceptor::reuse_address(true), cause);
        if (!cause && thread > 0)
            shareThePort(acceptor, cause);
        if (!cause)
            acceptor.bind(endpoint, cause);
        if (!cause && thread == 0 && threads > 1)
            shareThePort(acceptor, cause);
        if (!cause)
            acceptor.listen(impl_->shared.limits.backlog, cause);
        if (cause) {
            closeAll();
            return fail(cause);
        }
        listener.descriptors.push_back(acceptor.release(cause));
    }
    impl_->listeners.push_back(std::move(listener));
    return {};
}

void HttpServer::start()
{
    std::lock_guard guard(impl_->stopping);
    if (impl_->stopped || !impl_->loops.empty())
        return;
    for (int i = 0; i < std::max(1, impl_->shared.limits.threads); ++i)
        impl_->loops.push_back(std::make_unique<Loop>(impl_->shared, impl_->listeners, static_cast<std::size_t>(i)));
    // A loop stopped before it runs returns at once from run(), so a stop()
    // that comes before a thread is under way still ends it.
    for (std::size_t i = 0; i < impl_->loops.size(); ++i)
        impl_->threads.emplace_back([loop = impl_->loops[i].get(), i] {
            nameThisThread("http-" + std::to_string(i));
            loop->run();
        });
}

void HttpServer::stop()
{
    std::lock_guard guard(impl_->stopping);
    impl_->stopped = true;
    for (auto& loop : impl_->loops)
        loop->stop();
}

void HttpServer::wait()
{
    for (std::thread& thread : impl_->threads)
        if (thread.joinable())
            thread.join();
    impl_->threads.clear();
}

int HttpServer::openConnections() const
{
    return impl_->shared.open.load();
}

} // namespace server
