/*
 * Runs JniHost against a real Java VM in the test process. Calls go in through NativeUtil, or
 * straight to a host, and come out as static Java method calls; the tests then read static fields
 * of the Java classes to see what arrived. The fixture shares one VM among the tests and takes the
 * installed host away after each. Where the order of JNI calls matters, a tracing VM and
 * environment sit between host and VM. A build without JNI or a VM has a single skipped test
 * instead.
 */
#if SNAKE_HAVE_JNI
#include "host/JniHost.h"
#endif

#include "shell/NativeUtil.h"

#include <cstdarg>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

#if SNAKE_HAVE_JNI && SNAKE_HAVE_JVM

} // namespace

// The VM lives until the process ends and keeps allocations of its own,
// which the leak checker of a sanitizer build would report as ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libjvm.so\n";
}

namespace {

// One VM for the whole process: a JVM cannot be created again once destroyed.
// -Xcheck:jni makes the VM warn about misused JNI calls in the test's output.
JavaVM* testVm()
{
    // Set up once, on the first call. A null result is kept too, so after a failed start each
    // later test skips without trying again.
    static JavaVM* vm = [] {
        JavaVM* created = nullptr;
        jsize count = 0;
        if (JNI_GetCreatedJavaVMs(&created, 1, &count) == JNI_OK && count == 1)
            return created;
        // The options hold bare pointers into this string, so it has to live until
        // JNI_CreateJavaVM returns.
        std::string classPath = "-Djava.class.path=" SNAKE_TEST_JAVA_CLASSES;
        JavaVMOption options[] = {
            { classPath.data(), nullptr },
            { const_cast<char*>("-Xcheck:jni"), nullptr },
            { const_cast<char*>("-Xrs"), nullptr },
        };
        JavaVMInitArgs arguments {};
        arguments.version = JNI_VERSION_1_8;
        // Must match the length of options. ignoreUnrecognized stays false from the empty braces,
        // so an option the VM does not know makes the creation fail.
        arguments.nOptions = 3;
        arguments.options = options;
        JNIEnv* env = nullptr;
        // This also attaches the calling thread to the VM, which is why SetUp can get its
        // environment with GetEnv alone.
        if (JNI_CreateJavaVM(&created, reinterpret_cast<void**>(&env), &arguments) != JNI_OK)
            return static_cast<JavaVM*>(nullptr);
        return created;
    }();
    return vm;
}

class JniHostTest : public testing::Test {
protected:
    void SetUp() override
    {
        vm = testVm();
        if (!vm)
            GTEST_SKIP() << "no Java VM could be started";
        vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
        ASSERT_NE(env, nullptr);
        // The Java class and its static fields live as long as the VM, across tests; the exact
        // call counts expected below rely on this reset.
        callStatic("snaketest/RecordingActivity", "reset");
    }

    void TearDown() override { NativeUtil::setHost(nullptr); }

    void callStatic(const char* className, const char* method)
    {
        jclass type = env->FindClass(className);
        ASSERT_NE(type, nullptr);
        env->CallStaticVoidMethod(type, env->GetStaticMethodID(type, method, "()V"));
        ASSERT_FALSE(env->ExceptionCheck());
        // No Java frame returns here to free local references, so on this thread they would pile
        // up unless deleted by hand.
        env->DeleteLocalRef(type);
    }

    int intField(const char* className, const char* field)
    {
        jclass type = env->FindClass(className);
        int value = env->GetStaticIntField(type, env->GetStaticFieldID(type, field, "I"));
        env->DeleteLocalRef(type);
        return value;
    }

