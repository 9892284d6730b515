// The library's JNI binding. JNI_OnLoad keeps the VM and registers the
// natives of the bridge class (SNAKE_NATIVE_BRIDGE_CLASS) by table, so they
// keep their names in whatever package the app puts the class; each native is
// one call of the C interface, whose status it answers. The game's five calls
// to its host go to the host activity's static methods through JniHost.
#include "embed/snake_tavrin.h"
#include "engine/Log.h"
#include "host/JniHost.h"

#include <atomic>
#include <memory>
#include <string>

namespace {

JavaVM* javaVm = nullptr;
// The one game the bridge drives, and the host that reaches its activity.
// Only the game's thread changes them; another thread only reads the handle,
// to be refused by the interface.
std::atomic<SnakeGame*> bridgedGame { nullptr };
std::unique_ptr<JniHost> bridgedHost;

// Why the bridge itself refused the last call (an array too short), before
// the interface saw it; empty when it did not.
thread_local std::string bridgeError;

// The sounds one call hands over; more than a frame ever plays, and the
// rest wait for the next call.
constexpr int32_t soundsPerCall = 64;

jint refuse(std::string message)
{
    bridgeError = std::move(message);
    return SNAKE_ERROR_ARGUMENT;
}

// A Java string as UTF-8; empty for null. Java's modified UTF-8 differs from
// the standard only for NUL and characters outside the basic plane, which
// no path or host name of the game holds.
std::string utf8(JNIEnv* env, jstring text)
{
    if (!text)
        return {};
    const char* chars = env->GetStringUTFChars(text, nullptr);
    if (!chars)
        return {};
    std::string value = chars;
    env->ReleaseStringUTFChars(text, chars);
    return value;
}

// The interface's host calls, passed on to the host activity.
SnakeHostCalls hostCalls(JniHost* host)
{
    SnakeHostCalls calls {};
    calls.size = sizeof calls;
    calls.context = host;
    calls.hideBannerAds = [](void* context) { static_cast<JniHost*>(context)->hideBannerAds(); };
    calls.showUrl = [](void* context, const char* url) { static_cast<JniHost*>(context)->showUrl(url); };
    calls.showLeaderBoard = [](void* context) { static_cast<JniHost*>(context)->showLeaderBoard(); };
    calls.submitScore = [](void* context, int32_t gameType, int32_t score) {
        static_cast<JniHost*>(context)->submitScore(gameType, score);
    };
    calls.openProApp = [](void* context) { static_cast<JniHost*>(context)->openProApp(); };
    if (host->showsMessages())
        calls.showMessage = [](void* context, const char* title, const char* text) {
            static_cast<JniHost*>(context)->showMessage(title, text);
        };
    return calls;
}

jint nativeCreate(JNIEnv* env, jclass, jstring resources, jstring writable, jint width, jint height, jfloat density,
    jint layout, jstring serverHost)
{
    bridgeError.clear();
    std::string resourceDirectory = utf8(env, resources);
    std::string writableDirectory = utf8(env, writable);
    std::string server = utf8(env, serverHost);
    auto host = std::make_unique<JniHost>(javaVm);
    SnakeHostCalls calls = hostCalls(host.get());
    SnakeGameConfig config {};
    config.size = sizeof config;
    config.resourceDirectory = resourceDirectory.c_str();
    config.writableDirectory = writableDirectory.c_str();
    config.widthPixels = width;
    config.heightPixels = height;
    config.density = density;
    config.layout = layout;
    config.serverHost = server.c_str();
    config.host = &calls;
    SnakeGame* game = nullptr;
    jint status = snake_game_create(&config, &game);
    if (status == SNAKE_OK) {
        bridgedHost = std::move(host);
        bridgedGame = game;
    }
    return status;
}

jint nativeDestroy(JNIEnv*, jclass)
{
    bridgeError.clear();
    jint status = snake_game_destroy(bridgedGame);
    if (status == SNAKE_OK) {
        bridgedGame = nullptr;
        bridgedHost.reset();
    }
    return status;
}

jint nativeStep(JNIEnv*, jclass, jdouble seconds)
{
    bridgeError.clear();
    return snake_game_step(bridgedGame, seconds);
}

// One touch of one phase, as a phone's touch event gives it.
jint nativeTouch(JNIEnv*, jclass, jint phase, jint id, jfloat x, jfloat y)
{
    bridgeError.clear();
    SnakeTouch touch { id, x, y };
    return snake_game_touch(bridgedGame, phase, &touch, 1);
}

jint nativeBack(JNIEnv*, jclass)
{
    bridgeError.clear();
    return snake_game_back(bridgedGame);
}

jint nativePause(JNIEnv*, jclass)
{
    bridgeError.clear();
    return snake_game_enter_background(bridgedGame);
}

jint nativeResume(JNIEnv*, jclass)
{
    bridgeError.clear();
    return snake_game_enter_foreground(bridgedGame);
}

jint nativeFocusChanged(JNIEnv*, jclass, jboolean focused)
{
    bridgeError.clear();
    return focused ? snake_game_gain_focus(bridgedGame) : snake_game_lose_focus(bridgedGame);
}

jint nativeRepaintAll(JNIEnv*, jclass)
{
    bridgeError.clear();
    return snake_game_repaint_all(bridgedGame);
}

// Renders into `pixels` (RGBA bytes, `rowBytes` apart) and writes the
// changed rectangle into area[0..3] (x, y, width, height; all 0 when nothing
// changed). The array is pinned, not copied, while the game draws into it.
jint nativeRender(JNIEnv* env, jclass, jbyteArray pixels, jint rowBytes, jintArray area)
{
    bridgeError.clear();
    if (!area || env->GetArrayLength(area) < 4)
        return refuse("nativeRender: the area must be an int[4] (x, y, width, height)");
    SnakeRect rect {};
    int32_t changed = 0;
    jint status = SNAKE_OK;
    if (!pixels) {
        status = snake_game_render(bridgedGame, nullptr, 0, rowBytes, &changed, &rect);
    } else {
        auto byteCount = static_cast<size_t>(env->GetArrayLength(pixels));
        auto* bytes = static_cast<uint8_t*>(env->GetPrimitiveArrayCritical(pixels, nullptr));
        if (!bytes)
            return refuse("nativeRender: the VM cannot pin the pixels");
        status = snake_game_render(bridgedGame, bytes, byteCount, rowBytes, &changed, &rect);
        // 0: the pixels written are kept (a VM that copied copies them back).
        env->ReleasePrimitiveArrayCritical(pixels, bytes, 0);
    }
    jint values[4] = { rect.x, rect.y, rect.width, rect.height };
    env->SetIntArrayRegion(area, 0, 4, values);
    return status;
}

// The centre of the control that sends `code` into centre[0..1] (x, y).
jint nativeControlCentre(JNIEnv* env, jclass, jint code, jfloatArray centre)
{
    bridgeError.clear();
    if (!centre || env->GetArrayLength(centre) < 2)
        return refuse("nativeControlCentre: the centre must be a float[2] (x, y)");
    float xy[2] = { 0, 0 };
    jint status = snake_game_control_centre(bridgedGame, code, &xy[0], &xy[1]);
    if (status == SNAKE_OK)
        env->SetFloatArrayRegion(centre, 0, 2, xy);
    return status;
}

// The sound effects to play, oldest first; null when there are none, so a
// quiet frame makes no garbage.
jobjectArray nativeTakeSounds(JNIEnv* env, jclass)
{
    bridgeError.clear();
    const char* names[soundsPerCall] = {};
    int32_t count = 0;
    if (snake_game_take_sounds(bridgedGame, names, soundsPerCall, &count) != SNAKE_OK || count == 0)
        return nullptr;
    jclass stringClass = env->FindClass("java/lang/String");
    if (!stringClass)
        return nullptr;
    jobjectArray result = env->NewObjectArray(count, stringClass, nullptr);
    env->DeleteLocalRef(stringClass);
    if (!result)
        return nullptr;
    for (int32_t i = 0; i < count; ++i) {
        jstring name = env->NewStringUTF(names[i]);
        if (!name)
            return nullptr;
        env->SetObjectArrayElement(result, i, name);
        env->DeleteLocalRef(name);
    }
    return result;
}

jstring nativeLastError(JNIEnv* env, jclass)
{
    return env->NewStringUTF(bridgeError.empty() ? snake_last_error() : bridgeError.c_str());
}

} // namespace

