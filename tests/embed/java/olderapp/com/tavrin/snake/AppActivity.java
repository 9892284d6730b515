// The older app's host activity: it counts what the game asks of it.
package com.tavrin.snake;

import java.util.ArrayList;
import java.util.List;

public final class AppActivity {
    public static final List<String> calls = new ArrayList<>();

    private AppActivity() {
    }

    public static void hideBannerAds() {
        calls.add("hideBannerAds");
    }

    public static void showUrl(String url) {
        calls.add("showUrl " + url);
    }

    public static void showLeaderBoard() {
        calls.add("showLeaderBoard");
    }

    public static void submitScore(int gameType, int score) {
        calls.add("submitScore " + gameType + " " + score);
    }

    public static void openProApp() {
        calls.add("openProApp");
    }
}
