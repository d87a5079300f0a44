#include "platform/SoundOutput.h"

#include "platform/LibrarySilence.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

namespace {

// SDL's audio functions, from the library loaded when the first sound plays: a run that plays
// nothing, as most runs of the command line do and the editor does until its first Play, never
// loads SDL and the thirty libraries it brings. Without the library there is no audio.
struct SDLAudio {
    decltype(&SDL_WasInit) WasInit;
    decltype(&SDL_SetHint) SetHint;
    decltype(&SDL_InitSubSystem) InitSubSystem;
    decltype(&SDL_QuitSubSystem) QuitSubSystem;
    decltype(&SDL_GetError) GetError;
    decltype(&SDL_RWFromConstMem) RWFromConstMem;
    decltype(&SDL_LoadWAV_RW) LoadWAV_RW;
    decltype(&SDL_FreeWAV) FreeWAV;
    decltype(&SDL_OpenAudioDevice) OpenAudioDevice;
    decltype(&SDL_CloseAudioDevice) CloseAudioDevice;
    decltype(&SDL_PauseAudioDevice) PauseAudioDevice;
};

constexpr const char* SDLLibrary = "libSDL2-2.0.so.0";
SDLAudio sdl {};
std::string whySDLIsMissing;

// Loads SDL once; false when it cannot be loaded, with the loader's reason kept.
bool sdlLoaded()
{
    static std::once_flag once;
    static bool loaded = false;
    std::call_once(once, [] {
        void* library = ::dlopen(SDLLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            whySDLIsMissing = ::dlerror();
            return;
        }
        auto find = [library](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
            if (!function)
                whySDLIsMissing = std::string(SDLLibrary) + " has no " + name;
            return function != nullptr;
        };
        loaded = find(sdl.WasInit, "SDL_WasInit") && find(sdl.SetHint, "SDL_SetHint") &&
                 find(sdl.InitSubSystem, "SDL_InitSubSystem") && find(sdl.QuitSubSystem, "SDL_QuitSubSystem") &&
                 find(sdl.GetError, "SDL_GetError") && find(sdl.RWFromConstMem, "SDL_RWFromConstMem") &&
                 find(sdl.LoadWAV_RW, "SDL_LoadWAV_RW") && find(sdl.FreeWAV, "SDL_FreeWAV") &&
                 find(sdl.OpenAudioDevice, "SDL_OpenAudioDevice") &&
                 find(sdl.CloseAudioDevice, "SDL_CloseAudioDevice") &&
                 find(sdl.PauseAudioDevice, "SDL_PauseAudioDevice");
    });
    return loaded;
}

// The longest a play may outlast its sound, whatever the device does: every wait is bounded.
constexpr std::chrono::seconds Grace {1};

// What the device's callback plays: the sound's samples, from where it has come to. The device
// asks for each buffer on SDL's audio thread; the play waits on `drained` until the last one has
// been handed over, without waking before.
struct Playback {
    std::mutex lock;
    std::condition_variable drained;
    const Uint8* samples = nullptr;
    Uint32 length = 0;
    Uint32 at = 0;
    Uint8 silence = 0;
    bool done() const { return at >= length; }
};
Playback playback;

void SDLCALL feedDevice(void*, Uint8* stream, int size)
{
    const std::lock_guard lock(playback.lock);
    const Uint32 wanted = static_cast<Uint32>(size);
    const Uint32 taken = std::min(wanted, playback.length - playback.at);
    if (taken)
        std::memcpy(stream, playback.samples + playback.at, taken);
    std::memset(stream + taken, playback.silence, wanted - taken);
    playback.at += taken;
    if (playback.done())
        playback.drained.notify_all();
}

// The device of the last play, kept open and paused between plays: opening one costs more than
// a short sound lasts, and closing one waits for its thread. Another format opens another device.
struct Device {
    SDL_AudioDeviceID id = 0;
    SDL_AudioSpec wanted {};
    SDL_AudioSpec obtained {};
};
Device device;

// The audio subsystem starts on the first play and stays up until the process ends: starting
// it costs far more than a short sound lasts. When it cannot start, the next play tries again.
bool audioReady()
{
    if (sdl.WasInit(SDL_INIT_AUDIO))
        return true;
    // SDL would otherwise take SIGINT and SIGTERM for an event queue that nobody reads, and the
    // process could no longer be stopped.
    sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The audio drivers SDL tries (alsa-lib among them) say their own words when there is no
    // sound card; SDL's error says why in ours.
    const LibrarySilence driversWords;
    if (sdl.InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    // A subsystem started anew has closed every device of the last one.
    device = {};
    static std::once_flag stopsAtExit;
    std::call_once(stopsAtExit, [] { std::atexit([] { sdl.QuitSubSystem(SDL_INIT_AUDIO); }); });
    return true;
}

// The most channels SDL's audio output takes.
constexpr int MostPlayedChannels = 8;

// Why nothing was played, with SDL's own words.
std::string skipped(const char* what) { return std::string(what) + ": " + sdl.GetError(); }

// A device buffer of about 10 ms, the power of two in frames nearest it: a play starts within a
// buffer of its asking, and after the queue has drained the last buffer still plays. At a rate of
// a few hertz that is one frame, not a buffer that takes a minute to play.
Uint16 smallBufferFrames(int rate)
{
    const int wanted = rate / 100;
    Uint16 frames = 1;
    while (frames < 4096 && frames * 3 / 2 < wanted)
        frames *= 2;
    return frames;
}

bool sameFormat(const SDL_AudioSpec& a, const SDL_AudioSpec& b)
{
    return a.freq == b.freq && a.format == b.format && a.channels == b.channels && a.samples == b.samples;
}

// The open device when it plays this format, or a new one; 0 when there is none.
SDL_AudioDeviceID deviceFor(const SDL_AudioSpec& wanted)
{
    if (device.id && sameFormat(device.wanted, wanted))
        return device.id;
    const LibrarySilence driversWords;
    if (device.id)
        sdl.CloseAudioDevice(device.id);
    device = {};
    device.id = sdl.OpenAudioDevice(nullptr, 0, &wanted, &device.obtained, 0);
    device.wanted = wanted;
    return device.id;
}

using Clock = std::chrono::steady_clock;

Clock::duration durationOf(Uint64 bytes, const SDL_AudioSpec& format)
{
    const Uint64 bytesPerSecond = Uint64(format.freq) * format.channels * SDL_AUDIO_BITSIZE(format.format) / 8;
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(bytesPerSecond ? double(bytes) / double(bytesPerSecond) : 0.0));
}

std::string playThroughSDL(const void* image, std::size_t size)
{
    if (!sdlLoaded())
        return "no audio: " + whySDLIsMissing;
    if (!audioReady())
        return skipped("no audio");

    SDL_AudioSpec format {};
    Uint8* samples = nullptr;
    Uint32 length = 0;
    if (!sdl.LoadWAV_RW(sdl.RWFromConstMem(image, static_cast<int>(size)), 1, &format, &samples, &length))
        return skipped("unplayable WAV image");
    format.samples = smallBufferFrames(format.freq);
    format.callback = feedDevice;
    if (format.channels > MostPlayedChannels) {
        sdl.FreeWAV(samples);
        return "it has " + std::to_string(format.channels) + " channels; the sound output plays 1 to " +
               std::to_string(MostPlayedChannels);
    }

    const SDL_AudioDeviceID id = deviceFor(format);
    if (id == 0) {
        sdl.FreeWAV(samples);
        return skipped("no audio device");
    }
    {
        const std::lock_guard lock(playback.lock);
        playback.samples = samples;
        playback.length = length;
        playback.at = 0;
        playback.silence = device.obtained.silence;
    }

    // The sound ends no sooner than its own length after it starts, and no sooner than the device
    // has played the last buffer it was handed.
    const Clock::duration sound = durationOf(length, format);
    const Clock::duration buffer = durationOf(Uint64(device.obtained.samples) * format.channels *
                                                  SDL_AUDIO_BITSIZE(format.format) / 8,
                                              format);
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + sound + Grace;
    sdl.PauseAudioDevice(id, 0);
    {
        std::unique_lock lock(playback.lock);
        playback.drained.wait_until(lock, deadline, [] { return playback.done(); });
    }
    std::this_thread::sleep_until(std::min(deadline, std::max(start + sound, Clock::now() + buffer)));
    // Paused, the device no longer calls back: the samples may go.
    sdl.PauseAudioDevice(id, 1);
    {
        const std::lock_guard lock(playback.lock);
        playback.samples = nullptr;
        playback.length = playback.at = 0;
    }
    sdl.FreeWAV(samples);
    return {};
}

SoundPlayer* installed = nullptr;

} // namespace

std::string playWAVImage(const void* image, std::size_t size)
{
    return installed ? installed->play(image, size) : playThroughSDL(image, size);
}

void closeSoundOutput()
{
    // SDL is loaded by the first play: until then there is nothing to close.
    if (!sdl.WasInit || !sdl.WasInit(SDL_INIT_AUDIO))
        return;
    const LibrarySilence driversWords;
    if (device.id)
        sdl.CloseAudioDevice(device.id);
    device = {};
    sdl.QuitSubSystem(SDL_INIT_AUDIO);
}

SoundPlayer* installSoundPlayer(SoundPlayer* player) { return std::exchange(installed, player); }
