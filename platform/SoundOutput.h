#pragma once

#include <cstddef>

// Plays a complete RIFF WAVE image held in memory and returns when it has been played.
// With no audio device, or bytes that cannot be played, it plays nothing and returns.
void playWAVImage(const void* image, std::size_t size);

// What playWAVImage hands the image to. SDL's audio output plays it unless another player is
// installed, as prompts are: a test's stand-in, say, that watches what happens while a sound plays.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void play(const void* image, std::size_t size) = 0;
};

// Installs the player used from now on (not owned) and returns the one it replaces; nullptr
// restores SDL's.
SoundPlayer* installSoundPlayer(SoundPlayer* player);
