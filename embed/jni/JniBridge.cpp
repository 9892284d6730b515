// The library's JNI binding. JNI_OnLoad keeps the VM and registers the
// natives of the build's bridge class (SNAKE_NATIVE_BRIDGE_CLASS);
// snake_jni_register does the same for an app's own bridge and activity
// classes. The natives (BridgeNatives.h) are registered one by one, so that a
// class without the newer ones still loads. Each native is one call of the C
// interface, whose status it answers. The game's five calls to its host go to
// the host activity's static methods through JniHost.
#include "embed/LastError.h"
#include "embed/jni/BridgeNatives.h"
#include "embed/snake_tavrin.h"
#include "embed/snake_tavrin_jni.h"
#include "engine/Log.h"
#include "host/JniHost.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace {

JavaVM* javaVm = nullptr;
// The class whose static methods the next game calls.
std::string activityClass = SNAKE_HOST_ACTIVITY_CLASS;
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
    auto host = std::make_unique<JniHost>(javaVm, activityClass);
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
// changed); a null area, as in the C call, is not written. The array is
// pinned, not copied, while the game draws into it.
jint nativeRender(JNIEnv* env, jclass, jbyteArray pixels, jint rowBytes, jintArray area)
{
    bridgeError.clear();
    if (area && env->GetArrayLength(area) < 4)
        return refuse("nativeRender: the area must be null or an int[4] (x, y, width, height)");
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
    if (area) {
        jint values[4] = { rect.x, rect.y, rect.width, rect.height };
        env->SetIntArrayRegion(area, 0, 4, values);
    }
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

jstring nativeVersion(JNIEnv* env, jclass)
{
    return env->NewStringUTF(snake_version());
}

jint nativeApiVersion(JNIEnv*, jclass)
{
    return snake_api_version();
}

// The Java signature of a native's C++ function, type by type, so that the
// list's signature and the function cannot disagree. The one object array a
// native answers is a String[].
template <typename T> constexpr std::string_view javaType()
{
    if constexpr (std::is_same_v<T, jint>)
        return "I";
    else if constexpr (std::is_same_v<T, jfloat>)
        return "F";
    else if constexpr (std::is_same_v<T, jdouble>)
        return "D";
    else if constexpr (std::is_same_v<T, jboolean>)
        return "Z";
    else if constexpr (std::is_same_v<T, jstring>)
        return "Ljava/lang/String;";
    else if constexpr (std::is_same_v<T, jbyteArray>)
        return "[B";
    else if constexpr (std::is_same_v<T, jintArray>)
        return "[I";
    else if constexpr (std::is_same_v<T, jfloatArray>)
        return "[F";
    else if constexpr (std::is_same_v<T, jobjectArray>)
        return "[Ljava/lang/String;";
    else
        static_assert(sizeof(T) == 0, "a native's type without its Java signature here");
}

template <typename Result, typename... Parameters>
constexpr bool fitsSignature(Result (*)(JNIEnv*, jclass, Parameters...), std::string_view signature)
{
    std::string_view rest = signature;
    auto take = [&rest](std::string_view part) {
        if (!rest.starts_with(part))
            return false;
        rest.remove_prefix(part.size());
        return true;
    };
    return take("(") && (take(javaType<Parameters>()) && ...) && take(")") && take(javaType<Result>()) && rest.empty();
}

#define SNAKE_CHECK_NATIVE(name, signature)                                                                            \
    static_assert(fitsSignature(&name, signature), #name ": its Java signature is not " signature);
SNAKE_BRIDGE_NATIVES(SNAKE_CHECK_NATIVE)
#undef SNAKE_CHECK_NATIVE

#define SNAKE_NATIVE_ENTRY(name, signature)                                                                            \
    { const_cast<char*>(#name), const_cast<char*>(signature), reinterpret_cast<void*>(&name) },
const JNINativeMethod bridgeNatives[] = { SNAKE_BRIDGE_NATIVES(SNAKE_NATIVE_ENTRY) };
#undef SNAKE_NATIVE_ENTRY

// Registers each native that `bridge` declares; one the class lacks is left
// out with a line in the log. Answers how many were registered.
int registerNatives(JNIEnv* env, jclass bridge, const char* className)
{
    int registered = 0;
    for (const JNINativeMethod& native : bridgeNatives) {
        if (env->RegisterNatives(bridge, &native, 1) == JNI_OK) {
            ++registered;
            continue;
        }
        // The VM raised NoSuchMethodError, which says no more than this.
        env->ExceptionClear();
        LOG_INFO("snake-tavrin: left out %s%s, which %s does not declare", native.name, native.signature, className);
    }
    return registered;
}

// Why registering on `className` failed, or empty when it did not.
std::string registerBridge(JNIEnv* env, const char* className)
{
    jclass bridge = env->FindClass(className);
    if (!bridge) {
        env->ExceptionClear();
        return std::string("no class ") + className + " to register the natives of";
    }
    int registered = registerNatives(env, bridge, className);
    env->DeleteLocalRef(bridge);
    if (registered == 0)
        return std::string(className) + " declares none of the game's natives";
    return {};
}

} // namespace

extern "C" JNIEXPORT int32_t snake_jni_register(JavaVM* vm, const char* bridgeClass, const char* activity)
{
    const char* f = "snake_jni_register: ";
    // What it answers is the last error nativeLastError gives.
    bridgeError.clear();
    if (!vm)
        return failCall(SNAKE_ERROR_ARGUMENT, std::string(f) + "no VM");
    if (bridgedGame)
        return failCall(SNAKE_ERROR_ALREADY_CREATED, std::string(f) + "a game exists; register before creating one");
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK)
        return failCall(SNAKE_ERROR_ARGUMENT, std::string(f) + "this thread has no JNI environment of the VM");
    std::string why = registerBridge(env, bridgeClass ? bridgeClass : SNAKE_NATIVE_BRIDGE_CLASS);
    if (!why.empty()) {
        LOG_ERROR("snake-tavrin: %s", why.c_str());
        return failCall(SNAKE_ERROR_ARGUMENT, f + why);
    }
    javaVm = vm;
    activityClass = activity ? activity : SNAKE_HOST_ACTIVITY_CLASS;
    clearCallError();
    return SNAKE_OK;
}

// The build's bridge class. An app that names its own classes has none of
// that name: the library loads all the same, and the app's own JNI_OnLoad
// registers its classes (snake_jni_register).
extern "C" JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void*)
{
    javaVm = vm;
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK)
        return JNI_ERR;
    std::string why = registerBridge(env, SNAKE_NATIVE_BRIDGE_CLASS);
    if (!why.empty())
        LOG_INFO("snake-tavrin: %s; the app registers its own (snake_jni_register)", why.c_str());
    return JNI_VERSION_1_6;
}
