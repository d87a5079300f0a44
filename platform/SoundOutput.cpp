#include "platform/SoundOutput.h"

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <mutex>
#include <utility>

namespace {

// The longest a play may outlast its sound, whatever the device does: every wait is bounded.
constexpr Uint64 GraceMilliseconds = 1000;

// The audio subsystem starts on the first play and stays up until the process ends: starting
// it costs far more than a short sound lasts. When it cannot start, the next play tries again.
bool audioReady()
{
    if (SDL_WasInit(SDL_INIT_AUDIO))
        return true;
    // SDL would otherwise take SIGINT and SIGTERM for an event queue that nobody reads, and the
    // process could no longer be stopped.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    static std::once_flag stopsAtExit;
    std::call_once(stopsAtExit, [] { std::atexit([] { SDL_QuitSubSystem(SDL_INIT_AUDIO); }); });
    return true;
}

// Why nothing was played, with SDL's own words.
std::string skipped(const char* what) { return std::string(what) + ": " + SDL_GetError(); }

// A device buffer of about 10 ms, a power of two in frames: after the queue has drained, the
// last buffer still plays, so its length is how far the end of a play can trail the sound.
Uint16 smallBufferFrames(int rate)
{
    Uint16 frames = 64;
    while (frames < 4096 && frames * 100 < rate)
        frames *= 2;
    return frames;
}

std::string playThroughSDL(const void* image, std::size_t size)
{
    if (!audioReady())
        return skipped("no audio");

    SDL_AudioSpec format {};
    Uint8* samples = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV_RW(SDL_RWFromConstMem(image, static_cast<int>(size)), 1, &format, &samples, &length))
        return skipped("unplayable WAV image");
    format.samples = smallBufferFrames(format.freq);

    SDL_AudioSpec obtained {};
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &format, &obtained, 0);
    if (device == 0) {
        SDL_FreeWAV(samples);
        return skipped("no audio device");
    }
    int queued = SDL_QueueAudio(device, samples, length);
    SDL_FreeWAV(samples);
    if (queued != 0) {
        SDL_CloseAudioDevice(device);
        return skipped("the sound could not be queued");
    }

    const Uint64 bytesPerSecond = Uint64(format.freq) * format.channels * SDL_AUDIO_BITSIZE(format.format) / 8;
    const Uint64 soundMilliseconds = bytesPerSecond ? Uint64(length) * 1000 / bytesPerSecond : 0;
    const Uint64 lastBufferMilliseconds = Uint64(obtained.samples) * 1000 / Uint64(obtained.freq) + 1;
    const Uint64 deadline = SDL_GetTicks64() + soundMilliseconds + GraceMilliseconds;

    SDL_PauseAudioDevice(device, 0);
    // The queue drains into the device one buffer at a time; once it is empty, the last buffer
    // is still playing, for at most one buffer's duration.
    while (SDL_GetQueuedAudioSize(device) > 0 && SDL_GetTicks64() < deadline)
        SDL_Delay(1);
    Uint64 now = SDL_GetTicks64();
    if (now < deadline)
        SDL_Delay(static_cast<Uint32>(std::min(lastBufferMilliseconds, deadline - now)));
    SDL_CloseAudioDevice(device);
    return {};
}

SoundPlayer* installed = nullptr;

} // namespace

std::string playWAVImage(const void* image, std::size_t size)
{
    return installed ? installed->play(image, size) : playThroughSDL(image, size);
}

SoundPlayer* installSoundPlayer(SoundPlayer* player) { return std::exchange(installed, player); }
