// The desktop's versions of the host activity's methods: links open in the
// desktop's browser, the premium link opens like any link, and there is no
// banner to hide. The leaderboard is the game's own, as in the desktop game:
// the library keeps the scores in the data directory and shows them, with
// the game server's best players, through showMessage. Dialogs wait for the
// window's next turn: the game is in the middle of its own call when it asks.
package com.tavrin.snake;

import java.awt.Component;
import java.awt.Desktop;
import java.awt.GraphicsEnvironment;
import java.net.URI;
import java.util.Locale;
import java.util.logging.Logger;
import javax.swing.JOptionPane;
import javax.swing.SwingUtilities;

public final class DesktopActions implements AppActivity.Actions {
    private static final Logger log = Logger.getLogger("snake-tavrin");

    private Component dialogParent;

    public void setDialogParent(Component parent) {
        dialogParent = parent;
    }

    @Override
    public void hideBannerAds() {
        log.fine("host: no banner to hide");
    }

    // Only web links: anything else from the game server is refused.
    static boolean isWebLink(String url) {
        String lower = url.toLowerCase(Locale.ROOT);
        return (lower.startsWith("http://") && lower.length() > 7) || (lower.startsWith("https://") && lower.length() > 8);
    }

    @Override
    public void showUrl(String url) {
        if (url == null || !isWebLink(url)) {
            log.warning("host: not opening \"" + url + "\": only http and https links are opened");
            return;
        }
        try {
            if (!GraphicsEnvironment.isHeadless() && Desktop.isDesktopSupported()
                    && Desktop.getDesktop().isSupported(Desktop.Action.BROWSE))
                Desktop.getDesktop().browse(new URI(url));
            else
                // The link is one argument, never read by a shell.
                new ProcessBuilder("xdg-open", url).inheritIO().start();
        } catch (Exception e) {
            log.warning("host: cannot open \"" + url + "\": " + e.getMessage());
        }
    }

    // The game shows its own leaderboard through showMessage.
    @Override
    public void showLeaderBoard() {
        log.fine("host: the game shows its own leaderboard");
    }

    // The game keeps its scores itself.
    @Override
    public void submitScore(int gameType, int score) {
        log.fine("host: game type " + gameType + " scored " + score);
    }

    @Override
    public void openProApp() {
        String link = System.getenv("SNAKE_PREMIUM_URL");
        if (link == null || link.isEmpty())
            link = System.getProperty("snake.premiumUrl", "");
        if (link.isEmpty())
            show("Premium", "There is no premium edition of this build.");
        else
            showUrl(link);
    }

    @Override
    public void showMessage(String title, String text) {
        show(title, text);
    }

    // Without an icon, so that a box of the game's width fits over its window.
    private void show(String title, String text) {
        if (GraphicsEnvironment.isHeadless()) {
            log.info(title + "\n" + text);
            return;
        }
        SwingUtilities.invokeLater(() -> JOptionPane.showMessageDialog(dialogParent, text, title,
                JOptionPane.PLAIN_MESSAGE));
    }
}
