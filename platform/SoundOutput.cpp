#include "platform/SoundOutput.h"

#include <SDL.h>

#include <iostream>

namespace {

// Keeps the audio subsystem up for the length of one play.
class AudioSubsystem {
public:
    AudioSubsystem() : ready(SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {}
    ~AudioSubsystem()
    {
        if (ready)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    bool ready;
};

void reportSkipped(const char* what) { std::cerr << "Sound not played: " << what << ": " << SDL_GetError() << '\n'; }

} // namespace

void playWAVImage(const void* image, std::size_t size)
{
    AudioSubsystem audio;
    if (!audio.ready)
        return reportSkipped("no audio");

    SDL_AudioSpec format {};
    Uint8* samples = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV_RW(SDL_RWFromConstMem(image, static_cast<int>(size)), 1, &format, &samples, &length))
        return reportSkipped("unplayable WAV image");

    SDL_AudioSpec obtained {};
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &format, &obtained, 0);
    if (device == 0) {
        SDL_FreeWAV(samples);
        return reportSkipped("no audio device");
    }
    SDL_QueueAudio(device, samples, length);
    SDL_FreeWAV(samples);
    SDL_PauseAudioDevice(device, 0);

    // The queue drains into the device one buffer at a time; once it is empty, the last buffer
    // still has to be played, which takes one buffer's duration.
    while (SDL_GetQueuedAudioSize(device) > 0)
        SDL_Delay(5);
    SDL_Delay(1000 * obtained.samples / obtained.freq + 20);
    SDL_CloseAudioDevice(device);
}
