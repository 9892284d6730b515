/* Snake Tavrin as a library: the C interface a host drives. The host owns
 * the window (or the phone's surface), the audio and the pixels it shows;
 * it creates the game, hands it every event of its platform with one call
 * each, steps it, has it render into the host's own RGBA buffer, plays the
 * sound effects it names, and destroys it.
 *
 * One game per process. Every call but snake_last_error must come on the
 * thread that created the game: a call from another thread is refused
 * (SNAKE_ERROR_WRONG_THREAD, and a line in the log) and does nothing. The
 * game calls the host's functions (SnakeHostCalls) on that thread too, from
 * inside snake_game_step, snake_game_touch or snake_game_back.
 *
 * A host may give the game its own ways in, where the platform has no files,
 * no curl or no standard error to read (a phone, a browser): a resource
 * reader (SnakeResourceReader), an HTTP transport (SnakeHttpTransport,
 * answered through snake_game_http_reply and snake_game_http_fail) and a
 * log sink (SnakeLogSink). Without them the game reads its resources from
 * the folder, talks HTTP with its own client (curl, where the library is
 * built with it) and logs to standard error.
 *
 * Every function answers a status: SNAKE_OK, or an error whose message
 * snake_last_error gives. A failed call changes nothing, and the game goes
 * on. Positions and sizes are in the picture's pixels, from its top-left
 * corner. */
#ifndef SNAKE_TAVRIN_H
#define SNAKE_TAVRIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Raised when a function's meaning changes; new functions and new members at
 * the end of the structures below (sized by their `size` member) leave it. */
#define SNAKE_API_VERSION 1

typedef struct SnakeGame SnakeGame;

/* The statuses, as int32_t. */
enum {
    SNAKE_OK = 0,
    /* snake_game_step: the player left the game (Back on the main menu);
     * the host closes its window or finishes its activity and destroys it. */
    SNAKE_ENDED = 1,
    /* No game: none was created, it was destroyed, or the handle is not it. */
    SNAKE_ERROR_NO_GAME = -1,
    /* snake_game_create while a game exists. */
    SNAKE_ERROR_ALREADY_CREATED = -2,
    /* A null pointer, a size of zero or less, a number that is not finite,
     * an unknown phase or layout. */
    SNAKE_ERROR_ARGUMENT = -3,
    /* The render buffer cannot hold the picture. */
    SNAKE_ERROR_BUFFER_TOO_SMALL = -4,
    /* A call from a thread other than the game's. */
    SNAKE_ERROR_WRONG_THREAD = -5,
    /* snake_game_create: the resources are not there, or the writable
     * directory cannot be made, or another game uses it. */
    SNAKE_ERROR_CANNOT_START = -6,
    /* A call from inside one of the host's functions that the game called
     * (SnakeHostCalls, or a way in's): the game is in the middle of its own
     * call. */
    SNAKE_ERROR_REENTERED = -7,
    /* snake_game_http_reply or _fail: no request of that id waits for an
     * answer (never handed out, answered already, or given up after its
     * time ran out). */
    SNAKE_ERROR_UNKNOWN_REQUEST = -8
};

enum {
    /* The phone keypad and direction pad over the phone picture. */
    SNAKE_LAYOUT_STANDARD = 0,
    /* Six round buttons on a plain background. */
    SNAKE_LAYOUT_IOS = 1
};

enum { SNAKE_TOUCH_BEGAN = 0, SNAKE_TOUCH_MOVED = 1, SNAKE_TOUCH_ENDED = 2, SNAKE_TOUCH_CANCELLED = 3 };

/* What the game asks of its host: the five calls of the host activity. Each
 * is called with `context`; a null function is skipped, as a host activity
 * without that method is. None answers anything. The structure is copied at
 * create; `url` is valid only during the call. */
typedef struct SnakeHostCalls {
    size_t size; /* sizeof(SnakeHostCalls) */
    void* context;
    /* Hide the banner-ad view, if there is one. */
    void (*hideBannerAds)(void* context);
    /* Open an http or https link outside the game. */
    void (*showUrl)(void* context, const char* url);
    /* Show the platform's leaderboard. */
    void (*showLeaderBoard)(void* context);
    /* A finished game's score, with the game type it was played in. */
    void (*submitScore)(void* context, int32_t gameType, int32_t score);
    /* Lead the player to the premium edition. */
    void (*openProApp)(void* context);
} SnakeHostCalls;

/* The host's own resource reader: the game's pictures by their names in
 * snake.bundle ("dot.png"; the sounds the host plays itself, by the names
 * snake_game_take_sounds gives). Called on the game's thread, from inside
 * the game's calls (create, step, touch, back), one resource at a time.
 * The structure is copied at create and used until destroy returns. */
