/* The JNI binding of libsnake-tavrin.so, for an app that names its own
 * classes. The library's own JNI_OnLoad registers the natives of the build's
 * bridge class (com/tavrin/snake/GameLibrary unless the build says other)
 * and calls the build's host activity (com/tavrin/snake/AppActivity). An
 * app whose classes have other names loads a small library of its own that
 * links libsnake-tavrin.so and calls snake_jni_register from its own
 * JNI_OnLoad:
 *
 *     JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void* reserved)
 *     {
 *         if (snake_jni_register(vm, "org/example/arcade/Bridge",
 *                 "org/example/arcade/Activity") != SNAKE_OK)
 *             return JNI_ERR;
 *         return JNI_VERSION_1_6;
 *     }
 *
 * docs/embedding.md lists the natives the bridge class declares, with their
 * Java signatures, and the host activity's static methods. */
#ifndef SNAKE_TAVRIN_JNI_H
#define SNAKE_TAVRIN_JNI_H

#include "snake_tavrin.h"

#include <jni.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Registers the natives of `bridgeClass` (a JNI class path) one by one: a
 * native the class does not declare (an app built before it existed) is left
 * out, with one line in the log; the others work. The games created after
 * it call the static methods of `activityClass`. Null for either: the
 * build's class. Call it on a thread attached to `vm`, in JNI_OnLoad, so
 * that the app's class loader finds the classes; again with other classes
 * at any time, but not while a game exists. SNAKE_ERROR_ARGUMENT when the
 * VM gives no environment, there is no such class, or the class declares
 * none of the natives; SNAKE_ERROR_ALREADY_CREATED while a game exists. */
int32_t snake_jni_register(JavaVM* vm, const char* bridgeClass, const char* activityClass);

#ifdef __cplusplus
}
#endif

#endif
