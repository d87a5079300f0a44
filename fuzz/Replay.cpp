// Runs a fuzz target over inputs that once failed it, kept in folders, so that the ordinary tests
// hold every fault a fuzzer found fixed. The target aborts on an input that fails.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv)
{
    int inputs = 0;
    for (int i = 1; i < argc; ++i)
        for (const auto& file : std::filesystem::directory_iterator(argv[i])) {
            std::ifstream in(file.path(), std::ios::binary);
            const std::vector<std::uint8_t> bytes {std::istreambuf_iterator<char>(in), {}};
            std::printf("%s\n", file.path().filename().c_str());
            std::fflush(stdout);
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++inputs;
        }
    std::printf("%d inputs, every one passed\n", inputs);
    return inputs > 0 ? 0 : 1;
}
