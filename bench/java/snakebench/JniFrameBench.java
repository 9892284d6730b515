// A frame of a game at level 8 as the Java host pays for it through the JNI
// bridge: a step, the sounds taken, and a render of the changed rectangle
// into the host's byte[] (the pixels of its image). The same saved game as
// bench/EmbedBench.cpp continues (the snake on a ring round row 3 that it
// runs for ever), for the same number of frames, at 470 x 835; each run is a
// new game. Prints the median and the range of the runs.
//
// Usage: JniFrameBench LIBRARY RESOURCES [RUNS]
package snakebench;

import com.tavrin.snake.GameLibrary;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.Comparator;
import java.util.stream.Stream;

public final class JniFrameBench {
    private static final int width = 470;
    private static final int height = 835;
    private static final int frames = 36000;

    private static void press(int code) {
        float[] centre = new float[2];
        GameLibrary.nativeControlCentre(code, centre);
        GameLibrary.nativeTouch(GameLibrary.TOUCH_BEGAN, 0, centre[0], centre[1]);
        GameLibrary.nativeTouch(GameLibrary.TOUCH_ENDED, 0, centre[0], centre[1]);
    }

    private static void step(int count) {
        for (int i = 0; i < count; ++i)
            GameLibrary.nativeStep(1.0 / 60);
    }

    // Microseconds a frame over one new game's `frames` frames.
    private static double run(String resources, Path data) throws Exception {
        StringBuilder snake = new StringBuilder();
        for (int column = 15; column >= 0; --column)
            snake.append(String.format("03%02d", column));
        snake.append("0003");
        Files.writeString(data.resolve("settings.json"), "{\"level\": 8, \"gametype\": 0, \"saved\": true, \"snake\": \""
                + snake + "\", \"target\": \"0602\", \"btarget\": \"\", \"score\": \"0\", \"count_target\": \"0\"}");
        if (GameLibrary.nativeCreate(resources, data.toString(), width, height, 1, GameLibrary.LAYOUT_STANDARD,
                "") != GameLibrary.OK)
            throw new IllegalStateException(GameLibrary.nativeLastError());
        byte[] pixels = new byte[width * height * 4];
        int[] area = new int[4];
        step(2);
        press(-5);
        step(2);
        press(-4);
        step(2);
        GameLibrary.nativeRender(pixels, 0, area);
        long start = System.nanoTime();
        for (int i = 0; i < frames; ++i) {
            GameLibrary.nativeStep(1.0 / 60);
            GameLibrary.nativeTakeSounds();
            GameLibrary.nativeRender(pixels, 0, area);
        }
        long elapsed = System.nanoTime() - start;
        GameLibrary.nativeDestroy();
        return elapsed / 1e3 / frames;
    }

    public static void main(String[] arguments) throws Exception {
        GameLibrary.load(arguments[0]);
        String resources = arguments[1];
        int runs = arguments.length > 2 ? Integer.parseInt(arguments[2]) : 5;
        Path data = Files.createTempDirectory("snake-jni-bench");
        try {
            // One run first, unmeasured, for the JIT to compile the loop.
            run(resources, data);
            double[] figures = new double[runs];
            for (int i = 0; i < runs; ++i)
                figures[i] = run(resources, data);
            Arrays.sort(figures);
            System.out.printf("level-8 frame through JNI (step, sounds, render into a byte[]): median %.1f us of %d runs"
                    + " (%.1f - %.1f)%n", figures[runs / 2], runs, figures[0], figures[runs - 1]);
        } finally {
            try (Stream<Path> paths = Files.walk(data)) {
                paths.sorted(Comparator.reverseOrder()).forEach(path -> path.toFile().delete());
            }
        }
    }
}
