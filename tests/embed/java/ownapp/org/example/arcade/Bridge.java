// An app's own bridge class, in a package of its own: its natives are those
// of com.tavrin.snake.GameLibrary, registered by the app's JNI_OnLoad.
package org.example.arcade;

public final class Bridge {
    private Bridge() {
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

    public static native int nativeRepaintAll();

    public static native int nativeRender(byte[] pixels, int rowBytes, int[] area);

    public static native int nativeControlCentre(int keyCode, float[] xy);

    public static native String[] nativeTakeSounds();

    public static native String nativeLastError();

    public static native String nativeVersion();

    public static native int nativeApiVersion();
}
