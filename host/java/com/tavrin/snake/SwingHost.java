// A desktop host on the JVM: a Swing window that loads libsnake-tavrin.so
// and plays the game through its JNI bridge, as a phone's activity does. It
// steps the game 60 times a second on the event thread (the game's thread),
// copies only the changed rectangle of each picture, turns the mouse and the
// keyboard into touches as the SDL window does, plays the named sounds, pauses
// on focus loss, goes to the background when iconified, and saves on close.
//
// java -Djava.library.path=... com.tavrin.snake.SwingHost --library FILE
//     --resources DIR [--sounds DIR] [--data-dir DIR] [--server HOST]
//     [--layout standard|ios] [--size WxH]
package com.tavrin.snake;

import java.awt.Color;
import java.awt.Dimension;
import java.awt.Graphics;
import java.awt.Transparency;
import java.awt.color.ColorSpace;
import java.awt.event.KeyAdapter;
import java.awt.event.KeyEvent;
import java.awt.event.MouseAdapter;
import java.awt.event.MouseEvent;
import java.awt.event.WindowAdapter;
import java.awt.event.WindowEvent;
import java.awt.image.BufferedImage;
import java.awt.image.ComponentColorModel;
import java.awt.image.DataBuffer;
import java.awt.image.DataBufferByte;
import java.awt.image.Raster;
import java.awt.image.WritableRaster;
import java.io.File;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.HashMap;
import java.util.Map;
import javax.swing.JComponent;
import javax.swing.JFrame;
import javax.swing.SwingUtilities;
import javax.swing.Timer;

public final class SwingHost {
    // The keys' touches take ids from here up, clear of the mouse's 0.
    private static final int firstKeyTouchId = 1000;
    // The frame timer's period; the library turns the real time between two
    // turns into whole frames of 1/60 s, however unevenly the timer fires.
    private static final int timerMilliseconds = 8;

    private final byte[] pixels;
    private final BufferedImage picture;
    private final int width;
    private final int height;
    private final int[] area = new int[4];
    private final float[] centre = new float[2];
    private final Map<Integer, float[]> heldKeys = new HashMap<>();
    private final SoundEffects sounds;
    private final JFrame frame;
    private final PicturePanel panel;
    private Timer timer;
    private long lastStep;
    private boolean firstPictureShown;
    private boolean closed;

    private SwingHost(int width, int height, SoundEffects sounds) {
        this.width = width;
        this.height = height;
        this.sounds = sounds;
        // Red, green, blue and a fourth byte the library writes as 255: the
        // library's own layout, so a render writes straight into the image's
        // pixels and nothing is converted.
        WritableRaster raster = Raster.createInterleavedRaster(DataBuffer.TYPE_BYTE, width, height, width * 4, 4,
                new int[] { 0, 1, 2 }, null);
        ComponentColorModel model = new ComponentColorModel(ColorSpace.getInstance(ColorSpace.CS_sRGB), false, false,
                Transparency.OPAQUE, DataBuffer.TYPE_BYTE);
        picture = new BufferedImage(model, raster, false, null);
        pixels = ((DataBufferByte) raster.getDataBuffer()).getData();
        frame = new JFrame("Snake Tavrin");
        panel = new PicturePanel();
    }

    // The picture drawn at the largest scale that fits, centred, black around.
    private final class PicturePanel extends JComponent {
        private static final long serialVersionUID = 1;

        PicturePanel() {
            setPreferredSize(new Dimension(width, height));
            setFocusable(true);
            setOpaque(true);
        }

        double scale() {
            return Math.min((double) getWidth() / width, (double) getHeight() / height);
        }

        int left() {
            return (int) Math.round((getWidth() - width * scale()) / 2);
        }

        int top() {
            return (int) Math.round((getHeight() - height * scale()) / 2);
        }

        // A picture rectangle in the panel's coordinates, a pixel wider each
        // side for the rounding of a scaled picture.
        void repaintPicture(int x, int y, int w, int h) {
            double s = scale();
            repaint(left() + (int) Math.floor(x * s) - 1, top() + (int) Math.floor(y * s) - 1,
                    (int) Math.ceil(w * s) + 2, (int) Math.ceil(h * s) + 2);
        }

        @Override
        protected void paintComponent(Graphics g) {
            g.setColor(Color.BLACK);
            g.fillRect(0, 0, getWidth(), getHeight());
            double s = scale();
            g.drawImage(picture, left(), top(), (int) Math.round(width * s), (int) Math.round(height * s), null);
            if (!firstPictureShown) {
                firstPictureShown = true;
                System.err.println("[info] window: first picture shown, " + width + " x " + height + " pixels");
            }
        }
    }

    private float pictureX(MouseEvent e) {
        return (float) ((e.getX() - panel.left()) / panel.scale());
    }

    private float pictureY(MouseEvent e) {
        return (float) ((e.getY() - panel.top()) / panel.scale());
    }

