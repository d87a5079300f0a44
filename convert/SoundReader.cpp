/*
 * Lets libsndfile decode a WAV image straight from memory by way of five callbacks that act on a
 * cursor over the bytes. The constructor opens the image, refuses other containers and turns on
 * float scaling; reads and seeks then go through the handle it keeps. A refused image leaves that
 * handle null, so opened must be asked before read or seek.
 */
#include "convert/SoundReader.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

namespace {

// A WAV image in memory, as libsndfile reads a file.
struct MemoryFile {
    const std::uint8_t* data;
    sf_count_t size;
    sf_count_t at = 0;
};

sf_count_t lengthOf(void* file) { return static_cast<MemoryFile*>(file)->size; }

sf_count_t seekIn(sf_count_t offset, int whence, void* file)
{
    auto* memory = static_cast<MemoryFile*>(file);
    const sf_count_t from = whence == SEEK_CUR ? memory->at : whence == SEEK_END ? memory->size : 0;
    // Holds the cursor within the image: with 100 bytes and the cursor at 90, a move of 20 ends at
    // 100.
    memory->at = std::clamp<sf_count_t>(from + offset, 0, memory->size);
    return memory->at;
}

sf_count_t readFrom(void* buffer, sf_count_t count, void* file)
{
    auto* memory = static_cast<MemoryFile*>(file);
    // Near the end a read comes up short instead of running past the image: at byte 90 of 100, a
    // request for 64 gets 10.
    const sf_count_t taken = std::clamp<sf_count_t>(memory->size - memory->at, 0, count);
    std::memcpy(buffer, memory->data + memory->at, static_cast<std::size_t>(taken));
    memory->at += taken;
    return taken;
}

sf_count_t writeTo(const void*, sf_count_t, void*) { return 0; }

sf_count_t tellOf(void* file) { return static_cast<MemoryFile*>(file)->at; }

} // namespace

// libsndfile keeps pointers into this, so it lives on the heap at a fixed address. The handle is
// declared last and so is closed first, while the cursor is still there.
struct SoundReader::State {
    MemoryFile memory;
    SF_VIRTUAL_IO io {lengthOf, seekIn, readFrom, writeTo, tellOf};
    SF_INFO info {};
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file {nullptr, sf_close};
};

SoundReader::SoundReader(const std::uint8_t* image, std::size_t size) : state(std::make_unique<State>())
{
    // The bytes are not copied: the image must outlive the reader.
    state->memory = {image, static_cast<sf_count_t>(size)};
    state->file.reset(sf_open_virtual(&state->io, SFM_READ, &state->info, &state->memory));
    const SF_INFO& info = state->info;
    // A WAV file, with the plain header or the extensible one (WAVEX) that 24-bit and
    // many-channel files carry.
    const int type = info.format & SF_FORMAT_TYPEMASK;
    if (state->file && (info.channels <= 0 || info.samplerate <= 0 || (type != SF_FORMAT_WAV && type != SF_FORMAT_WAVEX)))
        state->file.reset();
    if (state->file)
        sf_command(state->file.get(), SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
}

// Defined here, where State is complete, as unique_ptr needs to delete it.
SoundReader::~SoundReader() = default;

bool SoundReader::opened() const { return state->file != nullptr; }
int SoundReader::sampleRate() const { return state->info.samplerate; }
int SoundReader::channels() const { return state->info.channels; }
std::int64_t SoundReader::frames() const { return state->info.frames; }

bool SoundReader::floating() const
{
    const int encoding = state->info.format & SF_FORMAT_SUBMASK;
    return encoding == SF_FORMAT_FLOAT || encoding == SF_FORMAT_DOUBLE;
}

// For 8 bits the top code 127 reads as 127/128, or 0.9921875.
float fullScaleOf(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 1.0f - 1.0f / 128;
    case SF_FORMAT_PCM_24:
        return 1.0f - 1.0f / 8388608;
    case SF_FORMAT_PCM_32:
        return 1.0f - 1.0f / 2147483648.0f;
    case SF_FORMAT_PCM_16:
        return 1.0f - 1.0f / 32768;
    default:
        return 1.0f;
    }
}

bool storesIntegers(int format) { return fullScaleOf(format) < 1.0f; }

float SoundReader::fullScale() const
{
    const int encoding = state->info.format & SF_FORMAT_SUBMASK;
    // Other encodings of WAV (a-law, mu-law, ADPCM) decode to 16-bit codes.
    return encoding == SF_FORMAT_FLOAT || encoding == SF_FORMAT_DOUBLE || storesIntegers(encoding) ? fullScaleOf(encoding)
                                                                                                  : 1.0f - 1.0f / 32768;
}

std::int64_t SoundReader::read(float* samples, std::int64_t count)
{
    const sf_count_t got = sf_readf_float(state->file.get(), samples, count);
    // An error counts as the end, so loops that read until 0 stop.
    return got > 0 ? got : 0;
}

// sf_seek gives -1 on failure, which matches no valid frame.
bool SoundReader::seek(std::int64_t frame) { return sf_seek(state->file.get(), frame, SEEK_SET) == frame; }
