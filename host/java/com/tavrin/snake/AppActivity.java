// The host activity: the five static methods the game calls through JNI
// (looked up by name and signature on this class), and showMessage, with
// which the game shows its own leaderboard (the scores it keeps and the game
// server's best players, as the desktop game's box has them) instead of
// calling showLeaderBoard. What they do is the host's business: `actions`,
// the desktop's by default, and a test's own.
// They are called on the game's thread, in the middle of one of its calls,
// so they must not call the game back; a host that shows a dialog shows it
// later, on its own turn.
package com.tavrin.snake;

public final class AppActivity {
    public interface Actions {
        void hideBannerAds();

        void showUrl(String url);

        void showLeaderBoard();

        void submitScore(int gameType, int score);

        void openProApp();

        // A box of text, shown on the host's own turn.
        void showMessage(String title, String text);
    }

    private static volatile Actions actions = new DesktopActions();

    private AppActivity() {
    }

    public static void setActions(Actions newActions) {
        actions = newActions;
    }

    public static void hideBannerAds() {
        actions.hideBannerAds();
    }

    public static void showUrl(String url) {
        actions.showUrl(url);
    }

    public static void showLeaderBoard() {
        actions.showLeaderBoard();
    }

    public static void submitScore(int gameType, int score) {
        actions.submitScore(gameType, score);
    }

    public static void openProApp() {
        actions.openProApp();
    }

    public static void showMessage(String title, String text) {
        actions.showMessage(title, text);
    }
}
