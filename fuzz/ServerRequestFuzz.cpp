// The game server's request handling: any bytes sent to each of its three
// ports, over a real loopback connection; the server must answer or close,
// and stay up.
#include "engine/Log.h"
#include "fuzz/FuzzSupport.h"
#include "protocol/GameProtocol.h"
#include "server/GameServer.h"
#include "server/SqliteStore.h"

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct Server {
    Server()
    {
        engine::setMinimumLogLevel(engine::LogLevel::Error);
        auto opened = server::SqliteStore::open(fuzzing::scratchFolder() + "server.db");
        if (!opened)
            std::abort();
        store = std::move(*opened);
        server::ServerOptions options;
        options.bindAddress = address;
        options.workers = 4;
        options.promoDirectory = SNAKE_FUZZ_RESOURCES "/promo";
        options.promoImage = "leaderboard-invite.png";
        options.promoUrl = "http://127.0.0.1:7777/";
        game = std::make_unique<server::GameServer>(options, *store);
        if (!game->bind())
            std::abort();
        game->start();
    }
    std::string address = "127.0." + std::to_string(::getpid() % 250 + 1) + ".77";
    std::unique_ptr<server::SqliteStore> store;
    std::unique_ptr<server::GameServer> game;
};

// A connection to the server. Closing resets it, so that thousands of
// connections a second leave no ports waiting on this side; a refused one
// is tried again for a while, as the kernel may still be freeing ports.
int connectTo(const std::string& address, int port)
{
    sockaddr_in at {};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &at.sin_addr);
    for (int attempt = 0; attempt < 500; ++attempt) {
        int connection = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        linger reset { 1, 0 };
        ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        if (::connect(connection, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0)
            return connection;
        ::close(connection);
        ::usleep(10'000);
    }
    return -1;
}

// Sends the bytes, half-closes, and reads until the server closes or a
// short time passes.
bool exchange(const std::string& address, int port, const std::uint8_t* data, std::size_t size)
{
    int connection = connectTo(address, port);
    if (connection < 0)
        return false;
    if (size > 0)
        ::send(connection, data, size, MSG_NOSIGNAL);
    ::shutdown(connection, SHUT_WR);
    char buffer[4096];
    pollfd one { connection, POLLIN, 0 };
    while (::poll(&one, 1, 200) > 0 && ::recv(connection, buffer, sizeof buffer, 0) > 0) { }
    ::close(connection);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Server running;
    int port = protocol::port::id;
    if (size > 0 && data[0] == '\x01')
        port = protocol::port::adsSwitch;
    else if (size > 0 && data[0] == '\x02')
        port = protocol::port::promotion;
    if (!exchange(running.address, port, data, size))
        std::abort(); // the server stopped taking connections
    return 0;
}
