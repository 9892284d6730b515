// An app's own native library, as an app that names its own classes ships
// beside libsnake-tavrin.so: its JNI_OnLoad registers the game's natives on
// the app's bridge class and names the app's host activity. Its one native
// of its own lets the test call the registration again.
#include "embed/snake_tavrin_jni.h"

#include <string>

namespace {

std::string text(JNIEnv* env, jstring value)
{
    if (!value)
        return {};
    const char* chars = env->GetStringUTFChars(value, nullptr);
    std::string copy = chars ? chars : "";
    if (chars)
        env->ReleaseStringUTFChars(value, chars);
    return copy;
}

} // namespace

extern "C" JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void*)
{
    if (snake_jni_register(vm, "org/example/arcade/Bridge", "org/example/arcade/Activity") != SNAKE_OK)
        return JNI_ERR;
    return JNI_VERSION_1_6;
}

extern "C" JNIEXPORT jint JNICALL Java_ownapp_OwnAppTest_register(
    JNIEnv* env, jclass, jstring bridgeClass, jstring activityClass)
{
    JavaVM* vm = nullptr;
    if (env->GetJavaVM(&vm) != JNI_OK)
        return SNAKE_ERROR_ARGUMENT;
    std::string bridge = text(env, bridgeClass);
    std::string activity = text(env, activityClass);
    return snake_jni_register(vm, bridgeClass ? bridge.c_str() : nullptr, activityClass ? activity.c_str() : nullptr);
}
