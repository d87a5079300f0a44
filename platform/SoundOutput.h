#pragma once

#include <cstddef>

// Plays a complete RIFF WAVE image held in memory and returns when it has been played.
// With no audio device, or bytes that cannot be played, it plays nothing and returns.
void playWAVImage(const void* image, std::size_t size);
