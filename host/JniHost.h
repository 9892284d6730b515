// The host of a phone build: each call is a static method of the host
// activity class, looked up by name and signature through JNI and called on
// the calling thread. A class or method that is missing is skipped.
#pragma once

#include "host/HostActivity.h"

#include <jni.h>
#include <string>

class JniHost final : public HostActivity {
public:
    // The VM must outlive the host. `className` is a JNI class path such as
    // "com/tavrin/snake/AppActivity"; the build's host activity by default.
    explicit JniHost(JavaVM* vm, std::string className = SNAKE_HOST_ACTIVITY_CLASS);

    void hideBannerAds() override;
    void showUrl(const std::string& url) override;
    void showLeaderBoard() override;
    void submitScore(int gameType, int score) override;
    void openProApp() override;

    // A host activity that shows boxes of text, "showMessage" with the
    // signature "(Ljava/lang/String;Ljava/lang/String;)V", has no
    // leaderboard of its own: the library shows the game's through it.
    bool showsMessages();
    void showMessage(const std::string& title, const std::string& text);

    const std::string& className() const { return className_; }

private:
    // The calling thread's environment, attaching the thread when needed;
    // null when the VM cannot give one.
    JNIEnv* environment() const;
    // Looks the static method up on the class and hands both to `call`; a
    // class or method that is missing is skipped. The class is released
    // last, after whatever `call` made.
    template <typename Call> void withStaticMethod(const char* name, const char* signature, Call call);
    template <typename... Args> void callStatic(const char* name, const char* signature, Args... arguments);

    JavaVM* vm_;
    std::string className_;
};
