// The desktop's versions of the host activity's five methods: links open in
// the desktop's browser, scores go to a small leaderboard file of this host's
// in the data directory and show in a dialog, the premium link opens like any
// link, and there is no banner to hide. Dialogs wait for the window's next
// turn: the game is in the middle of its own call when it asks.
package com.tavrin.snake;

import java.awt.Component;
import java.awt.Desktop;
import java.awt.GraphicsEnvironment;
import java.io.IOException;
import java.net.URI;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.time.LocalDate;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.logging.Logger;
import javax.swing.JOptionPane;
import javax.swing.SwingUtilities;

public final class DesktopActions implements AppActivity.Actions {
    private static final Logger log = Logger.getLogger("snake-tavrin");
    // Scores kept per game type, as the desktop game keeps them.
    private static final int entriesPerGameType = 10;

    private final Path leaderboard;
    private Component dialogParent;

    // `dataDirectory` null: scores are not kept.
    public DesktopActions(Path dataDirectory) {
        leaderboard = dataDirectory == null ? null : dataDirectory.resolve("jvm-leaderboard.txt");
    }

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

    @Override
    public void showLeaderBoard() {
        StringBuilder text = new StringBuilder();
        List<String[]> entries = readEntries();
        for (int type = 0; type <= 5; ++type) {
            List<String[]> ofType = new ArrayList<>();
            for (String[] entry : entries)
                if (entry[0].equals(Integer.toString(type)))
                    ofType.add(entry);
            if (ofType.isEmpty())
                continue;
            text.append(type == 0 ? "Classic" : type == 1 ? "Box" : "Game type " + type).append('\n');
            for (int i = 0; i < ofType.size(); ++i)
                text.append(String.format("%2d. %5s  %s%n", i + 1, ofType.get(i)[1], ofType.get(i)[2]));
        }
        show("Leaderboard", text.length() == 0 ? "No scores yet." : text.toString());
    }

    @Override
    public void submitScore(int gameType, int score) {
        if (leaderboard == null || score <= 0)
            return;
        List<String[]> entries = readEntries();
        entries.add(new String[] { Integer.toString(gameType), Integer.toString(score), LocalDate.now().toString() });
        entries.sort((a, b) -> a[0].equals(b[0]) ? Integer.parseInt(b[1]) - Integer.parseInt(a[1]) : a[0].compareTo(b[0]));
        StringBuilder kept = new StringBuilder();
        int inType = 0;
        String type = "";
        for (String[] entry : entries) {
            inType = entry[0].equals(type) ? inType + 1 : 1;
            type = entry[0];
            if (inType <= entriesPerGameType)
                kept.append(String.join(" ", entry)).append('\n');
        }
        try {
            Path temporary = leaderboard.resolveSibling(leaderboard.getFileName() + ".tmp");
            Files.write(temporary, kept.toString().getBytes(StandardCharsets.UTF_8));
            Files.move(temporary, leaderboard, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
        } catch (IOException e) {
            log.warning("host: the score " + score + " is not kept: " + e.getMessage());
        }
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

    // Lines of "game-type score date"; a line that is not one is skipped.
    private List<String[]> readEntries() {
        List<String[]> entries = new ArrayList<>();
        if (leaderboard == null || !Files.isRegularFile(leaderboard))
            return entries;
        try {
            for (String line : Files.readAllLines(leaderboard, StandardCharsets.UTF_8)) {
                String[] entry = line.trim().split(" ");
                if (entry.length == 3 && entry[0].matches("[0-9]+") && entry[1].matches("[0-9]{1,9}"))
                    entries.add(entry);
            }
        } catch (IOException e) {
            log.warning("host: cannot read " + leaderboard + ": " + e.getMessage());
        }
        return entries;
    }

    private void show(String title, String text) {
        if (GraphicsEnvironment.isHeadless()) {
            log.info(title + "\n" + text);
            return;
        }
        SwingUtilities.invokeLater(() -> JOptionPane.showMessageDialog(dialogParent, text, title,
                JOptionPane.INFORMATION_MESSAGE));
    }
}
