// Writes the fuzzers' seed corpora, made by the test fixture builders: small archives for the
// archive fuzzer, an entry number followed by a WAV image for the replacement fuzzer, audio files
// for the conversion fuzzer, archives of odd entries for the fuzzer of report pages, and patches as
// zip files for the fuzzer of zip patches.

#include "edit/Patch.h"
#include "edit/ZipPatch.h"
#include "tests/fixtures/Fixtures.h"

#include <cmath>
#include <cstring>
#include <iostream>

using namespace fixtures;

namespace {

void writeWavSeeds(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    const std::pair<const char*, WavSpec> specs[] = {
        {"mono16", {.sampleRate = 22050, .samples = Bytes(64, 0x40)}},
        {"stereo8", {.sampleRate = 8000, .channels = 2, .bitsPerSample = 8, .samples = Bytes(32, 0x80)}},
        {"extended-fmt", {.fmtLength = 18, .samples = Bytes(8, 1)}},
        {"list-first", {.samples = Bytes(8, 2), .chunkBeforeFmt = Bytes(10, 'x')}},
        {"adpcm", {.formatTag = 2, .samples = Bytes(16, 3)}},
    };
    std::uint8_t index = 0;
    for (const auto& [name, spec] : specs) {
        Bytes seed {index};
        index = static_cast<std::uint8_t>(index + 37);
        Bytes wav = makeWav(spec);
        seed.insert(seed.end(), wav.begin(), wav.end());
        writeFile(folder / name, seed);
    }
    writeFile(folder / "not-riff", Bytes {5, 'R', 'I', 'F', 'X', 0});
}

// Little-endian floats, one of them no number, for a float WAV.
Bytes floatSamples()
{
    const float values[] = {0.5f, -0.25f, 1.5f, std::nanf(""), 0.0f, -1.0f, 0.125f, 0.75f};
    Bytes bytes(sizeof values);
    std::memcpy(bytes.data(), values, sizeof values);
    return bytes;
}

// 16-bit samples of a sound that starts late riding on a 20% offset, for the repairs.
Bytes lateStartOnAnOffset()
{
    Bytes bytes;
    for (int i = 0; i < 1800; ++i) {
        const double value = 0.2 + (i < 800 ? 0.0 : 0.05 * std::sin(i * 0.35));
        const auto code = static_cast<std::int16_t>(std::lround(value * 32767));
        bytes.push_back(static_cast<std::uint8_t>(code & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>((code >> 8) & 0xFF));
    }
    return bytes;
}

// 8 bits resting off zero, with clicks near a burst at the end: a second repair of the first
// repair's output once trimmed it again.
Bytes restingWithClicks()
{
    Bytes bytes(200, 144);
    bytes[78] = 145;
    bytes[118] = 109;
    bytes[125] = 150;
    for (const auto& [at, code] : {std::pair {185, 255}, {186, 255}, {187, 30}, {188, 64}})
        bytes[std::size_t(at)] = std::uint8_t(code);
    return bytes;
}

void writeAudioSeeds(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    writeFile(folder / "late-offset16.wav", makeWav({.sampleRate = 8000, .samples = lateStartOnAnOffset()}));
    writeFile(folder / "resting-clicks8.wav", makeWav({.sampleRate = 8000, .bitsPerSample = 8, .samples = restingWithClicks()}));
    writeFile(folder / "tone16.wav", makeToneWav(22050, 1, 400));
    writeFile(folder / "stereo-tone.wav", makeToneWav(44100, 2, 300));
    writeFile(folder / "unsigned8.wav", makeWav({.sampleRate = 8000, .bitsPerSample = 8, .samples = Bytes(200, 0x90)}));
    writeFile(folder / "float32.wav", makeWav({.sampleRate = 16000, .formatTag = 3, .bitsPerSample = 32,
                                               .samples = floatSamples()}));
    writeFile(folder / "pcm24.wav", makeWav({.sampleRate = 48000, .channels = 2, .bitsPerSample = 24,
                                             .samples = Bytes(240, 0x11)}));
}

// Archives with entries that no sound card or loudness meter takes, besides ordinary ones, for the
// fuzzer of what a page knows: rates of a few hertz and of megahertz, 65 channels, floats past
// full scale and floats of no sound at all.
void writePageSeeds(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    const float overFullScale[] = {2.0f, -1.5f, 0.5f, 3.0f}, noSound[] = {3e35f, -1e30f, std::nanf(""), 1e38f};
    Bytes loud(sizeof overFullScale), garbage(sizeof noSound);
    std::memcpy(loud.data(), overFullScale, sizeof overFullScale);
    std::memcpy(garbage.data(), noSound, sizeof noSound);
    const Bytes odd[] = {
        makeToneWav(1, 1, 2), makeToneWav(11, 1, 2), makeToneWav(16, 1, 3), makeToneWav(17, 1, 3),
        makeToneWav(3000000, 1, 40), makeToneWav(8000, 65, 2), makeToneWav(22050, 1, 300),
        makeWav({.sampleRate = 8000, .formatTag = 3, .bitsPerSample = 32, .samples = loud}),
        makeWav({.sampleRate = 8000, .formatTag = 3, .bitsPerSample = 32, .samples = garbage}),
    };
    std::vector<Bytes> entries(DRSEntryCount);
    for (std::size_t i = 0; i < std::size(odd); ++i)
        entries[i * 16] = odd[i];
    writeFile(folder / "odd-entries.drs", makeDrs(entries));
    entries.assign(DRSEntryCount, makeToneWav(8000, 1, 20));
    writeFile(folder / "alike-tones.drs", makeDrs(entries));
}

// A small patch as a zip file, and one of its manifest alone.
void writeZipSeeds(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    const Bytes tone = makeToneWav(8000, 1, 30), other = makeToneWav(11025, 2, 20);
    const std::string manifest =
        R"({"schema": 1, "manifest": "patch", "name": "seed", "old": {"path": "a.drs", "sha256": "00"},)"
        R"( "new": {"path": "b.drs", "sha256": "11"}, "entries": [{"index": 3, "file": "003.wav", "old_sha256": "00",)"
        R"( "new_sha256": "11"}]})";
    const std::vector<NamedContents> patch = {{"manifest.json", manifest.data(), manifest.size()},
                                              {"003.wav", tone.data(), tone.size()},
                                              {"017.wav", other.data(), other.size()}};
    writeFile(folder / "patch.zip", zipOf(patch));
    writeFile(folder / "manifest-only.zip", zipOf({patch.front()}));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::cerr << "usage: make_fuzz_seeds ARCHIVE-SEEDS WAV-SEEDS AUDIO-SEEDS PAGE-SEEDS ZIP-SEEDS\n";
        return 2;
    }
    std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    writeWavSeeds(argv[2]);
    writeAudioSeeds(argv[3]);
    writePageSeeds(argv[4]);
    writeZipSeeds(argv[5]);

    std::vector<Bytes> tiny(DRSEntryCount);
    for (int i = 0; i < DRSEntryCount; ++i)
        tiny[static_cast<std::size_t>(i)] = Bytes(static_cast<std::size_t>(i % 40), static_cast<std::uint8_t>(i));
    std::vector<Bytes> wavs(DRSEntryCount);
    for (int i = 0; i < DRSEntryCount; ++i)
        wavs[static_cast<std::size_t>(i)] = makeToneWav(8000 + i, static_cast<std::uint16_t>(1 + i % 2), i % 3);

    std::vector<int> reversed;
    for (int i = DRSEntryCount - 1; i >= 0; --i)
        reversed.push_back(i);
    writeFile(folder / "canonical-tiny.drs", makeDrs(tiny));
    writeFile(folder / "canonical-wavs.drs", makeDrs(wavs));
    writeFile(folder / "gaps-trailing.drs", makeDrs(tiny, {.order = {}, .gap = 5, .trailing = 11}));
    writeFile(folder / "reversed.drs", makeDrs(wavs, {.order = reversed}));
    writeFile(folder / "header-only.drs", makeDrs(std::vector<Bytes>(DRSEntryCount)));
    return 0;
}
