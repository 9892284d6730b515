// Plays the effects the game names with javax.sound: each name's WAV file
// ("tack.ogg" is played from tack.wav in the sound folder), decoded once.
// Without an audio device, or without the files, the game plays silently
// and says so once.
package com.tavrin.snake;

import java.io.File;
import java.util.HashMap;
import java.util.Map;
import java.util.logging.Logger;
import javax.sound.sampled.AudioInputStream;
import javax.sound.sampled.AudioSystem;
import javax.sound.sampled.Clip;

public final class SoundEffects {
    private static final Logger log = Logger.getLogger("snake-tavrin");

    private final File folder;
    private final Map<String, Clip> clips = new HashMap<>();
    private boolean silent;

    // `folder` null: no sounds.
    public SoundEffects(File folder) {
        this.folder = folder;
        if (folder == null || !folder.isDirectory()) {
            silent = true;
            log.info("host: no sound folder; the game plays silently");
        }
    }

    public void play(String name) {
        if (silent)
            return;
        Clip clip = clips.computeIfAbsent(name, this::load);
        if (clip == null)
            return;
        // One channel an effect: a new play starts it again from the top.
        clip.stop();
        clip.setFramePosition(0);
        clip.start();
    }

    private Clip load(String name) {
        String base = name.endsWith(".ogg") ? name.substring(0, name.length() - 4) : name;
        File file = new File(folder, base + ".wav");
        try (AudioInputStream stream = AudioSystem.getAudioInputStream(file)) {
            Clip clip = AudioSystem.getClip();
            clip.open(stream);
            return clip;
        } catch (Exception e) {
            // One line, then quiet: a machine without audio would say it at every effect.
            log.warning("host: cannot play " + file + " (" + e.getMessage() + "); the game plays silently");
            silent = true;
            return null;
        }
    }

    public void close() {
        for (Clip clip : clips.values())
            if (clip != null)
                clip.close();
        clips.clear();
    }
}
