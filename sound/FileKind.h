#pragma once

// What a file is by its first bytes, for a message that says what it is instead of what was
// wanted: "a WAV file", "an MP3 file", "an Ogg file". Nothing when the bytes do not say.

#include <cstddef>
#include <cstdint>
#include <string>

// Enough of a file's start to tell its kind.
constexpr std::size_t FileKindBytes = 12;

std::string fileKindOf(const std::uint8_t* bytes, std::size_t size);
