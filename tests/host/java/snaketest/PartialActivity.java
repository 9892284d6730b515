// A host activity that gets things wrong: two methods are missing, one has
// the wrong signature and one throws. Only hideBannerAds works.
package snaketest;

public final class PartialActivity {
    public static int hideBannerAdsCalls;
    public static int wrongShowUrlCalls;

    public static void hideBannerAds() {
        ++hideBannerAdsCalls;
    }

    public static void showUrl(int notALink) {
        ++wrongShowUrlCalls;
    }

    public static void showLeaderBoard() {
        throw new IllegalStateException("no leaderboard on this phone");
    }
}
