// The browser's side of the C interface: the host calls, the HTTP transport
// and the log sink, each handed to the page's JavaScript (snake-web.js) as
// Module.snakeHost.<name>. The page calls snake_web_create once with the
// picture's size; everything else it calls through the interface itself
// (snake_game_*), with the handle snake_web_game gives.
#include "embed/snake_tavrin.h"

#include <cstdint>
#include <emscripten.h>
#include <string>

namespace {

SnakeGame* theGame = nullptr;

// clang-format off
EM_JS(void, webHideBannerAds, (), { Module.snakeHost.hideBannerAds(); });
EM_JS(void, webShowUrl, (const char* url), { Module.snakeHost.showUrl(UTF8ToString(url)); });
EM_JS(void, webShowLeaderBoard, (), { Module.snakeHost.showLeaderBoard(); });
EM_JS(void, webSubmitScore, (int32_t type, int32_t score), { Module.snakeHost.submitScore(type, score); });
EM_JS(void, webOpenProApp, (), { Module.snakeHost.openProApp(); });
EM_JS(void, webLog, (int32_t level, const char* line), { Module.snakeHost.log(level, UTF8ToString(line)); });
EM_JS(void, webCancel, (double id), { Module.snakeHost.cancel(id); });
EM_JS(void, webSend, (double id, const char* method, const char* url, const char* headers, const uint8_t* body,
                      size_t bodyBytes, int32_t transferMilliseconds), {
    Module.snakeHost.send(id, UTF8ToString(method), UTF8ToString(url), UTF8ToString(headers),
                          HEAPU8.slice(body, body + bodyBytes), transferMilliseconds);
});
// clang-format on

void hideBannerAds(void*)
{
    webHideBannerAds();
}
void showUrl(void*, const char* url)
{
    webShowUrl(url);
}
void showLeaderBoard(void*)
{
    webShowLeaderBoard();
}
void submitScore(void*, int32_t type, int32_t score)
{
    webSubmitScore(type, score);
}
void openProApp(void*)
{
    webOpenProApp();
}
void writeLog(void*, int32_t level, const char* line)
{
    webLog(level, line);
}
void cancel(void*, int64_t id)
{
    webCancel(static_cast<double>(id));
}

// The headers go to the page as "name: value" lines, which fetch's Headers
// splits again; the game's own headers never hold a line break.
void send(void*, const SnakeHttpRequest* request)
{
    std::string lines;
    for (int32_t i = 0; i < request->headerCount; ++i)
        lines.append(request->headers[i].name).append(": ").append(request->headers[i].value).append("\n");
    webSend(static_cast<double>(request->id), request->method, request->url, lines.c_str(), request->body,
        request->bodyBytes, request->transferTimeoutMilliseconds);
}

} // namespace

extern "C" {

// Creates the game: resources from the module's file system (the page's
// bundle, preloaded), the writable folder the page keeps in its storage.
EMSCRIPTEN_KEEPALIVE int32_t snake_web_create(int32_t width, int32_t height, float density, int32_t layout,
    const char* resourceDirectory, const char* writableDirectory, const char* serverHost)
{
    static SnakeHostCalls host { sizeof(SnakeHostCalls), nullptr, hideBannerAds, showUrl, showLeaderBoard, submitScore,
        openProApp, nullptr };
    static SnakeHttpTransport http { sizeof(SnakeHttpTransport), nullptr, send, cancel };
    static SnakeLogSink log { sizeof(SnakeLogSink), nullptr, writeLog };
    SnakeGameConfig config {};
    config.size = sizeof config;
    config.resourceDirectory = resourceDirectory;
    config.writableDirectory = writableDirectory;
    config.widthPixels = width;
    config.heightPixels = height;
    config.density = density;
    config.layout = layout;
    config.serverHost = serverHost;
    config.host = &host;
    config.http = &http;
    config.log = &log;
    // A refused create (a second game, say) leaves the running one alone.
    SnakeGame* game = nullptr;
    int32_t status = snake_game_create(&config, &game);
    if (status == SNAKE_OK)
        theGame = game;
    return status;
}

EMSCRIPTEN_KEEPALIVE SnakeGame* snake_web_game()
{
    return theGame;
}

// The page answers a request by the id it was given (a double in JavaScript).
EMSCRIPTEN_KEEPALIVE int32_t snake_web_http_reply(double id, int32_t status, const uint8_t* body, size_t bytes)
{
    return snake_game_http_reply(theGame, static_cast<int64_t>(id), status, body, bytes);
}

EMSCRIPTEN_KEEPALIVE int32_t snake_web_http_fail(double id, const char* reason)
{
    return snake_game_http_fail(theGame, static_cast<int64_t>(id), reason);
}

EMSCRIPTEN_KEEPALIVE int32_t snake_web_destroy()
{
    int32_t status = snake_game_destroy(theGame);
    if (status == SNAKE_OK)
        theGame = nullptr;
    return status;
}

} // extern "C"