extern "C" JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void*)
{
    javaVm = vm;
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK)
        return JNI_ERR;
    static const JNINativeMethod methods[] = {
        { const_cast<char*>("nativeCreate"),
            const_cast<char*>("(Ljava/lang/String;Ljava/lang/String;IIFILjava/lang/String;)I"),
            reinterpret_cast<void*>(nativeCreate) },
        { const_cast<char*>("nativeDestroy"), const_cast<char*>("()I"), reinterpret_cast<void*>(nativeDestroy) },
        { const_cast<char*>("nativeStep"), const_cast<char*>("(D)I"), reinterpret_cast<void*>(nativeStep) },
        { const_cast<char*>("nativeTouch"), const_cast<char*>("(IIFF)I"), reinterpret_cast<void*>(nativeTouch) },
        { const_cast<char*>("nativeBack"), const_cast<char*>("()I"), reinterpret_cast<void*>(nativeBack) },
        { const_cast<char*>("nativePause"), const_cast<char*>("()I"), reinterpret_cast<void*>(nativePause) },
        { const_cast<char*>("nativeResume"), const_cast<char*>("()I"), reinterpret_cast<void*>(nativeResume) },
        { const_cast<char*>("nativeFocusChanged"), const_cast<char*>("(Z)I"),
            reinterpret_cast<void*>(nativeFocusChanged) },
        { const_cast<char*>("nativeRepaintAll"), const_cast<char*>("()I"), reinterpret_cast<void*>(nativeRepaintAll) },
        { const_cast<char*>("nativeRender"), const_cast<char*>("([BI[I)I"), reinterpret_cast<void*>(nativeRender) },
        { const_cast<char*>("nativeControlCentre"), const_cast<char*>("(I[F)I"),
            reinterpret_cast<void*>(nativeControlCentre) },
        { const_cast<char*>("nativeTakeSounds"), const_cast<char*>("()[Ljava/lang/String;"),
            reinterpret_cast<void*>(nativeTakeSounds) },
        { const_cast<char*>("nativeLastError"), const_cast<char*>("()Ljava/lang/String;"),
            reinterpret_cast<void*>(nativeLastError) },
    };
    jclass bridge = env->FindClass(SNAKE_NATIVE_BRIDGE_CLASS);
    if (!bridge) {
        env->ExceptionClear();
        LOG_ERROR("snake-tavrin: no class %s to register the natives of", SNAKE_NATIVE_BRIDGE_CLASS);
        return JNI_ERR;
    }
    jint registered = env->RegisterNatives(bridge, methods, sizeof methods / sizeof methods[0]);
    env->DeleteLocalRef(bridge);
    if (registered != JNI_OK) {
        env->ExceptionClear();
        LOG_ERROR("snake-tavrin: cannot register the natives of %s", SNAKE_NATIVE_BRIDGE_CLASS);
        return JNI_ERR;
    }
    return JNI_VERSION_1_6;
}
