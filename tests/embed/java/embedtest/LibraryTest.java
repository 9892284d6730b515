// libsnake-tavrin.so on a real JVM, through its JNI bridge: a game played
// through touches to a score that reaches the host activity's static
// submitScore, the background and back (the game saved and continued), the
// pictures pixel for pixel against the headless driver's after the same
// inputs, and every misuse answered with its error while the game goes on.
// Exits 0 when every check held; ctest also fails the run on any warning of
// -Xcheck:jni.
//
// Usage: LibraryTest LIBRARY RESOURCES DRIVER
package embedtest;

import com.tavrin.snake.AppActivity;
import com.tavrin.snake.GameLibrary;
import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;
import java.util.stream.Stream;
import javax.imageio.ImageIO;

public final class LibraryTest {
    private static final int width = 720;
    private static final int height = 1280;
    // Nothing listens there: the game's requests fail at once.
    private static final String noServer = "127.0.0.254";
    // Down and left to the first food in the box, then on into the wall (8
    // points); on to the menu, a new game left for the background, and
    // continued from the menu.
    private static final String settings = "{\"level\": 8, \"gametype\": 1}";

    private static int failures;
    private static final List<String> hostCalls = new ArrayList<>();

    private static void check(boolean condition, String what) {
        if (!condition) {
            ++failures;
            System.out.println("FAILED: " + what);
        } else {
            System.out.println("ok: " + what);
        }
    }

    private static void expect(int status, int expected, String what) {
        check(status == expected, what + " (status " + status + ", expected " + expected + "; "
                + GameLibrary.nativeLastError() + ")");
    }

    private static final class RecordingActions implements AppActivity.Actions {
        @Override
        public void hideBannerAds() {
            hostCalls.add("hideBannerAds");
        }

        @Override
        public void showUrl(String url) {
            hostCalls.add("showUrl " + url);
        }

        @Override
        public void showLeaderBoard() {
            hostCalls.add("showLeaderBoard");
        }

        @Override
        public void submitScore(int gameType, int score) {
            hostCalls.add("submitScore " + gameType + " " + score);
            // The game is in the middle of its own call: it refuses to be
            // destroyed from here.
            expect(GameLibrary.nativeDestroy(), GameLibrary.ERROR_REENTERED, "destroy from inside submitScore");
        }

        @Override
        public void openProApp() {
            hostCalls.add("openProApp");
        }

        @Override
        public void showMessage(String title, String text) {
            hostCalls.add("showMessage " + title);
        }
    }

    private static final byte[] pixels = new byte[width * height * 4];
    private static final int[] area = new int[4];
    private static final List<String> sounds = new ArrayList<>();

    private static void advance(double seconds) {
        int frames = (int) Math.ceil(seconds * 60 - 1e-9);
        for (int i = 0; i < frames; ++i) {
            int status = GameLibrary.nativeStep(1.0 / 60);
            if (status != GameLibrary.OK)
                expect(status, GameLibrary.OK, "step");
            String[] names = GameLibrary.nativeTakeSounds();
            if (names != null)
                sounds.addAll(List.of(names));
        }
    }

    private static void press(int code) {
        float[] centre = new float[2];
        expect(GameLibrary.nativeControlCentre(code, centre), GameLibrary.OK, "centre of control " + code);
        expect(GameLibrary.nativeTouch(GameLibrary.TOUCH_BEGAN, 0, centre[0], centre[1]), GameLibrary.OK,
                "touch down on " + code);
        expect(GameLibrary.nativeTouch(GameLibrary.TOUCH_ENDED, 0, centre[0], centre[1]), GameLibrary.OK,
                "touch up on " + code);
        String[] names = GameLibrary.nativeTakeSounds();
        if (names != null)
            sounds.addAll(List.of(names));
    }

    private static void render() {
        expect(GameLibrary.nativeRender(pixels, 0, area), GameLibrary.OK, "render");
    }

