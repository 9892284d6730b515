// The bridge to libsnake-tavrin.so: one native a platform event, as the
// library's JNI_OnLoad registers them on this class (embed/jni/BridgeNatives.h
// lists them, and a test holds this class to that list). Every native answers
// a status of the C interface (snake_tavrin.h); nativeLastError says why one
// failed. All calls come on the thread that created the game, but for the
// two version queries.
package com.tavrin.snake;

public final class GameLibrary {
    public static final int OK = 0;
    public static final int ENDED = 1;
    public static final int ERROR_NO_GAME = -1;
    public static final int ERROR_ALREADY_CREATED = -2;
    public static final int ERROR_ARGUMENT = -3;
    public static final int ERROR_BUFFER_TOO_SMALL = -4;
    public static final int ERROR_WRONG_THREAD = -5;
    public static final int ERROR_CANNOT_START = -6;
    public static final int ERROR_REENTERED = -7;

    public static final int LAYOUT_STANDARD = 0;
    public static final int LAYOUT_IOS = 1;

    public static final int TOUCH_BEGAN = 0;
    public static final int TOUCH_MOVED = 1;
    public static final int TOUCH_ENDED = 2;
    public static final int TOUCH_CANCELLED = 3;

    // The interface version (SNAKE_API_VERSION) of the natives declared here.
    public static final int API_VERSION = 1;

    private GameLibrary() {
    }

    // Loads the library from a file (a desktop host), or by its name from the
    // library path when `path` is null (a phone app's System.loadLibrary).
    // A library of another interface version than this class's is refused.
    public static void load(String path) {
        if (path == null)
            System.loadLibrary("snake-tavrin");
        else
            System.load(new java.io.File(path).getAbsolutePath());
        int version = nativeApiVersion();
        if (version != API_VERSION)
            throw new UnsatisfiedLinkError("libsnake-tavrin.so " + nativeVersion() + " has the interface version "
                    + version + "; this class is for " + API_VERSION);
    }

    // Sizes in pixels; `serverHost` null or empty for the build's game server.
    public static native int nativeCreate(String resourceDirectory, String writableDirectory, int widthPixels,
            int heightPixels, float density, int layout, String serverHost);

    public static native int nativeDestroy();

    public static native int nativeStep(double elapsedSeconds);

    public static native int nativeTouch(int phase, int id, float x, float y);

    public static native int nativeBack();

    // The app goes to the background, and comes back.
    public static native int nativePause();

    public static native int nativeResume();

    public static native int nativeFocusChanged(boolean focused);

    public static native int nativeRepaintAll();

    // Draws the changes since the last render into `pixels` (red, green,
    // blue, alpha bytes, `rowBytes` apart, 0 for packed rows); `area` gets
    // the changed rectangle as x, y, width, height (width 0: no change), or
    // is null when the caller does not need it.
    public static native int nativeRender(byte[] pixels, int rowBytes, int[] area);

    // The centre in pixels of the control that sends `keyCode`, into xy.
    public static native int nativeControlCentre(int keyCode, float[] xy);

    // The sound effects to play since the last call, or null for none.
    public static native String[] nativeTakeSounds();

    public static native String nativeLastError();

    // The loaded library's release ("1.0.0") and interface version.
    public static native String nativeVersion();

    public static native int nativeApiVersion();
}
