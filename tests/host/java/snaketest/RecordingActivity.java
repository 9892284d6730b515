// A host activity whose five calls keep their arguments for the JNI test.
package snaketest;

public final class RecordingActivity {
    public static int hideBannerAdsCalls;
    public static int showLeaderBoardCalls;
    public static int openProAppCalls;
    public static int submitScoreCalls;
    public static int lastGameType;
    public static int lastScore;
    public static String lastUrl;
    public static String lastMessage;

    public static void reset() {
        hideBannerAdsCalls = 0;
        showLeaderBoardCalls = 0;
        openProAppCalls = 0;
        submitScoreCalls = 0;
        lastGameType = -1;
        lastScore = -1;
        lastUrl = null;
        lastMessage = null;
    }

    public static void showMessage(String title, String text) {
        lastMessage = title + ": " + text;
    }

    public static void hideBannerAds() {
        ++hideBannerAdsCalls;
    }

    public static void showUrl(String url) {
        lastUrl = url;
    }

    public static void showLeaderBoard() {
        ++showLeaderBoardCalls;
    }

    public static void submitScore(int gameType, int score) {
        ++submitScoreCalls;
        lastGameType = gameType;
        lastScore = score;
    }

    public static void openProApp() {
        ++openProAppCalls;
    }
}