    // How many pixels differ from the driver's screenshot.
    private static int differing(File screenshot) throws IOException {
        return differing(screenshot, pixels, width, height);
    }

    private static int differing(File screenshot, byte[] picture, int pictureWidth, int pictureHeight)
            throws IOException {
        BufferedImage image = ImageIO.read(screenshot);
        if (image == null || image.getWidth() != pictureWidth || image.getHeight() != pictureHeight)
            return -1;
        int count = 0;
        for (int y = 0; y < pictureHeight; ++y)
            for (int x = 0; x < pictureWidth; ++x) {
                int rgb = image.getRGB(x, y);
                int at = (y * pictureWidth + x) * 4;
                if ((picture[at] & 0xFF) != ((rgb >> 16) & 0xFF) || (picture[at + 1] & 0xFF) != ((rgb >> 8) & 0xFF)
                        || (picture[at + 2] & 0xFF) != (rgb & 0xFF) || (picture[at + 3] & 0xFF) != 255)
                    ++count;
            }
        return count;
    }

    private static void misuseBeforeCreate() {
        expect(GameLibrary.nativeStep(0.1), GameLibrary.ERROR_NO_GAME, "step before create");
        check(GameLibrary.nativeLastError().contains("no game"), "the error says there is no game");
        expect(GameLibrary.nativeTouch(GameLibrary.TOUCH_BEGAN, 0, 1, 1), GameLibrary.ERROR_NO_GAME,
                "touch before create");
        expect(GameLibrary.nativeRender(pixels, 0, area), GameLibrary.ERROR_NO_GAME, "render before create");
        expect(GameLibrary.nativeDestroy(), GameLibrary.ERROR_NO_GAME, "destroy before create");
        check(GameLibrary.nativeTakeSounds() == null, "no sounds before create");
    }

    private static void badCreates(String resources, String data) {
        expect(GameLibrary.nativeCreate(resources, data, -720, height, 1, 0, noServer), GameLibrary.ERROR_ARGUMENT,
                "negative width");
        check(GameLibrary.nativeLastError().contains("must be positive"), "the error names the size");
        expect(GameLibrary.nativeCreate(resources, data, width, height, 0, 0, noServer), GameLibrary.ERROR_ARGUMENT,
                "zero density");
        expect(GameLibrary.nativeCreate(resources, data, width, height, 1, 5, noServer), GameLibrary.ERROR_ARGUMENT,
                "unknown layout");
        expect(GameLibrary.nativeCreate(null, data, width, height, 1, 0, noServer), GameLibrary.ERROR_ARGUMENT,
                "no resources");
        expect(GameLibrary.nativeCreate("/nonexistent", data, width, height, 1, 0, noServer),
                GameLibrary.ERROR_CANNOT_START, "resources without the bundle");
    }

    private static void misuseWhileRunning(String resources, String data) throws InterruptedException {
        expect(GameLibrary.nativeCreate(resources, data, width, height, 1, 0, noServer),
                GameLibrary.ERROR_ALREADY_CREATED, "a second game");
        expect(GameLibrary.nativeRender(new byte[16], 0, area), GameLibrary.ERROR_BUFFER_TOO_SMALL, "small buffer");
        expect(GameLibrary.nativeRender(null, 0, area), GameLibrary.ERROR_ARGUMENT, "null buffer");
        expect(GameLibrary.nativeRender(pixels, 0, new int[2]), GameLibrary.ERROR_ARGUMENT, "short area");
        check(GameLibrary.nativeLastError().contains("int[4]"), "the error names the area");
        expect(GameLibrary.nativeRender(pixels, -4, area), GameLibrary.ERROR_ARGUMENT, "negative row bytes");
        expect(GameLibrary.nativeStep(-1), GameLibrary.ERROR_ARGUMENT, "negative time");
        expect(GameLibrary.nativeTouch(9, 0, 1, 1), GameLibrary.ERROR_ARGUMENT, "unknown touch phase");
        expect(GameLibrary.nativeControlCentre(0, new float[2]), GameLibrary.ERROR_ARGUMENT, "no control sends 0");
        expect(GameLibrary.nativeControlCentre(5, new float[1]), GameLibrary.ERROR_ARGUMENT, "short centre");
        int[] fromOtherThread = new int[3];
        String[] otherError = new String[1];
        Thread other = new Thread(() -> {
            fromOtherThread[0] = GameLibrary.nativeStep(1);
            fromOtherThread[1] = GameLibrary.nativeBack();
            fromOtherThread[2] = GameLibrary.nativeDestroy();
            otherError[0] = GameLibrary.nativeLastError();
        });
        other.start();
        other.join();
        for (int status : fromOtherThread)
            check(status == GameLibrary.ERROR_WRONG_THREAD, "a call from another thread is refused: " + status);
        check(otherError[0].contains("another thread"), "the error says so: " + otherError[0]);
    }