typedef struct SnakeResourceReader {
    size_t size; /* sizeof(SnakeResourceReader) */
    void* context;
    /* Opens the resource `name` (valid only during the call) and sets *bytes
     * and *byteCount to its contents, and *handle to anything the host needs
     * to let go of it. Answers SNAKE_OK; SNAKE_RESOURCE_MISSING when it has
     * no such resource (the game then looks in resourceDirectory, if one is
     * given, and in its writable directory, where its downloads are); any
     * other value when it cannot read it (a warning in the log). The bytes
     * must stay valid until close. */
    int32_t (*open)(void* context, const char* name, const uint8_t** bytes, size_t* byteCount, void** handle);
    /* Called once for every open that answered SNAKE_OK, once the game has
     * taken the bytes (before it returns to the host). May be null. */
    void (*close)(void* context, void* handle);
} SnakeResourceReader;

/* SnakeResourceReader.open's answer for a resource it does not have. */
#define SNAKE_RESOURCE_MISSING 1

typedef struct SnakeHttpHeader {
    const char* name;
    const char* value;
} SnakeHttpHeader;

/* A request the game hands its host. Everything in it is valid only during
 * the call to SnakeHttpTransport.send: the host copies what it keeps. */
typedef struct SnakeHttpRequest {
    size_t size; /* sizeof(SnakeHttpRequest) as the library has it */
    /* The id the host answers by; never 0, never given twice by one game. */
    int64_t id;
    const char* method; /* "GET" or "POST" */
    const char* url; /* http or https */
    const SnakeHttpHeader* headers;
    int32_t headerCount;
    /* The body of a POST (null with 0 bytes for a GET); not terminated. */
    const uint8_t* body;
    size_t bodyBytes;
    /* The limits the game holds the request to, for the host's own stack:
     * to connect, and for the whole transfer. The game fails the request
     * itself once the transfer's limit has passed in snake_game_step's time
     * without an answer, and tells the host to cancel it. */
    int32_t connectTimeoutMilliseconds;
    int32_t transferTimeoutMilliseconds;
} SnakeHttpRequest;

/* The host's own HTTP stack in place of the game's (a phone's, a browser's
 * fetch). Called on the game's thread, from inside the game's calls. The
 * structure is copied at create and used until destroy returns. */
typedef struct SnakeHttpTransport {
    size_t size; /* sizeof(SnakeHttpTransport) */
    void* context;
    /* Starts the request and returns at once. The host answers it later with
     * snake_game_http_reply or snake_game_http_fail, on the game's thread and
     * not from inside a call of the game's (that is SNAKE_ERROR_REENTERED). */
    void (*send)(void* context, const SnakeHttpRequest* request);
    /* The game gives the request up (its time ran out, or the game is being
     * destroyed): an answer to it now is SNAKE_ERROR_UNKNOWN_REQUEST. May be
     * null. */
    void (*cancel)(void* context, int64_t requestId);
} SnakeHttpTransport;

/* The log's levels, as int32_t. */
enum { SNAKE_LOG_DEBUG = 0, SNAKE_LOG_INFO = 1, SNAKE_LOG_WARNING = 2, SNAKE_LOG_ERROR = 3 };

/* The host's log in place of standard error (on Android,
 * __android_log_write). The structure is copied at create; the sink takes
 * every line from create until destroy returns (after a failed create,
 * none), then standard error takes them again. */
typedef struct SnakeLogSink {
    size_t size; /* sizeof(SnakeLogSink) */
    void* context;
    /* One line, without a line break, valid only during the call. Called
     * from whichever thread of the game logs (its own, and the network
     * thread of the game's own HTTP client, if it has one), one line at a
     * time; it must not call into the game. */
    void (*write)(void* context, int32_t level, const char* line);
} SnakeLogSink;

typedef struct SnakeGameConfig {
    size_t size; /* sizeof(SnakeGameConfig) */
    /* The folder that holds snake.bundle, the game's pictures and sounds.
     * May be null or empty when `resources` gives them. */
    const char* resourceDirectory;
    /* Settings, the saved game, the scores' player id and downloads; made
     * when missing. One game at a time may use it (a lock file in it). */
    const char* writableDirectory;
    /* The picture's size in pixels, and the pixels to one point (1 on a
     * desktop, the screen's density on a phone). The layout is worked out
     * from the size in points, once: the picture keeps this size for the
     * whole game, and a host whose surface changes size scales it. */
    int32_t widthPixels;
    int32_t heightPixels;
    float density;
    /* SNAKE_LAYOUT_STANDARD or SNAKE_LAYOUT_IOS. */
    int32_t layout;
    /* The game server's host name; null or empty: the build's. */
    const char* serverHost;
    /* Copied; null: no host, every host call is skipped. */
    const SnakeHostCalls* host;
    /* The ways in, each copied; null: the game's own. A host built before
     * they were added passes the smaller size it knows, and they are null.
     * Each structure's `size` must be at least its size here. */
    const SnakeResourceReader* resources;
    const SnakeHttpTransport* http;
    const SnakeLogSink* log;
} SnakeGameConfig;

