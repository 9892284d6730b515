/*
 * Answers the game's HTTP requests on three ports and sees the work they start through to its end.
 * serve checks size and method and chooses by port; short answers are given at once, while board
 * reads and replays move to workers_. New players and scores go to the store through write, which
 * counts them until their callbacks have run. A replay passes from takeReplay through the
 * verification queue to settleReplay, carrying its answer along. wait takes these stages down in
 * the order in which work flows through them.
 */
#include "server/GameServer.h"

#include "engine/Log.h"
#include "protocol/GameProtocol.h"
#include "replay/Replay.h"
#include "server/Replies.h"
#include "server/RequestParsing.h"

#include <cerrno>
#include <charconv>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/random.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace server {

namespace {

// Bounds the memory one image takes, since readServableFile loads the whole file into the reply.
constexpr std::size_t largestImage = 8 * 1024 * 1024;
// Longer ids are refused before splitPlayerId has to look at them.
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
        // getrandom may deliver fewer bytes than asked for or be interrupted by a signal, so the
        // loop goes on from where it stopped until all 16 are there.
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // An empty string means failure; newPlayer tests for it and creates no player.
            return {};
        }
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string secret;
    for (unsigned char byte : bytes) {
        // High half first: the byte 0x2f becomes "2" and then "f", so 16 bytes give 32 characters.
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

// With the default status of 200 the failure is told in the body alone, as for a bad id or score.
// Callers pass 500 when the server itself could not do its part.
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
    // A colon marks an IPv6 address, which a URL needs in brackets so that its own colons are not
    // taken for the one before the port.
    if (address.find(':') != std::string::npos)
        return "[" + address + "]";
    return address;
}