    private static Path writeScript(Path folder, Path first, Path second, Path third) throws IOException {
        Path script = folder.resolve("script");
        Files.writeString(script, "set level int 8\nset gametype int 1\nlaunch\nframes 1\n"
                + "press -5\npress 8\nadvance 0.2\npress 4\nadvance 0.5\nadvance 1.6\nscreenshot " + first + "\n"
                + "advance 3.5\npress -5\nadvance 0.3\nbackground\nforeground\nadvance 0.1\nscreenshot " + second + "\n"
                + "press -5\nadvance 0.5\nscreenshot " + third + "\nquit\n");
        return script;
    }

    private static void runDriver(String driver, Path script) throws IOException, InterruptedException {
        runDriver(driver, script, width + "x" + height);
    }

    private static void runDriver(String driver, Path script, String size) throws IOException, InterruptedException {
        Process process = new ProcessBuilder(driver, "--headless", "--size", size, "--server", noServer, "--script",
                script.toString()).redirectErrorStream(true).redirectOutput(ProcessBuilder.Redirect.DISCARD).start();
        check(process.waitFor() == 0, "the headless driver ran the same inputs");
    }

    private static boolean savedIn(String data) throws IOException {
        String text = Files.readString(Path.of(data, "settings.json"), StandardCharsets.UTF_8);
        return text.replace(" ", "").contains("\"saved\":true");
    }

    public static void main(String[] arguments) throws Exception {
        String library = arguments[0];
        String resources = arguments[1];
        String driver = arguments[2];
        Path work = Files.createTempDirectory("snake-jvm-test");
        try {
            run(library, resources, driver, work);
        } finally {
            try (Stream<Path> paths = Files.walk(work)) {
                paths.sorted(Comparator.reverseOrder()).forEach(path -> path.toFile().delete());
            }
        }
        System.out.println(failures == 0 ? "all checks held" : failures + " checks failed");
        System.exit(failures == 0 ? 0 : 1);
    }

