// An app's own host activity: the game's five calls come here.
package org.example.arcade;

import java.util.ArrayList;
import java.util.List;

public final class Activity {
    public static final List<String> calls = new ArrayList<>();

    private Activity() {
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