    std::string stringField(const char* className, const char* field)
    {
        jclass type = env->FindClass(className);
        auto text = static_cast<jstring>(
            env->GetStaticObjectField(type, env->GetStaticFieldID(type, field, "Ljava/lang/String;")));
        std::string value;
        // A field that holds null reads as an empty string.
        if (text) {
            // The bytes are modified UTF-8. For the accented letters and figure spaces used here
            // that equals plain UTF-8, so the tests can compare bytes. They are copied before the
            // release ends their life.
            const char* chars = env->GetStringUTFChars(text, nullptr);
            value = chars;
            env->ReleaseStringUTFChars(text, chars);
            env->DeleteLocalRef(text);
        }
        env->DeleteLocalRef(type);
        return value;
    }

    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
};

const char* recording = "snaketest/RecordingActivity";
// Has a working hideBannerAds, but no submitScore, openProApp or showMessage; its showUrl takes an
// int and its showLeaderBoard throws.
const char* partial = "snaketest/PartialActivity";

// A VM and an environment that pass every call the host makes on to the real
// ones and note the lookups, the calls and the releases, so that their order
// shows. One at a time: the pass-through functions find it through `active`.
class TracingJni {
public:
    explicit TracingJni(JavaVM* real)
    {
        real->GetEnv(reinterpret_cast<void**>(&realEnv_), JNI_VERSION_1_6);
        active = this;
        // Starts from a copy of the real table and replaces single entries. An entry not replaced,
        // here or in envFunctions_, would receive the address of this object's vm_ or env_ instead
        // of the real one, so a JNI function the host newly uses needs its own entry.
        vmFunctions_ = *real->functions;
        vmFunctions_.GetEnv = [](JavaVM*, void** env, jint) -> jint {
            *env = &active->env_;
            return JNI_OK;
        };
        vm_.functions = &vmFunctions_;

        envFunctions_ = *realEnv_->functions;
        envFunctions_.FindClass = [](JNIEnv*, const char* name) -> jclass {
            active->lastClass_ = active->realEnv_->FindClass(name);
            active->calls.emplace_back("FindClass");
            return active->lastClass_;
        };
        envFunctions_.GetStaticMethodID = [](JNIEnv*, jclass type, const char* name, const char* signature) {
            active->calls.emplace_back("GetStaticMethodID");
            return active->realEnv_->GetStaticMethodID(type, name, signature);
        };
        envFunctions_.NewStringUTF = [](JNIEnv*, const char* text) -> jstring {
            active->lastString_ = active->realEnv_->NewStringUTF(text);
            active->calls.emplace_back("NewStringUTF");
            return active->lastString_;
        };
        // In C++ the variadic CallStaticVoidMethod packs its arguments and goes through this V
        // entry, so replacing this one catches it.
        envFunctions_.CallStaticVoidMethodV = [](JNIEnv*, jclass type, jmethodID method, va_list arguments) {
            active->calls.emplace_back("CallStaticVoidMethod");
            active->realEnv_->CallStaticVoidMethodV(type, method, arguments);
        };
        envFunctions_.DeleteLocalRef = [](JNIEnv*, jobject object) {
            // Tells the references apart by comparing handles with the last ones given out. The
            // null test keeps a failed lookup, which leaves lastClass_ null, from matching a null
            // object.
            const bool isClass = object != nullptr && object == active->lastClass_;
            const bool isString = object != nullptr && object == active->lastString_;
            active->calls.emplace_back(isClass ? "DeleteLocalRef class"
                    : isString                 ? "DeleteLocalRef string"
                                               : "DeleteLocalRef");
            active->realEnv_->DeleteLocalRef(object);
        };
        // The exception functions are passed on without a note, so the expected lists hold just
        // lookups, calls and releases.
        envFunctions_.ExceptionCheck = [](JNIEnv*) { return active->realEnv_->ExceptionCheck(); };
        envFunctions_.ExceptionClear = [](JNIEnv*) { active->realEnv_->ExceptionClear(); };
        envFunctions_.ExceptionDescribe = [](JNIEnv*) { active->realEnv_->ExceptionDescribe(); };
        env_.functions = &envFunctions_;
    }
    ~TracingJni() { active = nullptr; }
    // vm_ and env_ point at tables inside this object, and active at the object itself; a copy
    // would still point at the first one.
    TracingJni(const TracingJni&) = delete;
    TracingJni& operator=(const TracingJni&) = delete;

    JavaVM* vm() { return &vm_; }

