// An app that names its own classes: libsnake-tavrin.so loads though the
// build's bridge class is not there, and the app's own library registers
// org.example.arcade.Bridge and Activity from its JNI_OnLoad. The game plays
// through that bridge and calls that activity; registering a class that is
// missing, or that declares none of the natives, or while a game runs, is
// refused with its reason.
//
// Usage: OwnAppTest LIBRARY APP_LIBRARY RESOURCES
package ownapp;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Comparator;
import java.util.stream.Stream;
import org.example.arcade.Activity;
import org.example.arcade.Bridge;

public final class OwnAppTest {
    private static final int width = 360;
    private static final int height = 640;
    private static final int ok = 0;
    private static final int alreadyCreated = -2;
    private static final int argument = -3;
    private static int failures;

    // The app library's own call of snake_jni_register.
    private static native int register(String bridgeClass, String activityClass);

    private static void check(boolean condition, String what) {
        if (!condition)
            ++failures;
        System.out.println((condition ? "ok: " : "FAILED: ") + what);
    }

    private static void expect(int status, int expected, String what) {
        check(status == expected,
                what + " (status " + status + ", expected " + expected + "; " + Bridge.nativeLastError() + ")");
    }

    public static void main(String[] arguments) throws Exception {
        System.load(Path.of(arguments[0]).toAbsolutePath().toString());
        check(true, "the library loaded without the build's bridge class");
        System.load(Path.of(arguments[1]).toAbsolutePath().toString());
        check(true, "the app's library registered its own classes");
        expect(Bridge.nativeApiVersion(), 1, "the interface's version");
        check(Bridge.nativeVersion().matches("[0-9]+\\.[0-9]+\\.[0-9]+"), "the release: " + Bridge.nativeVersion());

        expect(register("org/example/arcade/Missing", null), argument, "a class that is not there");
        check(Bridge.nativeLastError().contains("no class org/example/arcade/Missing"), "the error names it");
        expect(register("java/lang/Object", null), argument, "a class without the natives");
        check(Bridge.nativeLastError().contains("declares none"), "the error says so");

        Path data = Files.createTempDirectory("snake-own-app");
        try {
            Files.writeString(data.resolve("settings.json"), "{\"level\": 8, \"gametype\": 1}");
            expect(Bridge.nativeCreate(arguments[2], data.toString(), width, height, 2, 0, "127.0.0.254"), ok,
                    "create");
            expect(register("org/example/arcade/Bridge", "org/example/arcade/Activity"), alreadyCreated,
                    "registering while a game runs");
            check(Activity.calls.isEmpty(), "no host call inside create: " + Activity.calls);
            expect(Bridge.nativeStep(1.0 / 60), ok, "step");
            check(Activity.calls.contains("hideBannerAds"), "the first step hid the app's banner: " + Activity.calls);
            float[] centre = new float[2];
            expect(Bridge.nativeControlCentre(-5, centre), ok, "the left soft key's centre");
            expect(Bridge.nativeTouch(0, 0, centre[0], centre[1]), ok, "touch down");
            expect(Bridge.nativeTouch(2, 0, centre[0], centre[1]), ok, "touch up");
            String[] sounds = Bridge.nativeTakeSounds();
            check(sounds != null && sounds[0].equals("tack.ogg"), "the key clicked");
            byte[] pixels = new byte[width * height * 4];
            // No area, as the C call may be given none.
            expect(Bridge.nativeRender(pixels, 0, null), ok, "render without an area");
            check(pixels[3] == (byte) 255, "the picture was drawn");
            expect(Bridge.nativeRender(pixels, 0, new int[3]), argument, "a short area");
            expect(Bridge.nativeRepaintAll(), ok, "repaint");
            expect(Bridge.nativeDestroy(), ok, "destroy");
        } finally {
            try (Stream<Path> paths = Files.walk(data)) {
                paths.sorted(Comparator.reverseOrder()).forEach(path -> path.toFile().delete());
            }
        }
        System.out.println(failures == 0 ? "all checks held" : failures + " checks failed");
        System.exit(failures == 0 ? 0 : 1);
    }
}
