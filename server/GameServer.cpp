#include "server/GameServer.h"

#include "protocol/GameProtocol.h"
#include "server/Replies.h"
#include "server/RequestParsing.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace server {

namespace {

constexpr std::size_t largestImage = 8 * 1024 * 1024;
constexpr std::size_t longestId = 128;
constexpr std::size_t longestTarget = 1024;
constexpr std::size_t mostParameters = 8;

// 128 bits from the kernel's cryptographic source, in hexadecimal.
std::string newSecret()
{
    unsigned char bytes[16];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return {};
        }
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string secret;
    for (unsigned char byte : bytes) {
        secret += hex[byte >> 4];
        secret += hex[byte & 0xF];
    }
    return secret;
}

HttpReply json(std::string body, int status = 200)
{
    return { status, "application/json", std::move(body), {} };
}

// The two answers that are the same every time, written once.
const std::string& doneJson()
{
    static const std::string written = errorCodeJson(0);
    return written;
}

HttpReply errorReply(int status = 200)
{
    static const std::string written = errorCodeJson(1);
    return json(written, status);
}

HttpReply notFound()
{
    return { 404, nullptr, {}, {} };
}

std::string hostForLink(const std::string& address)
{
    if (address.find(':') != std::string::npos)
        return "[" + address + "]";
    return address;
}

bool readServableFile(const std::string& directory, const std::string& name, std::string& body)
{
    int folder = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    int file = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    ::close(folder);
    if (file < 0)
        return false;
    struct stat info { };
    bool ok
        = ::fstat(file, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::size_t>(info.st_size) <= largestImage;
    if (ok) {
        body.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (ok && done < body.size()) {
            ssize_t got = ::read(file, body.data() + done, body.size() - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                ok = false;
            else
                done += static_cast<std::size_t>(got);
        }
    }
    ::close(file);
    return ok;
}

const char* imageType(const std::string& name)
{
    auto dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "png")
        return "image/png";
    if (extension == "jpg" || extension == "jpeg")
        return "image/jpeg";
    return "application/octet-stream";
}

HttpLimits limitsOf(const ServerOptions& options)
{
    HttpLimits limits;
    limits.connections = options.connections;
    limits.connectionsPerAddress = options.connectionsPerAddress;
    limits.threads = options.threads > 0 ? options.threads
                                         : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    return limits;
}

} // namespace

GameServer::GameServer(ServerOptions options, ScoreStore& store)
    : options_(std::move(options))
    , store_(store)
    , idLimit_(options_.idsPerMinute)
    , workers_(options_.workers)
    , http_(limitsOf(options_), *this)
{
}

GameServer::~GameServer()
{
    stop();
    wait();
}

bool GameServer::bind(std::string& error)
{
    for (int port : { protocol::port::id, protocol::port::adsSwitch, protocol::port::promotion })
        if (!http_.listen(options_.bindAddress, port, error))
            return false;
    return true;
}

void GameServer::start()
{
    http_.start();
}

void GameServer::stop()
{
    http_.stop();
}

void GameServer::wait()
{
    http_.wait();
    workers_.finish();
}

void GameServer::serve(const HttpRequest& request, HttpAnswer answer)
{
    if (request.target.size() > longestTarget || request.parameters.size() > mostParameters)
        return answer({ 414, "text/plain", "request too long\n", {} });
    if (request.method == HttpMethod::Other)
        return answer({ 405, "text/plain", "only GET and HEAD are served\n", "Allow: GET, HEAD\r\n" });
    switch (request.port) {
    case protocol::port::id:
        return serveIds(request, answer);
    case protocol::port::adsSwitch:
        if (request.path == protocol::path::adsSwitch)
            return answer(json(adsSwitchJson(options_.adsShow)));
        return answer(notFound());
    case protocol::port::promotion:
        return servePromotion(request, answer);
    }
    answer(notFound());
}