    std::vector<std::string> calls;

private:
    static inline TracingJni* active = nullptr;
    JNIEnv* realEnv_ = nullptr;
    JNIInvokeInterface_ vmFunctions_ {};
    JavaVM vm_ {};
    JNINativeInterface_ envFunctions_ {};
    JNIEnv env_ {};
    jclass lastClass_ = nullptr;
    jstring lastString_ = nullptr;
};

TEST_F(JniHostTest, eachCallReachesItsStaticMethodWithItsArguments)
{
    NativeUtil::setHost(std::make_unique<JniHost>(vm, recording));
    NativeUtil::submitScore(3, 120);
    EXPECT_EQ(intField(recording, "submitScoreCalls"), 1);
    EXPECT_EQ(intField(recording, "lastGameType"), 3);
    EXPECT_EQ(intField(recording, "lastScore"), 120);

    NativeUtil::hideBannerAds();
    NativeUtil::hideBannerAds();
    NativeUtil::showLeaderBoard();
    NativeUtil::toProApp();
    NativeUtil::showUrl("http://snake-tavrin.example/promo?id=1&l=\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(intField(recording, "hideBannerAdsCalls"), 2);
    EXPECT_EQ(intField(recording, "showLeaderBoardCalls"), 1);
    EXPECT_EQ(intField(recording, "openProAppCalls"), 1);
    EXPECT_EQ(stringField(recording, "lastUrl"), "http://snake-tavrin.example/promo?id=1&l=\xC3\xA9t\xC3\xA9");

    // Boxes of text, which only a host activity with showMessage shows.
    JniHost host(vm, recording);
    EXPECT_TRUE(host.showsMessages());
    // The literal is split because a hex escape takes in every hex digit that follows: \x87340
    // would be read as one number.
    host.showMessage("Leaderboard",
        "1.\xE2\x80\x87\xE2\x80\x87"
        "340");
    EXPECT_EQ(stringField(recording, "lastMessage"),
        "Leaderboard: 1.\xE2\x80\x87\xE2\x80\x87"
        "340");
    EXPECT_FALSE(JniHost(vm, partial).showsMessages());
}

TEST_F(JniHostTest, aMissingOrMismatchedOrThrowingMethodIsSkippedAndTheRestStillWork)
{
    NativeUtil::setHost(std::make_unique<JniHost>(vm, partial));
    struct Case {
        const char* what;
        void (*call)();
    };
    const Case cases[] = {
        { "missing submitScore", [] { NativeUtil::submitScore(3, 120); } },
        { "missing openProApp", [] { NativeUtil::toProApp(); } },
        { "showUrl taking an int", [] { NativeUtil::showUrl("http://example.com"); } },
        { "throwing showLeaderBoard", [] { NativeUtil::showLeaderBoard(); } },
    };
    for (const Case& c : cases) {
        c.call();
        EXPECT_FALSE(env->ExceptionCheck()) << c.what << " left an exception pending";
        // Clears what a failed case left behind, since most JNI functions must not be called with
        // an exception pending and the next case would fail for the wrong reason.
        env->ExceptionClear();
    }
    NativeUtil::hideBannerAds();
    EXPECT_EQ(intField(partial, "hideBannerAdsCalls"), 1);
    EXPECT_EQ(intField(partial, "wrongShowUrlCalls"), 0);
}

TEST_F(JniHostTest, showUrlMakesTheLinkOnlyForAMethodItFoundAndReleasesItBeforeTheClass)
{
    using Calls = std::vector<std::string>;
    struct Case {
        const char* className;
        Calls calls;
    };
    const Case cases[] = {
        { recording,
            { "FindClass", "GetStaticMethodID", "NewStringUTF", "CallStaticVoidMethod", "DeleteLocalRef string",
                "DeleteLocalRef class" } },
        // Its showUrl takes an int, so the lookup by signature fails.
        { partial, { "FindClass", "GetStaticMethodID", "DeleteLocalRef class" } },
    };
    for (const Case& c : cases) {
        // A new tracer for each case starts with an empty list. It is declared before the host is
        // made, so it outlives the temporary host.
        TracingJni tracing(vm);
        JniHost(tracing.vm(), c.className).showUrl("http://example.com");
        EXPECT_EQ(tracing.calls, c.calls) << c.className;
        EXPECT_FALSE(env->ExceptionCheck()) << c.className;
    }
    // Shows that the traced call really went on to Java, and with the right link.
    EXPECT_EQ(stringField(recording, "lastUrl"), "http://example.com");
}

TEST_F(JniHostTest, aMissingHostClassMakesEveryCallDoNothing)
{
    // The build's own host activity is not on the test's class path.
    NativeUtil::setHost(std::make_unique<JniHost>(vm));
    EXPECT_EQ(static_cast<JniHost*>(NativeUtil::host())->className(), SNAKE_HOST_ACTIVITY_CLASS);
    NativeUtil::hideBannerAds();
    // Checked right after the first call, as a failed FindClass leaves an exception pending that
    // would disturb the calls below.
    EXPECT_FALSE(env->ExceptionCheck());
    NativeUtil::showUrl("http://example.com");
    NativeUtil::showLeaderBoard();
    NativeUtil::submitScore(1, 2);
    NativeUtil::toProApp();
    EXPECT_FALSE(env->ExceptionCheck());
}

#else

TEST(JniHostTest, needsAJavaVm)
{
    GTEST_SKIP() << "built without a JDK (javac, the JNI headers or libjvm): the JNI host is not tested";
}

#endif

} // namespace