    // The key code a keyboard key presses, as in the SDL window: the digits,
    // the arrows for the pad, Enter/F1 and Backspace/F2 the soft keys, F3
    // settings and F4 the leaderboard; 0 for none.
    static int keyCodeFor(int key) {
        if (key >= KeyEvent.VK_1 && key <= KeyEvent.VK_9)
            return 1 + key - KeyEvent.VK_1;
        if (key >= KeyEvent.VK_NUMPAD1 && key <= KeyEvent.VK_NUMPAD9)
            return 1 + key - KeyEvent.VK_NUMPAD1;
        switch (key) {
        case KeyEvent.VK_UP:
            return -1;
        case KeyEvent.VK_DOWN:
            return -2;
        case KeyEvent.VK_LEFT:
            return -3;
        case KeyEvent.VK_RIGHT:
            return -4;
        case KeyEvent.VK_ENTER:
        case KeyEvent.VK_F1:
            return -5;
        case KeyEvent.VK_BACK_SPACE:
        case KeyEvent.VK_F2:
            return -6;
        case KeyEvent.VK_F3:
            return -7;
        case KeyEvent.VK_F4:
            return -8;
        default:
            return 0;
        }
    }

    private void check(int status, String what) {
        if (status != GameLibrary.OK && status != GameLibrary.ENDED)
            System.err.println("[warning] host: " + what + ": " + GameLibrary.nativeLastError());
    }

    // A key presses its control by a touch at the control's centre, held
    // while the key is; a repeat of a held key (the desktop's own repeat)
    // lifts the touch and presses again.
    private void keyDown(int key) {
        int code = keyCodeFor(key);
        if (code == 0)
            return;
        int id = firstKeyTouchId + key;
        float[] held = heldKeys.remove(id);
        if (held != null)
            check(GameLibrary.nativeTouch(GameLibrary.TOUCH_ENDED, id, held[0], held[1]), "key repeat");
        if (GameLibrary.nativeControlCentre(code, centre) != GameLibrary.OK)
            return;
        heldKeys.put(id, new float[] { centre[0], centre[1] });
        check(GameLibrary.nativeTouch(GameLibrary.TOUCH_BEGAN, id, centre[0], centre[1]), "key");
    }

    private void keyUp(int key) {
        int id = firstKeyTouchId + key;
        float[] held = heldKeys.remove(id);
        if (held != null)
            check(GameLibrary.nativeTouch(GameLibrary.TOUCH_ENDED, id, held[0], held[1]), "key");
    }

    private void listen() {
        MouseAdapter mouse = new MouseAdapter() {
            @Override
            public void mousePressed(MouseEvent e) {
                panel.requestFocusInWindow();
                if (SwingUtilities.isLeftMouseButton(e))
                    check(GameLibrary.nativeTouch(GameLibrary.TOUCH_BEGAN, 0, pictureX(e), pictureY(e)), "touch");
            }

            @Override
            public void mouseDragged(MouseEvent e) {
                if (SwingUtilities.isLeftMouseButton(e))
                    check(GameLibrary.nativeTouch(GameLibrary.TOUCH_MOVED, 0, pictureX(e), pictureY(e)), "touch");
            }

            @Override
            public void mouseReleased(MouseEvent e) {
                if (SwingUtilities.isLeftMouseButton(e))
                    check(GameLibrary.nativeTouch(GameLibrary.TOUCH_ENDED, 0, pictureX(e), pictureY(e)), "touch");
            }
        };
        panel.addMouseListener(mouse);
        panel.addMouseMotionListener(mouse);
        panel.addKeyListener(new KeyAdapter() {
            @Override
            public void keyPressed(KeyEvent e) {
                if (e.getKeyCode() != KeyEvent.VK_ESCAPE)
                    keyDown(e.getKeyCode());
            }

            @Override
            public void keyReleased(KeyEvent e) {
                // Escape is the phone's back button, which acts on release.
                if (e.getKeyCode() == KeyEvent.VK_ESCAPE)
                    check(GameLibrary.nativeBack(), "back");
                else
                    keyUp(e.getKeyCode());
            }
        });
        frame.addWindowFocusListener(new WindowAdapter() {
            @Override
            public void windowLostFocus(WindowEvent e) {
                check(GameLibrary.nativeFocusChanged(false), "focus");
            }

            @Override
            public void windowGainedFocus(WindowEvent e) {
                check(GameLibrary.nativeFocusChanged(true), "focus");
                panel.requestFocusInWindow();
            }
        });
        frame.addWindowListener(new WindowAdapter() {
            @Override
            public void windowIconified(WindowEvent e) {
                check(GameLibrary.nativePause(), "pause");
            }

            @Override
            public void windowDeiconified(WindowEvent e) {
                check(GameLibrary.nativeResume(), "resume");
            }

            @Override
            public void windowClosing(WindowEvent e) {
                close();
            }
        });
    }