    private static void run(String library, String resources, String driver, Path work) throws Exception {
        GameLibrary.load(library);
        AppActivity.setActions(new RecordingActions());
        String data = work.resolve("data").toString();
        Files.createDirectories(Path.of(data));
        Files.writeString(Path.of(data, "settings.json"), settings);

        misuseBeforeCreate();
        badCreates(resources, data);
        expect(GameLibrary.nativeCreate(resources, data, width, height, 1, GameLibrary.LAYOUT_STANDARD, noServer),
                GameLibrary.OK, "create");
        misuseWhileRunning(resources, data);

        render();
        check(area[0] == 0 && area[1] == 0 && area[2] == width && area[3] == height, "the first render is whole");
        advance(1.0 / 60);
        press(-5);
        press(8);
        advance(0.2);
        press(4);
        advance(0.5);
        advance(1.6);
        check(hostCalls.contains("submitScore 1 8"), "submitScore(1, 8) reached the host activity: " + hostCalls);
        check(hostCalls.stream().filter(call -> call.equals("hideBannerAds")).count() == 4,
                "the banner was hidden four times at launch");
        check(sounds.equals(List.of("tack.ogg", "tack.ogg", "tack.ogg", "sound_an_hat_nho.ogg", "sound_die.ogg")),
                "the sounds of the game: " + sounds);
        render();
        render();
        check(area[2] == 0 && area[3] == 0, "a picture with nothing new copies nothing");

        Path first = work.resolve("first.png");
        Path second = work.resolve("second.png");
        Path third = work.resolve("third.png");
        runDriver(driver, writeScript(work, first, second, third));
        check(differing(first.toFile()) == 0, "the game over equals the driver's picture");

        advance(3.5);
        press(-5);
        advance(0.3);
        check(!savedIn(data), "a new game is running, nothing saved yet");
        expect(GameLibrary.nativePause(), GameLibrary.OK, "background");
        check(savedIn(data), "the background saved the running game");
        expect(GameLibrary.nativeResume(), GameLibrary.OK, "foreground");
        advance(0.1);
        render();
        check(differing(second.toFile()) == 0, "the menu after coming back equals the driver's picture");
        press(-5);
        advance(0.5);
        render();
        check(differing(third.toFile()) == 0, "the continued game equals the driver's picture");

        expect(GameLibrary.nativeDestroy(), GameLibrary.OK, "destroy");
        expect(GameLibrary.nativeStep(0.1), GameLibrary.ERROR_NO_GAME, "step after destroy");
        expect(GameLibrary.nativeBack(), GameLibrary.ERROR_NO_GAME, "back after destroy");
        // The directory's lock went with the game: a new one starts there.
        expect(GameLibrary.nativeCreate(resources, data, width, height, 1, GameLibrary.LAYOUT_STANDARD, noServer),
                GameLibrary.OK, "create again");
        advance(0.1);
        expect(GameLibrary.nativeDestroy(), GameLibrary.OK, "destroy again");

        theDefaultWindowsSizeLooksAsInTheDriver(resources, driver, work);
    }

    // At the desktop window's 470 x 835 a dot of the display is 3 pixels
    // across, and the picture puts every image on whole pixels: the driver's
    // at that size does too.
    private static void theDefaultWindowsSizeLooksAsInTheDriver(String resources, String driver, Path work)
            throws Exception {
        int smallWidth = 470;
        int smallHeight = 835;
        String data = work.resolve("small-data").toString();
        Files.createDirectories(Path.of(data));
        Files.writeString(Path.of(data, "settings.json"), settings);
        expect(GameLibrary.nativeCreate(resources, data, smallWidth, smallHeight, 1, GameLibrary.LAYOUT_STANDARD,
                noServer), GameLibrary.OK, "create at 470 x 835");
        byte[] picture = new byte[smallWidth * smallHeight * 4];
        advance(1.0 / 60);
        press(-5);
        press(8);
        advance(0.2);
        press(4);
        advance(0.5);
        advance(1.6);
        expect(GameLibrary.nativeRender(picture, 0, area), GameLibrary.OK, "render at 470 x 835");
        expect(GameLibrary.nativeDestroy(), GameLibrary.OK, "destroy the game at 470 x 835");

        Path shot = work.resolve("small.png");
        Path script = work.resolve("small-script");
        Files.writeString(script, "set level int 8\nset gametype int 1\nlaunch\nframes 1\npress -5\npress 8\n"
                + "advance 0.2\npress 4\nadvance 0.5\nadvance 1.6\nscreenshot " + shot + "\nquit\n");
        runDriver(driver, script, smallWidth + "x" + smallHeight);
        int count = differing(shot.toFile(), picture, smallWidth, smallHeight);
        check(count == 0, "the game over at 470 x 835 equals the driver's picture (" + count + " pixels differ)");
    }
}
