#pragma once

// Reads the samples of a WAV image held in memory, in any encoding libsndfile reads and as much
// of a data chunk as the image holds, block by block as floats at full scale ±1. The decoders'
// own words are kept off standard error while a reader is open.

#include "platform/LibrarySilence.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// The largest value a sample of libsndfile's format `format` holds, read as floats: an integer
// format's top code falls one step short of 1.0; 1.0 for floats and what decodes to them.
float fullScaleOf(int format);
// True for libsndfile's formats whose samples are integers, which clip where they are stored.
bool storesIntegers(int format);

class SoundReader {
public:
    SoundReader(const std::uint8_t* image, std::size_t size);
    ~SoundReader();
    SoundReader(const SoundReader&) = delete;
    SoundReader& operator=(const SoundReader&) = delete;

    // False when the image is no WAV file libsndfile can decode: then nothing below holds.
    bool opened() const;
    int sampleRate() const;
    int channels() const;
    // As many frames as the file says it holds.
    std::int64_t frames() const;
    // True for samples stored as floats, which may lie past full scale; integers cannot.
    bool floating() const;
    // The largest value a stored sample can hold: an integer format's top code falls one step
    // short of 1.0.
    float fullScale() const;
    // Reads up to `count` frames into `samples` (count × channels floats); how many were read,
    // 0 at the end.
    std::int64_t read(float* samples, std::int64_t count);
    // Goes to frame `frame`, for the next read; false when the decoder cannot.
    bool seek(std::int64_t frame);

private:
    LibrarySilence quiet;
    struct State; // libsndfile's file over the image
    std::unique_ptr<State> state;
};
