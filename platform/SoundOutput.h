#pragma once

#include <cstddef>
#include <functional>

// Plays a complete RIFF WAVE image held in memory and returns when it has been played.
// With no audio device, or bytes that cannot be played, it plays nothing and returns.
void playWAVImage(const void* image, std::size_t size);

// What playWAVImage hands the image to: SDL's audio output unless a test installs a stand-in
// that watches what happens while a sound plays. Returns the player it replaces; an empty
// player restores SDL's.
using SoundPlayer = std::function<void(const void* image, std::size_t size)>;
SoundPlayer installSoundPlayer(SoundPlayer player);
