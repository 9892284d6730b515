#include "server/GameServer.h"

#include "server/ServerLog.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/tcp.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace server {

namespace {

// Seconds a keep-alive connection may sit idle, and the longest a request
// may take to arrive or its answer to leave; then the worker is free again.
constexpr time_t idleSeconds = 5;
constexpr time_t transferSeconds = 5;
// Requests are GETs: no body is needed, so none of any size is read.
constexpr std::size_t largestBody = 1024;
constexpr std::size_t largestImage = 8 * 1024 * 1024;
constexpr std::size_t longestId = 128;
constexpr std::size_t longestTarget = 1024;
constexpr std::size_t mostParameters = 8;
constexpr int leaderboardSize = 100;

thread_local std::chrono::steady_clock::time_point requestStart;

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

constexpr std::size_t secretLength = 32;

// A player id is "NUMBER-SECRET": the player's number, then the secret.
bool splitPlayerId(const std::string& id, std::int64_t& number, std::string& secret)
{
    auto dash = id.find('-');
    if (dash == std::string::npos || dash == 0 || dash > 18 || id.size() - dash - 1 != secretLength)
        return false;
    std::int64_t value = 0;
    for (std::size_t i = 0; i < dash; ++i) {
        if (id[i] < '0' || id[i] > '9')
            return false;
        value = value * 10 + (id[i] - '0');
    }
    secret = id.substr(dash + 1);
    if (secret.find_first_not_of("0123456789abcdef") != std::string::npos)
        return false;
    number = value;
    return true;
}

void answerJson(httplib::Response& response, const std::string& body, int status = 200)
{
    response.status = status;
    response.set_content(body, "application/json");
}

const char* errorReply = "{\"ec\":1}";

std::string isoTime(std::int64_t seconds)
{
    std::time_t time = static_cast<std::time_t>(seconds);
    std::tm utc {};
    gmtime_r(&time, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &utc);
    return text;
}

std::string leaderboardJson(const Leaderboard& board)
{
    std::string json = "{\"players\":" + std::to_string(board.players) + ",\"top\":[";
    for (std::size_t i = 0; i < board.top.size(); ++i) {
        const LeaderboardEntry& entry = board.top[i];
        if (i > 0)
            json += ',';
        json += "{\"rank\":" + std::to_string(i + 1) + ",\"player\":" + std::to_string(entry.number)
            + ",\"best\":" + std::to_string(entry.best) + ",\"games\":" + std::to_string(entry.games)
            + ",\"time\":" + std::to_string(entry.bestTime) + "}";
    }
    return json + "]}";
}

std::string leaderboardPage(const Leaderboard& board)
{
    std::string html = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Snake Tavrin: best scores</title>
<style>
body { font-family: sans-serif; max-width: 36em; margin: 2em auto; padding: 0 1em; color: #1d2a1d; background: #c8d8a8; }
h1 { font-size: 1.6em; margin-bottom: 0.2em; }
p { margin-top: 0; }
table { border-collapse: collapse; width: 100%; background: #dbe8c0; }
th, td { padding: 0.35em 0.7em; border-bottom: 1px solid #9fb07e; }
th { text-align: left; background: #1d2a1d; color: #dbe8c0; }
td.number { text-align: right; font-variant-numeric: tabular-nums; }
</style>
</head>
<body>
<h1>Snake Tavrin: best scores</h1>
)";
    html += "<p>" + std::to_string(board.players) + (board.players == 1 ? " player has" : " players have")
        + " finished a game. The best " + std::to_string(leaderboardSize) + ":</p>\n";
    if (board.top.empty()) {
        html += "<p>No scores yet: finish a game and yours is the first.</p>\n";
    } else {
        html += "<table>\n<tr><th>Rank</th><th>Player</th><th>Best score</th><th>Games</th><th>Best on</th></tr>\n";
        for (std::size_t i = 0; i < board.top.size(); ++i) {
            const LeaderboardEntry& entry = board.top[i];
            html += "<tr><td class=\"number\">" + std::to_string(i + 1) + "</td><td>Player "
                + std::to_string(entry.number) + "</td><td class=\"number\">" + std::to_string(entry.best)
                + "</td><td class=\"number\">" + std::to_string(entry.games) + "</td><td>" + isoTime(entry.bestTime)
                + "</td></tr>\n";
        }
        html += "</table>\n";
    }
    return html + "</body>\n</html>\n";
}

// The path and the query, with the player id's value left out.
std::string loggedTarget(const httplib::Request& request)
{
    std::string target = request.path;
    char separator = '?';
    for (const auto& [key, value] : request.params) {
        target += separator;
        separator = '&';
        target += key;
        target += '=';
        target += key == "_id" ? std::string("-") : value.substr(0, 32);
    }
    return target;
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
    struct stat info {};
    bool ok = ::fstat(file, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::size_t>(info.st_size) <= largestImage;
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

} // namespace

bool isServableName(const std::string& name)
{
    if (name.empty() || name.size() > 255 || name[0] == '.')
        return false;
    for (char c : name) {
        bool fine = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-'
            || c == '_';
        if (!fine)
            return false;
    }
    return true;
}

bool parseScore(const std::string& text, std::int64_t& score)
{
    if (text.empty() || text.size() > 10)
        return false;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    if (value > INT_MAX)
        return false;
    score = value;
    return true;
}

GameServer::GameServer(ServerOptions options, ScoreStore& store)
    : options_(std::move(options))
    , store_(store)
    , idService_(std::make_unique<httplib::Server>())
    , adsSwitch_(std::make_unique<httplib::Server>())
    , promotion_(std::make_unique<httplib::Server>())
{
    configure(*idService_, options_.workers);
    configure(*adsSwitch_, 16);
    configure(*promotion_, 16);
    routeIdService(*idService_);
    routeAdsSwitch(*adsSwitch_);
    routePromotion(*promotion_);
}

GameServer::~GameServer()
{
    stop();
    wait();
}

void GameServer::configure(httplib::Server& http, int workers)
{
    // SO_REUSEADDR lets a restarted server take its ports back at once; the
    // library's default SO_REUSEPORT would let a second server share them.
    // TCP_NODELAY (inherited by every accepted connection): a reply goes out
    // at once instead of waiting for the client's delayed acknowledgement.
    http.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    });
    http.new_task_queue = [workers] { return new httplib::ThreadPool(static_cast<std::size_t>(workers)); };
    http.set_keep_alive_max_count(100000);
    http.set_keep_alive_timeout(idleSeconds);
    http.set_read_timeout(transferSeconds, 0);
    http.set_write_timeout(transferSeconds, 0);
    http.set_payload_max_length(largestBody);
    // The library refuses a request line over 8 KiB; the game's requests
    // are far shorter still, so anything over these is refused at once.
    http.set_pre_routing_handler([](const httplib::Request& request, httplib::Response& response) {
        requestStart = std::chrono::steady_clock::now();
        if (request.target.size() > longestTarget || request.params.size() > mostParameters) {
            response.status = 414;
            response.set_content("request too long\n", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    if (serverLogs(LogLevel::Info)) {
        http.set_logger([](const httplib::Request& request, const httplib::Response& response) {
            double milliseconds
                = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - requestStart).count();
            serverLog(LogLevel::Info, "%s %s %d %.2f ms", request.method.c_str(), loggedTarget(request).c_str(),
                response.status, milliseconds);
        });
    }
}

void GameServer::routeIdService(httplib::Server& http)
{
    http.Get("/getid", [this](const httplib::Request&, httplib::Response& response) {
        std::string secret = newSecret();
        std::int64_t number = 0;
        if (secret.empty() || store_.addPlayer(secret, std::time(nullptr), number) != StoreOutcome::Done)
            return answerJson(response, errorReply, 500);
        answerJson(response, "{\"ec\":0,\"_id\":\"" + std::to_string(number) + "-" + secret + "\"}");
    });
    http.Get("/update", [this](const httplib::Request& request, httplib::Response& response) {
        std::int64_t score = 0;
        if (!request.has_param("_id") || !request.has_param("best_score"))
            return answerJson(response, errorReply);
        std::string id = request.get_param_value("_id");
        std::int64_t number = 0;
        std::string secret;
        if (id.size() > longestId || !splitPlayerId(id, number, secret)
            || !parseScore(request.get_param_value("best_score"), score))
            return answerJson(response, errorReply);
        switch (store_.recordScore(number, secret, score, std::time(nullptr))) {
        case StoreOutcome::Done:
            return answerJson(response, "{\"ec\":0}");
        case StoreOutcome::UnknownPlayer:
            return answerJson(response, errorReply);
        case StoreOutcome::Failed:
            return answerJson(response, errorReply, 500);
        }
    });
    // Does nothing but answer: the ceiling of what the HTTP side can serve.
    http.Get("/noop", [](const httplib::Request&, httplib::Response& response) { answerJson(response, "{\"ec\":0}"); });
    // A board the store cannot read is a failure, never an empty board.
    http.Get("/leaderboard", [this](const httplib::Request&, httplib::Response& response) {
        Leaderboard board;
        if (store_.leaderboard(leaderboardSize, board) != StoreOutcome::Done)
            return answerJson(response, errorReply, 500);
        answerJson(response, leaderboardJson(board));
    });
    http.Get("/", [this](const httplib::Request&, httplib::Response& response) {
        Leaderboard board;
        if (store_.leaderboard(leaderboardSize, board) != StoreOutcome::Done) {
            response.status = 500;
            return response.set_content("The scores cannot be read just now.\n", "text/plain; charset=utf-8");
        }
        response.set_content(leaderboardPage(board), "text/html; charset=utf-8");
    });
}

void GameServer::routeAdsSwitch(httplib::Server& http)
{
    http.Get("/getAds", [this](const httplib::Request&, httplib::Response& response) {
        answerJson(response, "{\"show\":" + std::to_string(options_.adsShow) + "}");
    });
}

void GameServer::routePromotion(httplib::Server& http)
{
    http.Get("/ads", [this](const httplib::Request& request, httplib::Response& response) {
        if (options_.promoImage.empty() || options_.promoUrl.empty())
            return answerJson(response, errorReply);
        // The image is on this very listener, at the address the game reached.
        std::string image = "http://" + hostForLink(request.local_addr) + ":" + std::to_string(Port::promotion)
            + "/promo/" + options_.promoImage;
        std::string reply = "{\"ec\":0,\"url\":\"";
        for (char c : options_.promoUrl) {
            if (c == '"' || c == '\\')
                reply += '\\';
            reply += c;
        }
        answerJson(response, reply + "\",\"focusImage\":\"" + image + "\"}");
    });
    http.Get(R"(/promo/([^/]+))", [this](const httplib::Request& request, httplib::Response& response) {
        std::string name = request.matches[1];
        std::string body;
        if (options_.promoDirectory.empty() || !isServableName(name)
            || !readServableFile(options_.promoDirectory, name, body)) {
            response.status = 404;
            response.set_content("not found\n", "text/plain");
            return;
        }
        response.set_content(body, imageType(name));
    });
}

bool GameServer::bind(std::string& error)
{
    struct Listener {
        httplib::Server& http;
        int port;
    };
    for (Listener listener : { Listener { *idService_, Port::id }, Listener { *adsSwitch_, Port::adsSwitch },
             Listener { *promotion_, Port::promotion } }) {
        if (!listener.http.bind_to_port(options_.bindAddress, listener.port)) {
            error = "cannot listen on " + options_.bindAddress + ":" + std::to_string(listener.port) + ": "
                + std::strerror(errno) + " (is another server running there?)";
            return false;
        }
    }
    return true;
}

void GameServer::start()
{
    for (httplib::Server* http : { idService_.get(), adsSwitch_.get(), promotion_.get() })
        listeners_.emplace_back([http] { http->listen_after_bind(); });
    // A stop that came before a listener is running would not reach it, and
    // waiting for that listener would never end: so start returns only once
    // all three run.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (httplib::Server* http : { idService_.get(), adsSwitch_.get(), promotion_.get() })
        while (!http->is_running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void GameServer::stop()
{
    for (httplib::Server* http : { idService_.get(), adsSwitch_.get(), promotion_.get() })
        http->stop();
}

void GameServer::wait()
{
    for (std::thread& listener : listeners_)
        if (listener.joinable())
            listener.join();
    listeners_.clear();
}

} // namespace server