    // One turn of the loop: the frames due, the sounds, the picture's changes.
    private void turn() {
        long now = System.nanoTime();
        int status = GameLibrary.nativeStep((now - lastStep) / 1e9);
        lastStep = now;
        String[] names = GameLibrary.nativeTakeSounds();
        if (names != null)
            for (String name : names)
                sounds.play(name);
        if (status == GameLibrary.ENDED) {
            close();
            return;
        }
        check(status, "step");
        check(GameLibrary.nativeRender(pixels, width * 4, area), "render");
        if (area[2] > 0)
            panel.repaintPicture(area[0], area[1], area[2], area[3]);
    }

    private void open() {
        frame.setDefaultCloseOperation(JFrame.DO_NOTHING_ON_CLOSE);
        frame.getContentPane().setBackground(Color.BLACK);
        frame.add(panel);
        frame.pack();
        frame.setLocationByPlatform(true);
        listen();
        check(GameLibrary.nativeRender(pixels, width * 4, area), "render");
        frame.setVisible(true);
        panel.requestFocusInWindow();
        lastStep = System.nanoTime();
        timer = new Timer(timerMilliseconds, e -> turn());
        timer.start();
    }

    // The game is saved (a running one, as when the app goes away) and let go.
    private void close() {
        if (closed)
            return;
        closed = true;
        timer.stop();
        check(GameLibrary.nativeDestroy(), "destroy");
        sounds.close();
        frame.dispose();
        System.exit(0);
    }

    static Path defaultDataDirectory() {
        String xdg = System.getenv("XDG_DATA_HOME");
        Path base = xdg != null && !xdg.isEmpty() ? Paths.get(xdg)
                : Paths.get(System.getProperty("user.home"), ".local", "share");
        return base.resolve("snake-tavrin");
    }

    private static void usage(String problem) {
        System.err.println("snake-tavrin-jvm: " + problem);
        System.err.println("usage: SwingHost --library FILE --resources DIR [--sounds DIR] [--data-dir DIR]"
                + " [--server HOST] [--layout standard|ios] [--size WxH]");
        System.exit(2);
    }

    public static void main(String[] arguments) throws Exception {
        String library = null;
        String resources = null;
        String soundFolder = null;
        String server = "";
        Path data = defaultDataDirectory();
        int layout = GameLibrary.LAYOUT_STANDARD;
        // The SDL window's default sizes: a dot of the display on 3 whole pixels.
        int width = 470;
        int height = 835;
        boolean sized = false;
        for (int i = 0; i < arguments.length; ++i) {
            String option = arguments[i];
            if (i + 1 >= arguments.length)
                usage("\"" + option + "\" needs a value");
            String value = arguments[++i];
            switch (option) {
            case "--library" -> library = value;
            case "--resources" -> resources = value;
            case "--sounds" -> soundFolder = value;
            case "--data-dir" -> data = Paths.get(value);
            case "--server" -> server = value;
            case "--layout" -> {
                if (!value.equals("standard") && !value.equals("ios"))
                    usage("the layout is standard or ios, not \"" + value + "\"");
                layout = value.equals("ios") ? GameLibrary.LAYOUT_IOS : GameLibrary.LAYOUT_STANDARD;
            }
            case "--size" -> {
                String[] parts = value.split("x");
                if (parts.length != 2 || !parts[0].matches("[0-9]{1,5}") || !parts[1].matches("[0-9]{1,5}"))
                    usage("the size is WxH, not \"" + value + "\"");
                width = Integer.parseInt(parts[0]);
                height = Integer.parseInt(parts[1]);
                sized = true;
            }
            default -> usage("unknown option \"" + option + "\"");
            }
        }
        if (resources == null)
            usage("no --resources");
        if (!sized && layout == GameLibrary.LAYOUT_IOS) {
            width = 386;
            height = 686;
        }
        Files.createDirectories(data);
        GameLibrary.load(library);
        DesktopActions actions = new DesktopActions();
        AppActivity.setActions(actions);
        final int w = width;
        final int h = height;
        final int chosenLayout = layout;
        final String resourceDirectory = resources;
        final String serverHost = server;
        final String dataDirectory = data.toString();
        final File sounds = soundFolder == null ? null : new File(soundFolder);
        // The game's thread is the event thread: it is created there, and
        // every call comes from there.
        SwingUtilities.invokeAndWait(() -> {
            int status = GameLibrary.nativeCreate(resourceDirectory, dataDirectory, w, h, 1, chosenLayout, serverHost);
            if (status != GameLibrary.OK) {
                System.err.println("snake-tavrin-jvm: " + GameLibrary.nativeLastError());
                System.exit(1);
            }
            SwingHost host = new SwingHost(w, h, new SoundEffects(sounds));
            actions.setDialogParent(host.frame);
            host.open();
        });
    }
}