typedef struct SnakeTouch {
    int32_t id; /* the same id from began to ended or cancelled */
    float x;
    float y;
} SnakeTouch;

typedef struct SnakeRect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
} SnakeRect;

/* Starts the game and shows its first menu; *game is the handle. On failure
 * *game is left null. */
int32_t snake_game_create(const SnakeGameConfig* config, SnakeGame** game);

/* Saves a running game (as going to the background does), stops the game
 * server's requests and lets go of everything. The handle is dead after it.
 * A host calls it before the process ends: the game's network thread must
 * not outlive it. */
int32_t snake_game_destroy(SnakeGame* game);

/* `elapsedSeconds` of real time have passed since the last step: the game
 * runs as many frames of 1/60 s as are due (a few at most after a stall; the
 * rest is dropped) and delivers the game server's replies. Answers
 * SNAKE_ENDED once the player has left the game. */
int32_t snake_game_step(SnakeGame* game, double elapsedSeconds);

/* `count` touches of one phase, all at once. */
int32_t snake_game_touch(SnakeGame* game, int32_t phase, const SnakeTouch* touches, int32_t count);

/* The platform's back key was released. */
int32_t snake_game_back(SnakeGame* game);

/* The app left the screen (a phone's pause, a minimised window): a running
 * game is saved and the menu takes its place; time stands still until
 * snake_game_enter_foreground. */
int32_t snake_game_enter_background(SnakeGame* game);
int32_t snake_game_enter_foreground(SnakeGame* game);

/* The window lost the keyboard focus while staying on screen: a running game
 * pauses where it is, and waits for a key once the focus is back. */
int32_t snake_game_lose_focus(SnakeGame* game);
int32_t snake_game_gain_focus(SnakeGame* game);

/* Draws the picture into `pixels`, widthPixels x heightPixels, 4 bytes a
 * pixel in the order red, green, blue, alpha (alpha always 255), rows top to
 * bottom, `rowBytes` apart (0: widthPixels * 4). Only the pixels that changed
 * since the last render are written, so the buffer must keep the last
 * picture: *changed says whether any did, *area (may be null) is the
 * rectangle that holds them. The first render writes all of it. */
int32_t snake_game_render(
    SnakeGame* game, uint8_t* pixels, size_t byteCount, int32_t rowBytes, int32_t* changed, SnakeRect* area);

/* The next render writes the whole picture (the host's buffer was lost). */
int32_t snake_game_repaint_all(SnakeGame* game);

/* Where the on-screen control that sends `keyCode` is: its centre, in
 * pixels. A host with a keyboard presses a control by touching it there, so
 * that the control shows its pressed look and clicks as under a finger. The
 * codes: 1 to 9 the digit keys, -1 up, -2 down, -3 left, -4 right, -5 the
 * left soft key, -6 the right one, -7 settings, -8 leaderboard. A code no
 * control sends is SNAKE_ERROR_ARGUMENT. */
int32_t snake_game_control_centre(SnakeGame* game, int32_t keyCode, float* x, float* y);

/* The sound effects the game played since the last call, oldest first: file
 * names in snake.bundle ("tack.ogg"), which the host plays with its own
 * audio. Up to `capacity` names go to `names` and *count says how many; the
 * rest wait for the next call. The names stay valid until the next call. */
int32_t snake_game_take_sounds(SnakeGame* game, const char** names, int32_t capacity, int32_t* count);

/* The host's answer to request `requestId` of its SnakeHttpTransport: the
 * HTTP status (100 to 599) and the body (may be null with 0 bytes; at most
 * 16 MiB). The game takes the answer during its next frame. Only on the
 * game's thread, outside the game's calls. Errors, each changing nothing:
 * SNAKE_ERROR_UNKNOWN_REQUEST (an id not waiting: never handed out, answered
 * twice, or given up), SNAKE_ERROR_ARGUMENT (a status out of range, a null
 * body with bytes, a body over the limit, or a game without a transport),
 * and those of every call (SNAKE_ERROR_NO_GAME, SNAKE_ERROR_WRONG_THREAD,
 * SNAKE_ERROR_REENTERED). */
int32_t snake_game_http_reply(
    SnakeGame* game, int64_t requestId, int32_t status, const uint8_t* body, size_t bodyBytes);

/* The host could not complete request `requestId` (no network, refused, its
 * own time-out); `reason` (may be null) goes to the log. The same errors as
 * snake_game_http_reply. */
int32_t snake_game_http_fail(SnakeGame* game, int64_t requestId, const char* reason);

/* Why the last call on this thread failed, in English; "" after a success.
 * Valid until the next call on this thread. */
const char* snake_last_error(void);

#ifdef __cplusplus
}
#endif

#endif
