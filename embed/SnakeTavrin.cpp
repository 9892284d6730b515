// The C interface: every call is checked here (the handle, the thread, the
// arguments) before it reaches the one game, so that a host's mistake is an
// error it can read and never a crash.
#include "embed/CallbackHost.h"
#include "embed/EmbeddedGame.h"
#include "embed/snake_tavrin.h"
#include "engine/Log.h"

#include <cmath>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

// Turns plain C calls into calls on one EmbeddedGame and its answers into status codes, with the
// reason for a refusal kept per thread for snake_last_error. Creation validates the config, wraps
// the host's function tables in C++ callables, starts the game and publishes its handle together
// with the calling thread. From then on the calls on the game pass through withGame, which asks
// admit first, marks the handle busy and runs a small body; destroy asks admit itself, because the
// handle does not outlive it. The live handle and its thread are shared state under gameLock,
// while the game itself runs outside that lock.
struct SnakeGame {
    std::unique_ptr<EmbeddedGame> game;
    // Set while the game runs a call; the host's functions it calls then
    // must not call back in (destroying the game under its own feet).
    bool busy = false;
    // The host's log sink took the log's lines at create; destroy gives them
    // back to standard error.
    bool hostLog = false;
};

namespace {

// The largest picture side taken: far beyond any screen, and small enough
// that the picture's bytes are counted without overflow.
constexpr std::int32_t largestSide = 16384;

// The one game and its thread. Guarded, because a call from another thread
// reads them to be refused.
std::mutex gameLock;
// Null before the first create and after a destroy. It owns the handle: create releases a
// unique_ptr into it and destroy deletes it.
SnakeGame* liveGame = nullptr;
// Means something only while liveGame is set; destroy leaves the old value, and admit looks at
// liveGame first.
std::thread::id gameThread;

// One message per thread, so that a call refused on a foreign thread leaves its reason there and
// does not overwrite what the game's thread is about to read.
thread_local std::string lastError;

// Hands the status back so that a check can store its reason and leave in one return statement.
std::int32_t fail(std::int32_t status, std::string message)
{
    lastError = std::move(message);
    return status;
}

// For create and destroy, which do not go through withGame and so must clear an older message
// themselves.
std::int32_t succeed()
{
    lastError.clear();
    return SNAKE_OK;
}

// Whether `game` is the live game and this is its thread.
std::int32_t admit(const char* function, const SnakeGame* game)
{
    std::lock_guard lock(gameLock);
    // The handle is compared as an address before anything in it is read, so a destroyed or
    // invented pointer is refused here without being followed. The busy test below depends on this
    // order.
    if (!liveGame || game != liveGame)
        return fail(SNAKE_ERROR_NO_GAME,
            std::string(function) + ": no game" + (liveGame ? " at this handle" : " (not created, or destroyed)"));
    if (std::this_thread::get_id() != gameThread) {
        LOG_WARNING("%s: refused, called on another thread than the game's", function);
        return fail(SNAKE_ERROR_WRONG_THREAD, std::string(function) + ": called on another thread than the game's");
    }
    // Read only once the thread is known to be the game's own, since busy is a plain bool that
    // this thread alone writes.
    if (game->busy)
        return fail(SNAKE_ERROR_REENTERED, std::string(function) + ": called from inside the game's call to its host");
    return SNAKE_OK;
}

// Runs `body` on the game once the call is admitted; the game is busy meanwhile.
template <typename Body> std::int32_t withGame(const char* function, SnakeGame* game, Body body)
{
    // The refusal's message was stored by admit, so it has to be left alone here.
    if (std::int32_t refused = admit(function, game); refused != SNAKE_OK)
        return refused;
    // Cleared before the body and not after it, so that a message the body stores with fail
    // survives, while SNAKE_OK and SNAKE_ENDED leave none.
    lastError.clear();
    game->busy = true;
    // A return inside the body ends only the lambda, so its early refusals still come back here
    // and busy is taken off again.
    std::int32_t status = body(*game->game);
    game->busy = false;
    return status;
}

std::string number(double value)
{
    // Six significant digits with sign and exponent, such as -1.23457e+308, take far less than 32
    // characters. Infinities and NaN come out as words, which the messages about bad numbers need.
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The configuration's size before the ways in were added: what hosts built
// then pass, and still accepted.
constexpr std::size_t firstConfigSize = offsetof(SnakeGameConfig, resources);

// A member the host's structure has only if it is large enough (its end
// within config.size); null otherwise.
#define SNAKE_CONFIG_MEMBER(config, field)                                                                             \
    ((config).size >= offsetof(SnakeGameConfig, field) + sizeof((config).field) ? (config).field : nullptr)

// The reader structure is captured by value, so the host's own copy may go after create; its
// context and functions must stay valid for as long as the game reads resources. A missing
// resource and an unreadable one are reported as different problems, so the caller can tell them
// apart.
engine::FileUtils::ResourceReader resourceReader(const SnakeResourceReader& reader)
{
    return [reader](const std::string& name,
               engine::FileUtils::ReadProblem& problem) -> engine::Result<std::vector<std::uint8_t>> {
        const std::uint8_t* bytes = nullptr;
        std::size_t count = 0;
        void* handle = nullptr;
        std::int32_t status = reader.open(reader.context, name.c_str(), &bytes, &count, &handle);
        if (status == SNAKE_RESOURCE_MISSING) {
            problem = engine::FileUtils::ReadProblem::Missing;
            return engine::makeError("the host has no resource " + name);
        }
        // A null pointer with a count of 0 is an empty resource and passes; with a count above 0
        // it is unreadable. In that case open did succeed, so its handle is still closed. After a
        // failing status close is not called, so the host's open must leave nothing behind when it
        // fails.
        if (status != SNAKE_OK || (!bytes && count > 0)) {
            if (status == SNAKE_OK && reader.close)
                reader.close(reader.context, handle);
            problem = engine::FileUtils::ReadProblem::Unreadable;
            return engine::makeError("the host's reader cannot read " + name + " (status " + std::to_string(status)
                + (status == SNAKE_OK ? ", no bytes)" : ")"));
        }
        // Copied before close, because the bytes belong to the host and may be gone once the
        // handle is closed.
        std::vector<std::uint8_t> copy(bytes, bytes + count);
        if (reader.close)
            reader.close(reader.context, handle);
        problem = engine::FileUtils::ReadProblem::None;
        return copy;
    };
}

// Builds the C request on the stack for each send. The header array, the strings and the body it
// points to are borrowed for the length of that call, so a host that sends later must copy what it
// needs. The id is what the host gives back in snake_game_http_reply or snake_game_http_fail.
engine::HostHttpClient::Transport httpTransport(const SnakeHttpTransport& transport)
{
    return [transport](const engine::HostHttpClient::Outgoing& outgoing) {
        std::vector<SnakeHttpHeader> headers;
        headers.reserve(outgoing.headers.size());
        for (const auto& [name, value] : outgoing.headers)
            headers.push_back({ name.c_str(), value.c_str() });
        SnakeHttpRequest request {};
        request.size = sizeof request;
        request.id = outgoing.id;
        request.method = outgoing.method;
        request.url = outgoing.url->c_str();
        // Empty headers and an empty body go out as null with a count of 0, so the host must look
        // at the counts before it follows the pointers.
        request.headers = headers.empty() ? nullptr : headers.data();
        request.headerCount = static_cast<int32_t>(headers.size());
        request.body = outgoing.body->empty() ? nullptr : reinterpret_cast<const uint8_t*>(outgoing.body->data());
        request.bodyBytes = outgoing.body->size();
        request.connectTimeoutMilliseconds = static_cast<int32_t>(outgoing.connectTimeout.count());
        request.transferTimeoutMilliseconds = static_cast<int32_t>(outgoing.transferTimeout.count());
        transport.send(transport.context, &request);
    };
}

engine::LogSink logSink(const SnakeLogSink& sink)
{
    return [sink](engine::LogLevel level, std::string_view line) {
        // A string_view need not end in a NUL, which the C function needs; the copy adds it and
        // lives until write returns.
        std::string text(line);
        sink.write(sink.context, static_cast<int32_t>(level), text.c_str());
    };
}

std::int32_t checkConfig(const SnakeGameConfig& config)
{
    const char* f = "snake_game_create";
    auto bad = [f](const std::string& what) { return fail(SNAKE_ERROR_ARGUMENT, std::string(f) + ": " + what); };
    // Must come first: the size tells which members the host's structure has at all. A size of
    // exactly firstConfigSize is accepted, and the three lookups below then give null, because
    // each of those members ends beyond it.
    if (config.size < firstConfigSize)
        return bad("config.size is " + std::to_string(config.size) + ", at least " + std::to_string(firstConfigSize)
            + " expected (sizeof(SnakeGameConfig))");
    const SnakeResourceReader* resources = SNAKE_CONFIG_MEMBER(config, resources);
    const SnakeHttpTransport* http = SNAKE_CONFIG_MEMBER(config, http);
    const SnakeLogSink* log = SNAKE_CONFIG_MEMBER(config, log);
    // A reader can stand in for the directory, so only the lack of both is refused.
    if ((!config.resourceDirectory || !*config.resourceDirectory) && !resources)
        return bad("no resource directory and no resource reader");
    // The nested structures state their own size too. A larger one is accepted, and only the
    // members known here are read.
    if (resources && (resources->size < sizeof(SnakeResourceReader) || !resources->open))
        return bad("resources.size is " + std::to_string(resources->size) + ", at least "
            + std::to_string(sizeof(SnakeResourceReader)) + " expected, and open must not be null");
    if (http && (http->size < sizeof(SnakeHttpTransport) || !http->send))
        return bad("http.size is " + std::to_string(http->size) + ", at least "
            + std::to_string(sizeof(SnakeHttpTransport)) + " expected, and send must not be null");
    if (log && (log->size < sizeof(SnakeLogSink) || !log->write))
        return bad("log.size is " + std::to_string(log->size) + ", at least " + std::to_string(sizeof(SnakeLogSink))
            + " expected, and write must not be null");
    if (!config.writableDirectory || !*config.writableDirectory)
        return bad("no writable directory");
    if (config.widthPixels <= 0 || config.heightPixels <= 0)
        return bad("the picture's size must be positive, not " + std::to_string(config.widthPixels) + "x"
            + std::to_string(config.heightPixels));
    // At the limit a tightly packed picture takes 16384 x 16384 x 4 = 1,073,741,824 bytes, which
    // still fits a signed 32-bit count.
    if (config.widthPixels > largestSide || config.heightPixels > largestSide)
        return bad("the picture's sides may be at most " + std::to_string(largestSide) + " pixels, not "
            + std::to_string(config.widthPixels) + "x" + std::to_string(config.heightPixels));
    // The finite test is needed besides the comparison: NaN <= 0 is false, so NaN would otherwise
    // pass as a density.
    if (!std::isfinite(config.density) || config.density <= 0)
        return bad("the density must be a positive number, not " + number(config.density));
    if (config.layout != SNAKE_LAYOUT_STANDARD && config.layout != SNAKE_LAYOUT_IOS)
        return bad("unknown layout " + std::to_string(config.layout));
    if (config.host && config.host->size < sizeof(SnakeHostCalls))
        return bad("host.size is " + std::to_string(config.host->size) + ", at least "
            + std::to_string(sizeof(SnakeHostCalls)) + " expected (sizeof(SnakeHostCalls))");
    return SNAKE_OK;
}

} // namespace

extern "C" {

int32_t snake_game_create(const SnakeGameConfig* config, SnakeGame** game)
{
    if (!config || !game)
        return fail(SNAKE_ERROR_ARGUMENT, "snake_game_create: the config and the handle's place must not be null");
    *game = nullptr;
    // The handle's place is already null by now, so every failure from here on leaves the host
    // with a null handle and not an old one.
    if (std::int32_t status = checkConfig(*config); status != SNAKE_OK)
        return status;
    {
        // Held only for the look at liveGame. The launch runs host functions, and one that called
        // back into this interface would wait for ever on a lock its own thread held; without it,
        // that call is simply answered with no game.
        std::lock_guard lock(gameLock);
        if (liveGame)
            return fail(SNAKE_ERROR_ALREADY_CREATED, "snake_game_create: a game exists already; one per process");
    }
    EmbeddedSetup setup;
    setup.resourceDirectory = config->resourceDirectory ? config->resourceDirectory : "";
    setup.writableDirectory = config->writableDirectory;
    setup.widthPixels = config->widthPixels;
    setup.heightPixels = config->heightPixels;
    setup.density = config->density;
    setup.iosLayout = config->layout == SNAKE_LAYOUT_IOS;
    setup.serverHost = config->serverHost ? config->serverHost : "";
    if (config->host)
        setup.host = std::make_unique<CallbackHost>(*config->host);
    if (const SnakeResourceReader* resources = SNAKE_CONFIG_MEMBER(*config, resources))
        setup.resourceReader = resourceReader(*resources);
    if (const SnakeHttpTransport* http = SNAKE_CONFIG_MEMBER(*config, http)) {
        setup.httpTransport = httpTransport(*http);
        // Cancelling is optional for a host. The structure is copied into the lambda because http
        // points into the host's config, which need not outlive this call.
        if (http->cancel) {
            SnakeHttpTransport copy = *http;
            setup.httpCancel = [copy](std::int64_t id) { copy.cancel(copy.context, id); };
        }
    }
    // The sink takes the lines of the launch already.
    const SnakeLogSink* log = SNAKE_CONFIG_MEMBER(*config, log);
    if (log)
        engine::setLogSink(logSink(*log));
    auto created = EmbeddedGame::create(std::move(setup));
    if (!created) {
        // The host may drop its sink's context after a failed create, so the log must not keep
        // calling it.
        if (log)
            engine::setLogSink({});
        return fail(SNAKE_ERROR_CANNOT_START, "snake_game_create: " + created.error());
    }
    // The handle is filled in completely before liveGame points to it, since admit lets calls
    // through from that moment. The thread that runs create becomes the only one whose calls are
    // admitted.
    auto handle = std::make_unique<SnakeGame>();
    handle->game = std::move(*created);
    handle->hostLog = log != nullptr;
    std::lock_guard lock(gameLock);
    liveGame = handle.release();
    gameThread = std::this_thread::get_id();
    *game = liveGame;
    return succeed();
}

int32_t snake_game_destroy(SnakeGame* game)
{
    // withGame would not do here: after its body it writes busy back into the handle, which this
    // function has deleted by then.
    if (std::int32_t refused = admit("snake_game_destroy", game); refused != SNAKE_OK)
        return refused;
    // The game goes while it is still the live one, so that nothing the
    // host does meanwhile could start a second.
    game->busy = true;
    // Runs the game's destructor, and with it the saving, without holding gameLock. A host
    // function called meanwhile that calls back in is refused as re-entered, since busy is set and
    // the handle is still the live one.
    game->game.reset();
    // Read now, because the handle is deleted before the flag is used.
    bool hostLog = game->hostLog;
    {
        std::lock_guard lock(gameLock);
        delete liveGame;
        liveGame = nullptr;
    }
    // Given back last, so that lines logged while the game shuts down still reach the host.
    if (hostLog)
        engine::setLogSink({});
    return succeed();
}

int32_t snake_game_step(SnakeGame* game, double elapsedSeconds)
{
    return withGame("snake_game_step", game, [&](EmbeddedGame& embedded) -> std::int32_t {
        // Zero is a valid step. NaN fails the finite test, as it would slip past the comparison
        // with 0.
        if (!std::isfinite(elapsedSeconds) || elapsedSeconds < 0)
            return fail(SNAKE_ERROR_ARGUMENT,
                "snake_game_step: the elapsed time must be a number of seconds >= 0, not " + number(elapsedSeconds));
        // A game that has ended is not stepped again; later steps keep answering SNAKE_ENDED,
        // which is a status and not an error, so no message is stored.
        if (embedded.hasEnded())
            return SNAKE_ENDED;
        return embedded.step(elapsedSeconds) ? SNAKE_ENDED : SNAKE_OK;
    });
}

int32_t snake_game_touch(SnakeGame* game, int32_t phase, const SnakeTouch* touches, int32_t count)
{
    return withGame("snake_game_touch", game, [&](EmbeddedGame& embedded) -> std::int32_t {
        // This range guards the cast below, which relies on the C phases and TouchPhase having the
        // same order and values. A phase added or moved in one must be changed in the other as
        // well.
        if (phase < SNAKE_TOUCH_BEGAN || phase > SNAKE_TOUCH_CANCELLED)
            return fail(SNAKE_ERROR_ARGUMENT, "snake_game_touch: unknown phase " + std::to_string(phase));
        if (!touches || count <= 0)
            return fail(SNAKE_ERROR_ARGUMENT, "snake_game_touch: no touches (" + std::to_string(count) + ")");
        std::vector<EmbeddedGame::Touch> list;
        list.reserve(static_cast<std::size_t>(count));
        // The whole list is checked before the game sees any of it: if the last of three touches
        // has a NaN position, none of the three is delivered.
        for (int32_t i = 0; i < count; ++i) {
            if (!std::isfinite(touches[i].x) || !std::isfinite(touches[i].y))
                return fail(SNAKE_ERROR_ARGUMENT,
                    "snake_game_touch: touch " + std::to_string(i) + " is not at a finite position");
            list.push_back({ touches[i].id, touches[i].x, touches[i].y });
        }
        embedded.touch(static_cast<EmbeddedGame::TouchPhase>(phase), list);
        return SNAKE_OK;
    });
}

int32_t snake_game_back(SnakeGame* game)
{
    return withGame("snake_game_back", game, [](EmbeddedGame& embedded) -> std::int32_t {
        embedded.back();
        return SNAKE_OK;
    });
}

int32_t snake_game_enter_background(SnakeGame* game)
{
    return withGame("snake_game_enter_background", game, [](EmbeddedGame& embedded) -> std::int32_t {
        embedded.enterBackground();
        return SNAKE_OK;
    });
}

int32_t snake_game_enter_foreground(SnakeGame* game)
{
    return withGame("snake_game_enter_foreground", game, [](EmbeddedGame& embedded) -> std::int32_t {
        embedded.enterForeground();
        return SNAKE_OK;
    });
}

int32_t snake_game_lose_focus(SnakeGame* game)
{
    return withGame("snake_game_lose_focus", game, [](EmbeddedGame& embedded) -> std::int32_t {
        embedded.loseFocus();
        return SNAKE_OK;
    });
}

int32_t snake_game_gain_focus(SnakeGame* game)
{
    return withGame("snake_game_gain_focus", game, [](EmbeddedGame& embedded) -> std::int32_t {
        embedded.gainFocus();
        return SNAKE_OK;
    });
}

int32_t snake_game_render(
    SnakeGame* game, uint8_t* pixels, size_t byteCount, int32_t rowBytes, int32_t* changed, SnakeRect* area)
{
    return withGame("snake_game_render", game, [&](EmbeddedGame& embedded) -> std::int32_t {
        const char* f = "snake_game_render: ";
        if (!pixels || !changed)
            return fail(SNAKE_ERROR_ARGUMENT, std::string(f) + "the buffer and the changed flag must not be null");
        std::size_t width = static_cast<std::size_t>(embedded.widthPixels());
        std::size_t height = static_cast<std::size_t>(embedded.heightPixels());
        if (rowBytes < 0)
            return fail(
                SNAKE_ERROR_ARGUMENT, std::string(f) + "rowBytes must not be negative: " + std::to_string(rowBytes));
        // A rowBytes of 0 means rows without padding, 4 bytes to a pixel. Any other value must
        // hold at least one full row.
        std::size_t stride = rowBytes == 0 ? width * 4 : static_cast<std::size_t>(rowBytes);
        if (stride < width * 4)
            return fail(SNAKE_ERROR_BUFFER_TOO_SMALL,
                std::string(f) + "rows of " + std::to_string(stride) + " bytes cannot hold " + std::to_string(width)
                    + " pixels");
        // The last row needs its pixels but not its padding. For 100 x 50 pixels with 512 bytes a
        // row that is 512 x 49 + 400 = 25,488 bytes, not 25,600. The subtraction relies on a
        // height of at least 1, which checkConfig demands; 0 would wrap around.
        std::size_t needed = stride * (height - 1) + width * 4;
        if (byteCount < needed)
            return fail(SNAKE_ERROR_BUFFER_TOO_SMALL,
                std::string(f) + "the buffer holds " + std::to_string(byteCount) + " bytes, the picture needs "
                    + std::to_string(needed));
        // Only the changed rectangle is written, so the rest of the buffer must still hold the
        // picture from earlier renders.
        engine::PixelRect rect = embedded.render(pixels, stride);
        *changed = rect.isEmpty() ? 0 : 1;
        // The area may be null for a host that needs only the flag; when nothing changed it is set
        // to zeros and not left as it was.
        if (area)
            *area = rect.isEmpty() ? SnakeRect { 0, 0, 0, 0 } : SnakeRect { rect.x, rect.y, rect.width, rect.height };
        return SNAKE_OK;
    });
}

// Needed when the host renders into a new or overwritten buffer, because the next render would
// otherwise copy only what changed since the last one.
int32_t snake_game_repaint_all(SnakeGame* game)
{
    return withGame("snake_game_repaint_all", game, [](EmbeddedGame& embedded) -> std::int32_t {
        embedded.repaintAll();
        return SNAKE_OK;
    });
}

int32_t snake_game_control_centre(SnakeGame* game, int32_t keyCode, float* x, float* y)
{
    return withGame("snake_game_control_centre", game, [&](EmbeddedGame& embedded) -> std::int32_t {
        if (!x || !y)
            return fail(SNAKE_ERROR_ARGUMENT, "snake_game_control_centre: the places for x and y must not be null");
        auto centre = embedded.controlCentre(keyCode);
        // On this refusal x and y are left unwritten, so the host must look at the status before
        // using them.
        if (!centre)
            return fail(SNAKE_ERROR_ARGUMENT,
                "snake_game_control_centre: no control sends key code " + std::to_string(keyCode));
        *x = centre->x;
        *y = centre->y;
        return SNAKE_OK;
    });
}

int32_t snake_game_take_sounds(SnakeGame* game, const char** names, int32_t capacity, int32_t* count)
{
    // The names handed out last time, kept until this call.
    static std::vector<std::string> handedOut;
    return withGame("snake_game_take_sounds", game, [&](EmbeddedGame& embedded) -> std::int32_t {
        if (!names || !count || capacity <= 0)
            return fail(SNAKE_ERROR_ARGUMENT,
                "snake_game_take_sounds: needs a list of names, a place for the count and a capacity > 0, not "
                    + std::to_string(capacity));
        auto& queued = embedded.queuedSounds();
        // Cleared only after the arguments have passed, so a refused call leaves the earlier names
        // valid. An accepted one ends them, even when no new sound is waiting.
        handedOut.clear();
        // What does not fit stays queued in order: with 70 sounds and a capacity of 64, this call
        // hands out 64 and the next one the other 6.
        while (!queued.empty() && handedOut.size() < static_cast<std::size_t>(capacity)) {
            handedOut.push_back(std::move(queued.front()));
            queued.pop_front();
        }
        // The pointers are taken only once the list is complete. Growing the vector moves its
        // strings, and a short string may keep its characters inside itself, so a pointer taken
        // during the loop above could dangle.
        for (std::size_t i = 0; i < handedOut.size(); ++i)
            names[i] = handedOut[i].c_str();
        *count = static_cast<int32_t>(handedOut.size());
        return SNAKE_OK;
    });
}

// Completes a request that the transport passed to the host's send. It must come on the game's
// thread and not from inside send while the game is in a call, which is refused as re-entered; a
// host that has its answer at once keeps it until that call has returned.
int32_t snake_game_http_reply(SnakeGame* game, int64_t requestId, int32_t status, const uint8_t* body, size_t bodyBytes)
{
    return withGame("snake_game_http_reply", game, [&](EmbeddedGame& embedded) -> std::int32_t {
        const char* f = "snake_game_http_reply: ";
        if (!embedded.hostHttp())
            return fail(SNAKE_ERROR_ARGUMENT, std::string(f) + "the game was created without an HTTP transport");
        if (!body && bodyBytes > 0)
            return fail(
                SNAKE_ERROR_ARGUMENT, std::string(f) + "a null body of " + std::to_string(bodyBytes) + " bytes");
        // Tested before answering so that an id that is not waiting gets its own status, apart
        // from a reply refused for its content.
        if (!embedded.hostHttp()->isWaiting(requestId))
            return fail(SNAKE_ERROR_UNKNOWN_REQUEST, f + embedded.hostHttp()->whyNotWaiting(requestId));
        // The bytes are copied, so the host may free its buffer as soon as the call returns. A
        // null body with 0 bytes is an empty reply.
        std::string bytes = body ? std::string(reinterpret_cast<const char*>(body), bodyBytes) : std::string();
        if (auto answered = embedded.hostHttp()->answer(requestId, status, std::move(bytes)); !answered)
            return fail(SNAKE_ERROR_ARGUMENT, f + answered.error());
        return SNAKE_OK;
    });
}

int32_t snake_game_http_fail(SnakeGame* game, int64_t requestId, const char* reason)
{
    return withGame("snake_game_http_fail", game, [&](EmbeddedGame& embedded) -> std::int32_t {
        const char* f = "snake_game_http_fail: ";
        if (!embedded.hostHttp())
            return fail(SNAKE_ERROR_ARGUMENT, std::string(f) + "the game was created without an HTTP transport");
        if (!embedded.hostHttp()->isWaiting(requestId))
            return fail(SNAKE_ERROR_UNKNOWN_REQUEST, f + embedded.hostHttp()->whyNotWaiting(requestId));
        // The reason is optional; null is passed on as an empty text.
        if (auto failed = embedded.hostHttp()->fail(requestId, reason ? reason : ""); !failed)
            return fail(SNAKE_ERROR_ARGUMENT, f + failed.error());
        return SNAKE_OK;
    });
}

// Needs no game and may be called on any thread, for that thread's own message. The pointer leads
// into the stored string, so the text must be copied before the thread's next call, which may
// change it. Reading does not clear it.
const char* snake_last_error(void)
{
    return lastError.c_str();
}

} // extern "C"
