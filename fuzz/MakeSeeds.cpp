// Writes the fuzzers' seed corpora, made by the test fixture builders: small archives for the
// archive fuzzer, and an entry number followed by a WAV image for the replacement fuzzer.

#include "tests/fixtures/Fixtures.h"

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

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: make_fuzz_seeds ARCHIVE-SEEDS WAV-SEEDS\n";
        return 2;
    }
    std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    writeWavSeeds(argv[2]);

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
