// An app built before the library's newest natives: its bridge class lacks
// three of them. The library loads, registers the rest, and the game plays
// through them to a score that reaches the app's host activity; a native the
// class lacks is absent, as in the app it always was. ctest checks that each
// missing native was logged once (tests/embed/jni/expect-log.sh).
//
// Usage: OlderAppTest LIBRARY RESOURCES
package olderapp;

import com.tavrin.snake.AppActivity;
import com.tavrin.snake.GameLibrary;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Comparator;
import java.util.stream.Stream;

public final class OlderAppTest {
    private static final int width = 360;
    private static final int height = 640;
    private static int failures;

    private static void check(boolean condition, String what) {
        if (!condition)
            ++failures;
        System.out.println((condition ? "ok: " : "FAILED: ") + what);
    }

    private static void expect(int status, String what) {
        check(status == 0, what + " (status " + status + "; " + GameLibrary.nativeLastError() + ")");
    }

    private static void advance(double seconds) {
        for (int i = 0; i < Math.ceil(seconds * 60 - 1e-9); ++i) {
            int status = GameLibrary.nativeStep(1.0 / 60);
            if (status != 0)
                expect(status, "step");
        }
    }

    private static void press(int code) {
        float[] centre = new float[2];
        expect(GameLibrary.nativeControlCentre(code, centre), "centre of control " + code);
        expect(GameLibrary.nativeTouch(0, 0, centre[0], centre[1]), "touch down on " + code);
        expect(GameLibrary.nativeTouch(2, 0, centre[0], centre[1]), "touch up on " + code);
    }

    public static void main(String[] arguments) throws Exception {
        System.load(Path.of(arguments[0]).toAbsolutePath().toString());
        check(true, "the library loaded for a bridge class without its newest natives");
        Path data = Files.createTempDirectory("snake-older-app");
        try {
            Files.writeString(data.resolve("settings.json"), "{\"level\": 8, \"gametype\": 1}");
            // Nothing listens there: the game's requests fail at once.
            expect(GameLibrary.nativeCreate(arguments[1], data.toString(), width, height, 1, 0, "127.0.0.254"),
                    "create");
            byte[] pixels = new byte[width * height * 4];
            int[] area = new int[4];
            expect(GameLibrary.nativeRender(pixels, 0, area), "render");
            check(area[2] == width && area[3] == height, "the first render is whole");
            advance(1.0 / 60);
            // Down and left into the box's first food, then on into the wall.
            press(-5);
            press(8);
            advance(0.2);
            press(4);
            advance(2.1);
            check(AppActivity.calls.contains("submitScore 1 8"), "the score reached the host: " + AppActivity.calls);
            check(AppActivity.calls.get(0).equals("hideBannerAds"), "the banner was hidden first");
            expect(GameLibrary.nativeRender(pixels, 0, area), "render the game over");
            check(area[2] > 0, "the game over changed the picture");
            expect(GameLibrary.nativeDestroy(), "destroy");
        } finally {
            try (Stream<Path> paths = Files.walk(data)) {
                paths.sorted(Comparator.reverseOrder()).forEach(path -> path.toFile().delete());
            }
        }
        System.out.println(failures == 0 ? "all checks held" : failures + " checks failed");
        System.exit(failures == 0 ? 0 : 1);
    }
}