void GameServer::serveIds(const HttpRequest& request, HttpAnswer& answer)
{
    const std::string& path = request.path;
    if (path == protocol::path::noop)
        return answer(json(doneJson()));
    bool changes = path == protocol::path::getId || path == protocol::path::update;
    if (changes && request.method == HttpMethod::Head)
        return answer({ 405, "text/plain", "a HEAD request changes nothing: use GET\n", "Allow: GET\r\n" });
    if (path == protocol::path::getId) {
        int retryAfter = 0;
        if (!idLimit_.take(std::string(request.peerAddress), std::chrono::steady_clock::now(), retryAfter))
            return answer(
                { 429, "application/json", errorCodeJson(1), "Retry-After: " + std::to_string(retryAfter) + "\r\n" });
        return workers_.run([this, answer = std::move(answer)]() mutable { newPlayer(answer); });
    }
    if (path == protocol::path::update) {
        const std::string* id = request.parameter(protocol::parameter::playerId);
        const std::string* score = request.parameter(protocol::parameter::bestScore);
        if (!id || !score)
            return answer(errorReply());
        return workers_.run(
            [this, id = *id, score = *score, answer = std::move(answer)]() mutable { update(id, score, answer); });
    }
    // A board the store cannot read is a failure, never an empty board.
    if (path == protocol::path::leaderboard)
        return workers_.run([this, answer = std::move(answer)] {
            Leaderboard board;
            if (store_.leaderboard(leaderboardSize, board) != StoreOutcome::Done)
                return answer(errorReply(500));
            answer(json(leaderboardJson(board)));
        });
    if (path == protocol::path::leaderboardPage)
        return workers_.run([this, answer = std::move(answer)] {
            Leaderboard board;
            if (store_.leaderboard(leaderboardSize, board) != StoreOutcome::Done)
                return answer({ 500, "text/plain; charset=utf-8", "The scores cannot be read just now.\n", {} });
            answer({ 200, "text/html; charset=utf-8", leaderboardPage(board), {} });
        });
    if (path == protocol::path::health)
        return workers_.run([this, answer = std::move(answer)] {
            bool answers = store_.check() == StoreOutcome::Done;
            answer(json(healthJson(answers), answers ? 200 : 503));
        });
    answer(notFound());
}

void GameServer::newPlayer(HttpAnswer& answer)
{
    std::string secret = newSecret();
    std::int64_t number = 0;
    if (secret.empty() || store_.addPlayer(secret, std::time(nullptr), number) != StoreOutcome::Done)
        return answer(errorReply(500));
    answer(json(playerIdJson(std::to_string(number) + "-" + secret)));
}

void GameServer::update(const std::string& id, const std::string& scoreText, HttpAnswer& answer)
{
    std::int64_t number = 0;
    std::int64_t score = 0;
    std::string secret;
    if (id.size() > longestId || !splitPlayerId(id, number, secret) || !parseScore(scoreText, score))
        return answer(errorReply());
    switch (store_.recordScore(number, secret, score, std::time(nullptr))) {
    case StoreOutcome::Done:
        return answer(json(doneJson()));
    case StoreOutcome::UnknownPlayer:
        return answer(errorReply());
    case StoreOutcome::Failed:
        return answer(errorReply(500));
    }
}

void GameServer::servePromotion(const HttpRequest& request, HttpAnswer& answer)
{
    const std::string& path = request.path;
    if (path == protocol::path::promotion) {
        if (options_.promoImage.empty() || options_.promoUrl.empty())
            return answer(errorReply());
        // The image is on this very listener, at the address the game reached.
        std::string image = "http://" + hostForLink(std::string(request.localAddress)) + ":"
            + std::to_string(protocol::port::promotion) + protocol::path::promotionImages + options_.promoImage;
        return answer(json(promotionJson(options_.promoUrl, image)));
    }
    std::string prefix = protocol::path::promotionImages;
    if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0
        && path.find('/', prefix.size()) == std::string::npos) {
        std::string name = path.substr(prefix.size());
        std::string body;
        if (options_.promoDirectory.empty() || !isServableName(name)
            || !readServableFile(options_.promoDirectory, name, body))
            return answer({ 404, "text/plain", "not found\n", {} });
        return answer({ 200, imageType(name), std::move(body), {} });
    }
    answer(notFound());
}

} // namespace server
