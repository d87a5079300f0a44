// Writes the fuzzer's seed corpus: small archives made by the test fixture builders.

#include "tests/fixtures/Fixtures.h"

#include <iostream>

using namespace fixtures;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: make_fuzz_seeds FOLDER\n";
        return 2;
    }
    std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);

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
