#pragma once

#include <cstddef>
#include <string>

// Plays a complete RIFF WAVE image held in memory and returns when it has been played. With no
// audio device, or bytes that cannot be played, it plays nothing and returns why.
std::string playWAVImage(const void* image, std::size_t size);

// Closes the audio device and stops SDL's audio: an open device keeps SDL's audio thread waking
// many times a second while nothing plays. The next play starts them again. Does nothing when
// nothing is open.
void closeSoundOutput();

// What playWAVImage hands the image to. SDL's audio output plays it unless another player is
// installed, as prompts are: a test's stand-in, say, that watches what happens while a sound plays.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Empty when the image was played; otherwise why not.
    virtual std::string play(const void* image, std::size_t size) = 0;
};

// Installs the player used from now on (not owned) and returns the one it replaces; nullptr
// restores SDL's.
SoundPlayer* installSoundPlayer(SoundPlayer* player);
