// Every native of the bridge class, once: its name and its Java signature.
// The bridge registers them from this list (JniBridge.cpp, which checks each
// signature against the C++ function of that name when it compiles), the
// docs list them (docs/embedding.md), and a test compares the list with the
// natives the Java class GameLibrary declares and with the docs. New natives
// go at the end: a bridge class of an older app lacks them, and still loads.
#pragma once

#define SNAKE_BRIDGE_NATIVES(NATIVE)                                                                                   \
    NATIVE(nativeCreate, "(Ljava/lang/String;Ljava/lang/String;IIFILjava/lang/String;)I")                              \
    NATIVE(nativeDestroy, "()I")                                                                                       \
    NATIVE(nativeStep, "(D)I")                                                                                         \
    NATIVE(nativeTouch, "(IIFF)I")                                                                                     \
    NATIVE(nativeBack, "()I")                                                                                          \
    NATIVE(nativePause, "()I")                                                                                         \
    NATIVE(nativeResume, "()I")                                                                                        \
    NATIVE(nativeFocusChanged, "(Z)I")                                                                                 \
    NATIVE(nativeRepaintAll, "()I")                                                                                    \
    NATIVE(nativeRender, "([BI[I)I")                                                                                   \
    NATIVE(nativeControlCentre, "(I[F)I")                                                                              \
    NATIVE(nativeTakeSounds, "()[Ljava/lang/String;")                                                                  \
    NATIVE(nativeLastError, "()Ljava/lang/String;")                                                                    \
    NATIVE(nativeVersion, "()Ljava/lang/String;")                                                                      \
    NATIVE(nativeApiVersion, "()I")
