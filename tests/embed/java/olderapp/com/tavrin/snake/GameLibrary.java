// The bridge class of an app built before the library had nativeRepaintAll,
// nativeVersion and nativeApiVersion: the library must load all the same and
// register the natives this class declares.
package com.tavrin.snake;

public final class GameLibrary {
    private GameLibrary() {
    }

    public static native int nativeCreate(String resourceDirectory, String writableDirectory, int widthPixels,
            int heightPixels, float density, int layout, String serverHost);

    public static native int nativeDestroy();

    public static native int nativeStep(double elapsedSeconds);

    public static native int nativeTouch(int phase, int id, float x, float y);

    public static native int nativeBack();

    public static native int nativePause();

    public static native int nativeResume();

    public static native int nativeFocusChanged(boolean focused);

    public static native int nativeRender(byte[] pixels, int rowBytes, int[] area);

    public static native int nativeControlCentre(int keyCode, float[] xy);

    public static native String[] nativeTakeSounds();

    public static native String nativeLastError();
}