bool readServableFile(const std::string& directory, const std::string& name, std::string& body)
{
    int folder = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    // O_NOFOLLOW refuses a name that is a symbolic link, and O_NONBLOCK keeps the open from
    // hanging on a named pipe, which the regular-file test then turns down. The caller has already
    // passed the name through isServableName.
    int file = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    ::close(folder);
    if (file < 0)
        return false;
    struct stat info { };
    // The tests look at the open descriptor and not at the name, so they hold for the very file
    // that is read below, even if the name is given to another file meanwhile.
    bool ok
        = ::fstat(file, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::size_t>(info.st_size) <= largestImage;
    if (ok) {
        body.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (ok && done < body.size()) {
            ssize_t got = ::read(file, body.data() + done, body.size() - done);
            if (got < 0 && errno == EINTR)
                continue;
            // A read of zero bytes here means the file has shrunk since its size was taken; that
            // counts as a failure, so a body padded with zeros is not served.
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
    // "Banner.JPG" gives "jpg" and so image/jpeg. A name without a dot has an empty extension and
    // falls through to the general type.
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

HttpReply tryLater()
{
    return { 503, "application/json", tryLaterJson(), "Retry-After: 1\r\n" };
}

void logVerdict(std::int64_t number, const verify::Verdict& verdict)
{
    // verdict.game may be read only in the verified branch; a refusal is built without a game.
    if (verdict.verified())
        LOG_INFO("replay of player %lld: verified, score %d in %u steps", static_cast<long long>(number),
            verdict.game->score, verdict.game->steps);
    else
        LOG_INFO("replay of player %lld: refused, %s", static_cast<long long>(number),
            escapedForLog(verdict.reason).c_str());
}

HttpLimits limitsOf(const ServerOptions& options)
{
    HttpLimits limits;
    // Only a replay comes with a body, and only to its own path.
    limits.bodyRoutes.push_back(
        { protocol::port::id, protocol::path::replay, static_cast<std::size_t>(protocol::largestReplay) });
    limits.bodiesBusy = tryLater();
    limits.connections = options.connections;
    limits.connectionsPerAddress = options.connectionsPerAddress;
    // Zero or less means choose by the machine: 4 hardware threads give 4, 32 give 8.
    // hardware_concurrency may answer 0 when it does not know, which the clamp raises to 1.
    limits.threads = options.threads > 0 ? options.threads
                                         : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    return limits;
}

} // namespace

// The parameter is moved from first, so the later initialisers read options_ instead. That member
// has to stay declared ahead of those built from it, because members are initialised in the order
// of their declaration.
GameServer::GameServer(ServerOptions options, ScoreStore& store)
    : options_(std::move(options))
    , store_(store)
    , idLimit_(options_.idsPerMinute)
    , frameBudget_(options_.replayFramesPerMinute)
    , workers_(options_.workers)
    , verifierSettings_ { options_.gameVersion.empty() ? std::string(SNAKE_VERSION) : options_.gameVersion }
    , http_(limitsOf(options_), *this)
{
    // By default half the hardware threads play replays, leaving the rest for serving: 8 give 4
    // verifiers, while 1 or an unknown count still gives one.
    int verifiers = options_.verifiers > 0 ? options_.verifiers
                                           : static_cast<int>(std::max(1u, std::thread::hardware_concurrency() / 2));
    // The queue knows nothing of players or answers: it hands back the job with its verdict, and
    // the job's own settle, set in takeReplay, does the rest. The lower bounds of 1 keep a zero or
    // negative option from making a queue that can hold nothing.
    verifications_ = std::make_unique<VerificationQueue>(
        static_cast<std::size_t>(std::max(1, options_.replayQueue)), verifiers, verifierSettings_,
        [](const VerificationQueue::Job& job, const verify::Verdict& verdict) {
            if (job.settle)
                job.settle(job.replayBytes, verdict);
        },
        static_cast<std::size_t>(std::max(1, options_.replayQueuePerAddress)));
}

GameServer::~GameServer()
{
    // Worker tasks, verification jobs and write callbacks hold a plain pointer to this server, so
    // they have to be finished before its members are destroyed.
    stop();
    wait();
}

engine::Result<void> GameServer::bind()
{
    // The web game is loaded before a port is opened, so a directory that fails to load ends the
    // start with nothing listening. Without a directory this step is passed over.
    if (!options_.playDirectory.empty()) {
        engine::Result<WebGame> loaded = WebGame::load(options_.playDirectory);
        if (!loaded)
            return engine::makeError(loaded.error());
        webGame_ = std::move(*loaded);
    }
    // The first port that cannot be opened ends the loop, and its error is returned as it is.
    for (int port : { protocol::port::id, protocol::port::adsSwitch, protocol::port::promotion })
        if (engine::Result<void> listening = http_.listen(options_.bindAddress, port); !listening)
            return listening;
    return {};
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
    // Once http_ has ended, no new request reaches workers_, and once those have finished, none
    // submits a replay. Resetting verifications_ any earlier could leave a running takeReplay with
    // a null pointer.
    http_.wait();
    workers_.finish();
    // The replays still waiting are turned away and the ones being played
    // answered, to connections that no longer run.
    verifications_.reset();
    std::unique_lock guard(writesLock_);
    writesDone_.wait(guard, [this] { return writesOpen_ == 0; });
}

std::size_t GameServer::replaysInPlay() const
{
    // The queue is gone once wait has run, and the count is then zero.
    return verifications_ ? verifications_->playing() : 0;
}

void GameServer::serve(HttpRequest& request, HttpAnswer answer)
{
    // Tested before the path is compared or a parameter looked up, so the handlers below work on
    // requests of bounded size.
    if (request.target.size() > longestTarget || request.parameters.size() > mostParameters)
        return answer({ 414, "text/plain", "request too long\n", {} });
    bool replayPath = request.port == protocol::port::id && request.path == protocol::path::replay;
    if (replayPath && request.method != HttpMethod::Post)
        return answer({ 405, "text/plain", "a replay is sent with POST\n", "Allow: POST\r\n" });
    // Together with the test above this leaves POST to the replay path alone; the handlers for
    // other paths need to tell only GET from HEAD.
    if (!replayPath && (request.method == HttpMethod::Other || request.method == HttpMethod::Post))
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

void GameServer::serveIds(HttpRequest& request, HttpAnswer& answer)
{
    const std::string& path = request.path;
    if (path == protocol::path::noop)
        return answer(json(doneJson()));
    if (WebGame::owns(path))
        return answer(webGame_.reply(path, acceptsGzip(request.acceptEncoding), request.ifNoneMatch));
    // Both paths write to the store, while a HEAD request is expected to change nothing.
    bool changes = path == protocol::path::getId || path == protocol::path::update;
    if (changes && request.method == HttpMethod::Head)
        return answer({ 405, "text/plain", "a HEAD request changes nothing: use GET\n", "Allow: GET\r\n" });
    if (path == protocol::path::getId) {
        int retryAfter = 0;
        // The limit is charged before a secret is made or the store is asked, so a refused request
        // costs neither.
        if (!idLimit_.take(std::string(request.peerAddress), std::chrono::steady_clock::now(), retryAfter))
            return answer(
                { 429, "application/json", errorCodeJson(1), "Retry-After: " + std::to_string(retryAfter) + "\r\n" });
        return newPlayer(answer);
    }
    if (path == protocol::path::update) {
        const std::string* id = request.parameter(protocol::parameter::playerId);
        const std::string* score = request.parameter(protocol::parameter::bestScore);
        if (!id || !score)
            return answer(errorReply());
        return update(*id, *score, answer);
    }
    if (path == protocol::path::replay) {
        const std::string* id = request.parameter(protocol::parameter::playerId);
        std::optional<PlayerId> player;
        // The order matters: the pointer is tested before it is used, the length before the id is
        // split, and past this line player holds a value.
        if (!id || id->size() > longestId || !(player = splitPlayerId(*id)))
            return answer(errorReply());
        // The task may run after this call has returned, so it owns copies or moved values of what
        // it needs and keeps no reference to the request.
        return workers_.run(
            [this, number = player->number, secret = std::move(player->secret), bytes = std::move(request.body),
                address = std::string(request.peerAddress), answer = SharedAnswer(std::move(answer))]() mutable {
                takeReplay(number, secret, bytes, address, answer.answer());
            });
    }
    std::string replays = protocol::path::verifiedReplays;
    // Something must follow the prefix; the bare prefix falls through to the tests below. What
    // follows is still unchecked text, which serveVerifiedReplay parses.
    if (path.size() > replays.size() && path.compare(0, replays.size(), replays) == 0)
        return workers_.run(
            [this, number = path.substr(replays.size()), answer = SharedAnswer(std::move(answer))]() mutable {
                serveVerifiedReplay(number, answer.answer());
            });
    // A board the store cannot read is a failure, never an empty board.
    if (path == protocol::path::leaderboard)
        return workers_.run([this, answer = SharedAnswer(std::move(answer))] {
            Stored<Boards> read = readBoards();
            if (!read.done())
                return answer(errorReply(500));
            const auto& [board, verified, unverified] = read.value;
            // Unless every score is asked for, the board a game reads is
            // the verified one, so that no unverified claim ranks anywhere.
            answer(json(leaderboardJson(boardView() == BoardView::Mixed ? board : verified, verified, unverified)));
        });
    if (path == protocol::path::leaderboardPage)
        return workers_.run([this, answer = SharedAnswer(std::move(answer))] {
            Stored<Boards> read = readBoards();
            if (!read.done())
                return answer({ 500, "text/plain; charset=utf-8", "The scores cannot be read just now.\n", {} });
            const auto& [board, verified, unverified] = read.value;
            answer({ 200, "text/html; charset=utf-8",
                leaderboardPage(board, verified, unverified, boardView(), webGame_.serves()), {} });
        });
    if (path == protocol::path::health)
        return workers_.run([this, answer = SharedAnswer(std::move(answer))] {
            // The check asks the store, so it runs on a worker, and the HTTP status carries the
            // result for callers that do not read the body.
            bool answers = store_.check() == StoreOutcome::Done;
            answer(json(healthJson(answers), answers ? 200 : 503));
        });
    answer(notFound());
}

void GameServer::write(WriteDone done, const std::function<void(WriteDone counted)>& start)
{
    // The answer lets go of its connection before the write stops being
    // counted, so that no connection outlives the server.
    WriteDone counted = [this, done = std::move(done)](StoreOutcome outcome, std::int64_t number) mutable {
        {
            WriteDone answering = std::move(done);
            answering(outcome, number);
        }
        if (writesOpen_.fetch_sub(1) == 1) {
            std::lock_guard guard(writesLock_);
            writesDone_.notify_all();
        }
    };
    // Counted before start runs, since the store may call back before start returns; the count
    // would otherwise drop before it had risen. start is called within this function, which is why
    // callers may hand in lambdas that refer to their local variables.
    ++writesOpen_;
    start(std::move(counted));
}

void GameServer::newPlayer(HttpAnswer& answer)
{
    std::string secret = newSecret();
    if (secret.empty())
        return answer(errorReply(500));
    // The callback keeps its own copy of the secret because it may run after this function has
    // returned. The number comes from the store, so the id can be put together only here: player
    // 42 gets "42-" followed by the 32 digits.
    WriteDone done = [answer = SharedAnswer(std::move(answer)), secret](StoreOutcome outcome, std::int64_t number) {
        if (outcome != StoreOutcome::Done)
            return answer(errorReply(500));
        answer(json(playerIdJson(std::to_string(number) + "-" + secret)));
    };
    write(
        std::move(done), [&](WriteDone counted) { store_.addPlayer(secret, std::time(nullptr), std::move(counted)); });
}

void GameServer::update(const std::string& id, const std::string& scoreText, HttpAnswer& answer)
{
    // The length is tested first, and both texts must parse before the store is involved, so a
    // malformed request is answered without opening a write.
    std::optional<PlayerId> player = id.size() > longestId ? std::nullopt : splitPlayerId(id);
    std::optional<std::int64_t> score = parseScore(scoreText);
    if (!player || !score)
        return answer(errorReply());
    WriteDone done = [answer = SharedAnswer(std::move(answer))](StoreOutcome outcome, std::int64_t) {
        switch (outcome) {
        case StoreOutcome::Done:
            return answer(json(doneJson()));
        // A wrong id is the caller's error and keeps status 200 with an error code; a failed store
        // is the server's and gives 500.
        case StoreOutcome::UnknownPlayer:
            return answer(errorReply());
        case StoreOutcome::Failed:
            return answer(errorReply(500));
        }
    };
    write(std::move(done), [&](WriteDone counted) {
        store_.recordScore(player->number, player->secret, *score, std::time(nullptr), std::move(counted));
    });
}

BoardView GameServer::boardView() const
{
    // verifiedOnly wins when both options are set.
    if (options_.verifiedOnly)
        return BoardView::VerifiedOnly;
    return options_.mixedBoard ? BoardView::Mixed : BoardView::Trusted;
}

Stored<GameServer::Boards> GameServer::readBoards()
{
    Stored<Boards> read;
    // With verified scores only, the board of all scores is never read.
    if (!options_.verifiedOnly) {
        Stored<Leaderboard> board = store_.leaderboard(leaderboardSize);
        if (!board.done())
            return read;
        read.value.board = std::move(board.value);
    }
    Stored<Leaderboard> verified = store_.verifiedLeaderboard(leaderboardSize);
    if (!verified.done())
        return read;
    read.value.verified = std::move(verified.value);
    // Worked out from the two boards just read, so it has to come after both. With verifiedOnly
    // set, the full board and this list stay empty.
    if (!options_.verifiedOnly)
        read.value.unverified = unverifiedScores(read.value.board, read.value.verified);
    // Set last, so that a read which stops halfway is not reported as done. The early returns
    // leave the outcome as Stored starts it, which must therefore be something other than Done.
    read.outcome = StoreOutcome::Done;
    return read;
}

void GameServer::takeReplay(std::int64_t number, const std::string& secret, const std::string& bytes,
    const std::string& address, HttpAnswer& answer)
{
    // The player is checked before the replay is decoded, so an unknown id costs neither decoding
    // nor frames. The id goes to the store again when the game is recorded, which can be much
    // later.
    switch (store_.checkPlayer(number, secret)) {
    case StoreOutcome::Done:
        break;
    case StoreOutcome::UnknownPlayer:
        return answer(errorReply());
    case StoreOutcome::Failed:
        return answer(errorReply(500));
    }
    // Reading a replay is linear in its bytes, a fraction of a millisecond
    // at the largest; playing it is what waits in the queue.
    engine::Result<replay::Replay> read = replay::decode(bytes);
    // Bytes that do not decode and replays refused without being played end up in the same
    // variable, so both are logged and answered in one place.
    std::optional<verify::Verdict> refused;
    if (!read)
        refused = verify::Verdict { std::nullopt, verify::Refusal::Unreadable, read.error(), {} };
    else
        refused = verify::refusalOnItsFace(*read, verifierSettings_);
    if (refused) {
        logVerdict(number, *refused);
        return answer(json(verdictJson(*refused)));
    }
    // The frames it claims are what playing it may cost: over the address's
    // budget, it is not played now. A replay refused above cost next to
    // nothing and is not charged.
    // At least one, so that even a claim of no play takes its turn.
    std::int64_t frames = std::max<std::int64_t>(1, read->finalStep);
    int retryAfter = 0;
    // Kept for the giveBack after a failed submit, so that the frames return to the same minute
    // they were taken from.
    auto now = std::chrono::steady_clock::now();
    if (!frameBudget_.take(address, frames, now, retryAfter))
        return answer(
            { 429, "application/json", tryLaterJson(), "Retry-After: " + std::to_string(retryAfter) + "\r\n" });
    // Kept as this server writes it, so that the same game sent in another
    // encoding is still the same replay.
    VerificationQueue::Job job;
    job.playerId = std::to_string(number);
    job.replayBytes = replay::encode(*read);
    job.address = address;
    job.frames = static_cast<std::uint64_t>(frames);
    // The answer is shared by the job and this worker, so that a full
    // queue, which drops the job, still leaves it here to say so.
    SharedAnswer waiting(std::move(answer));
    // Runs after the replay has been played, when this call may have returned, so everything but
    // the server is captured by value. The canonical bytes come back from the job and need no
    // second copy here.
    job.settle = [this, number, secret, waiting](const std::string& canonical, const verify::Verdict& verdict) {
        settleReplay(number, secret, canonical, verdict, waiting.answer());
    };
    // Turned away to make room for another address's replay: its frames
    // were not played, and it may come again.
    job.turnedAway = [this, waiting, address, frames] {
        // The time is read afresh because the job may have waited a while since its frames were
        // taken.
        frameBudget_.giveBack(address, frames, std::chrono::steady_clock::now());
        waiting(tryLater());
    };
    if (!verifications_->submit(std::move(job))) {
        frameBudget_.giveBack(address, frames, now);
        waiting(tryLater());
    }
}

void GameServer::settleReplay(std::int64_t number, const std::string& secret, const std::string& canonical,
    const verify::Verdict& verdict, HttpAnswer& answer)
{
    // A refused replay ends here without touching the store; past this test verdict.game may be
    // read.
    if (!verdict.verified()) {
        logVerdict(number, verdict);
        return answer(json(verdictJson(verdict)));
    }
    VerifiedGameRecord game;
    game.score = verdict.game->score;
    game.gameType = verdict.game->gameType;
    game.level = verdict.game->level;
    game.steps = verdict.game->steps;
    game.time = std::time(nullptr);
    game.replay = canonical;
    // Hashed over the canonical bytes and not those received, so two encodings of one game give
    // the same hash.
    game.replayHash = sha256(canonical);
    game.traceHash = sha256(verdict.trace);
    Stored<bool> recorded = store_.recordVerifiedGame(number, secret, game);
    switch (recorded.outcome) {
    case StoreOutcome::Done:
        break;
    case StoreOutcome::UnknownPlayer:
        return answer(errorReply());
    case StoreOutcome::Failed:
        return answer(errorReply(500));
    }
    // The store did its work but found the game under another player. The client gets a refusal
    // made here, although the replay itself played out correctly.
    if (recorded.value) { // taken by another
        verify::Verdict refused { std::nullopt, verify::Refusal::NotReproduced,
            "replay: already verified for another player", {} };
        logVerdict(number, refused);
        return answer(json(verdictJson(refused)));
    }
    // Reached only after the store has recorded the game, so a client is not told of a verified
    // game that was then lost.
    logVerdict(number, verdict);
    answer(json(verdictJson(verdict)));
}

void GameServer::serveVerifiedReplay(const std::string& numberText, HttpAnswer& answer)
{
    std::int64_t number = 0;
    auto [end, failure] = std::from_chars(numberText.data(), numberText.data() + numberText.size(), number);
    // from_chars accepts a minus sign and leading zeros and stops at the first other character, so
    // these tests leave one spelling for each player: "7" passes, while "07", "-7", "0" and "7x"
    // do not.
    if (failure != std::errc() || end != numberText.data() + numberText.size() || number <= 0 || numberText[0] == '0')
        return answer({ 404, "text/plain", "not found\n", {} });
    Stored<std::string> replay = store_.verifiedReplay(number);
    switch (replay.outcome) {
    case StoreOutcome::Done:
        break;
    // Here the outcome covers a player without a verified game, hence a 404 and not the error code
    // used elsewhere.
    case StoreOutcome::UnknownPlayer:
        return answer({ 404, "text/plain", "this player has no verified game\n", {} });
    case StoreOutcome::Failed:
        return answer({ 500, "text/plain", "the replay cannot be read just now\n", {} });
    }
    answer({ 200, "application/octet-stream", std::move(replay.value),
        "Content-Disposition: attachment; filename=\"" + verifiedReplayFileName(number) + "\"\r\n" });
}

void GameServer::servePromotion(const HttpRequest& request, HttpAnswer& answer)
{
    const std::string& path = request.path;
    if (path == protocol::path::promotion) {
        // A promotion needs both its image and its link; with either missing the game gets the
        // error code at status 200.
        if (options_.promoImage.empty() || options_.promoUrl.empty())
            return answer(errorReply());
        // The image is on this very listener, at the address the game reached.
        std::string image = "http://" + hostForLink(std::string(request.localAddress)) + ":"
            + std::to_string(protocol::port::promotion) + protocol::path::promotionImages + options_.promoImage;
        return answer(json(promotionJson(options_.promoUrl, image)));
    }
    std::string prefix = protocol::path::promotionImages;
    // Accepts a single name directly under the prefix: "a.png" is looked up, while "a/b.png" or
    // nothing at all goes on to the general 404.
    if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0
        && path.find('/', prefix.size()) == std::string::npos) {
        std::string name = path.substr(prefix.size());
        std::string body;
        // Evaluated left to right, so the disk is reached only with a directory set and a name
        // that passed. The three failures share one answer, which does not tell them apart.
        if (options_.promoDirectory.empty() || !isServableName(name)
            || !readServableFile(options_.promoDirectory, name, body))
            return answer({ 404, "text/plain", "not found\n", {} });
        return answer({ 200, imageType(name), std::move(body), {} });
    }
    answer(notFound());
}

} // namespace server
