// Writes a sample archive of 144 short sounds of our own synthesis: tones and chirps at mixed
// sample rates, mono and stereo, 16-bit PCM. Usage: make_sample_archive FILE

#include "tests/fixtures/Fixtures.h"

#include <cmath>
#include <iostream>
#include <numbers>

using namespace fixtures;

namespace {

// Everything follows from the index, so each run makes the same sounds. Index 5, for instance,
// gives 11025 Hz, two channels, 0.15 seconds and a steady pitch of about 294 Hz.
Bytes synthesize(int index)
{
    static const std::int32_t rates[] = {8000, 11025, 22050, 44100};
    WavSpec spec;
    spec.sampleRate = rates[index % 4];
    spec.channels = static_cast<std::uint16_t>(1 + (index / 4) % 2);
    const double seconds = 0.15 + 0.05 * (index % 5);
    const double pitch = 220.0 * std::pow(2.0, (index % 24) / 12.0);
    const double glide = index % 3 == 0 ? 1.5 : 1.0; // every third sound is a chirp
    const int frames = static_cast<int>(seconds * spec.sampleRate);

    double phase = 0;
    for (int frame = 0; frame < frames; ++frame) {
        double t = static_cast<double>(frame) / frames;
        // The phase is summed frame by frame because a chirp's pitch moves: multiplying the
        // current pitch by the elapsed time would overshoot the intended 1.5 times at the end.
        phase += 2 * std::numbers::pi * pitch * (1 + (glide - 1) * t) / spec.sampleRate;
        // Rises over the first twentieth of the sound, then fades to nothing, so that neither end
        // clicks.
        double envelope = std::min(1.0, 20 * t) * (1 - t);
        for (int channel = 0; channel < spec.channels; ++channel) {
            // A stereo sound wanders from the first channel to the second.
            double pan = spec.channels == 1 ? 1.0 : (channel == 0 ? 1 - t : t);
            auto sample = static_cast<std::int16_t>(12000 * envelope * pan * std::sin(phase));
            // WAV stores 16-bit samples low byte first.
            spec.samples.push_back(static_cast<std::uint8_t>(sample & 0xFF));
            spec.samples.push_back(static_cast<std::uint8_t>((sample >> 8) & 0xFF));
        }
    }
    return makeWav(spec);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: make_sample_archive FILE\n";
        return 2;
    }
    std::vector<Bytes> sounds;
    for (int index = 0; index < DRSEntryCount; ++index)
        sounds.push_back(synthesize(index));
    writeFile(argv[1], makeDrs(sounds));
    return 0;
}
