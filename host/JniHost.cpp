#include "host/JniHost.h"

#include "engine/Log.h"

#include <utility>

namespace {

// A Java exception left pending would poison the next JNI call. A failed
// lookup raises one that only says what the debug line says; one thrown by
// the host's own method is its bug, and goes to standard error in full.
bool clearException(JNIEnv* env, bool describe)
{
    if (!env->ExceptionCheck())
        return false;
    if (describe)
        env->ExceptionDescribe();
    env->ExceptionClear();
    return true;
}

} // namespace

JniHost::JniHost(JavaVM* vm, std::string className)
    : vm_(vm)
    , className_(std::move(className))
{
}

namespace {

// The desktop JDK's header declares AttachCurrentThread with void**, the
// phone platform's with JNIEnv**: this takes a JNIEnv** and passes it as
// whichever the header in use declares.
template <typename Vm> jint attachCurrentThread(Vm* vm, JNIEnv** env)
{
    if constexpr (requires { vm->AttachCurrentThread(env, nullptr); })
        return vm->AttachCurrentThread(env, nullptr);
    else
        return vm->AttachCurrentThread(reinterpret_cast<void**>(env), nullptr);
}

} // namespace

JNIEnv* JniHost::environment() const
{
    if (!vm_)
        return nullptr;
    JNIEnv* env = nullptr;
    jint status = vm_->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
    if (status == JNI_EDETACHED && attachCurrentThread(vm_, &env) != JNI_OK)
        return nullptr;
    if (status != JNI_OK && status != JNI_EDETACHED)
        return nullptr;
    return env;
}

template <typename Call> void JniHost::withStaticMethod(const char* name, const char* signature, Call call)
{
    JNIEnv* env = environment();
    if (!env) {
        LOG_DEBUG("jni host: no Java environment on this thread; %s is skipped", name);
        return;
    }
    jclass type = env->FindClass(className_.c_str());
    if (!type) {
        clearException(env, false);
        LOG_DEBUG("jni host: class %s not found; %s is skipped", className_.c_str(), name);
        return;
    }
    jmethodID method = env->GetStaticMethodID(type, name, signature);
    if (!method) {
        clearException(env, false);
        LOG_DEBUG("jni host: %s.%s%s not found; skipped", className_.c_str(), name, signature);
    } else {
        call(env, type, method);
        if (clearException(env, true))
            LOG_DEBUG("jni host: %s.%s threw; the game goes on", className_.c_str(), name);
    }
    env->DeleteLocalRef(type);
}

template <typename... Args> void JniHost::callStatic(const char* name, const char* signature, Args... arguments)
{
    withStaticMethod(name, signature,
        [&](JNIEnv* env, jclass type, jmethodID method) { env->CallStaticVoidMethod(type, method, arguments...); });
}

void JniHost::hideBannerAds()
{
    callStatic("hideBannerAds", "()V");
}

void JniHost::showUrl(const std::string& url)
{
    // The link is made only once the method is known to exist, and let go of
    // before the class.
    withStaticMethod("showUrl", "(Ljava/lang/String;)V", [&](JNIEnv* env, jclass type, jmethodID method) {
        jstring text = env->NewStringUTF(url.c_str());
        if (!text) {
            clearException(env, false);
            LOG_DEBUG("jni host: cannot make a Java string of the link; showUrl is skipped");
            return;
        }
        env->CallStaticVoidMethod(type, method, text);
        // Allowed with the host's exception pending; it is cleared afterwards.
        env->DeleteLocalRef(text);
    });
}

void JniHost::showLeaderBoard()
{
    callStatic("showLeaderBoard", "()V");
}

void JniHost::submitScore(int gameType, int score)
{
    callStatic("submitScore", "(II)V", static_cast<jint>(gameType), static_cast<jint>(score));
}

void JniHost::openProApp()
{
    callStatic("openProApp", "()V");
}

namespace {

constexpr const char* showMessageSignature = "(Ljava/lang/String;Ljava/lang/String;)V";

} // namespace

bool JniHost::showsMessages()
{
    bool found = false;
    withStaticMethod("showMessage", showMessageSignature, [&](JNIEnv*, jclass, jmethodID) { found = true; });
    return found;
}

void JniHost::showMessage(const std::string& title, const std::string& text)
{
    withStaticMethod("showMessage", showMessageSignature, [&](JNIEnv* env, jclass type, jmethodID method) {
        jstring javaTitle = env->NewStringUTF(title.c_str());
        jstring javaText = javaTitle ? env->NewStringUTF(text.c_str()) : nullptr;
        if (javaText)
            env->CallStaticVoidMethod(type, method, javaTitle, javaText);
        else
            clearException(env, false);
        if (javaText)
            env->DeleteLocalRef(javaText);
        if (javaTitle)
            env->DeleteLocalRef(javaTitle);
    });
}
