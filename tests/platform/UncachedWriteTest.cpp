// Writing a file past the page cache: every size around the file system's alignment, from a source
// at any address, comes back byte for byte, and the file's whole blocks are not left in memory.

#include "platform/Files.h"
#include "tests/fixtures/Fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/magic.h>
#include <random>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

using namespace fixtures;

namespace {

constexpr std::size_t MiB = 1 << 20;

// O_EXCL makes the open fail if the path already exists, so a test starts from an empty file.
// Reading is allowed as well as writing because the shared mapping made later needs a readable
// descriptor.
FileHandle created(const std::string& path)
{
    return FileHandle(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
}

// The fixed seed gives the same bytes on each run, and varied bytes let a block written at the
// wrong offset show up in a comparison.
Bytes noise(std::size_t size)
{
    std::mt19937 random(11);
    Bytes bytes(size);
    for (std::uint8_t& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    return bytes;
}

TEST(UncachedWrite, EverySizeFromAnyAddressComesBackByteForByte)
{
    TempDir dir;
    // The largest case reads 9 MiB + 4097 bytes from shift 1, ending at 9 MiB + 4098, one byte
    // inside this buffer.
    const Bytes source = noise(9 * MiB + 4099);
    int made = 0;
    for (std::size_t size : {std::size_t(0), std::size_t(511), MiB - 1, MiB, MiB + 1, 4 * MiB, 4 * MiB + 513, 9 * MiB + 4097})
        for (std::size_t shift : {0, 1}) {
            SCOPED_TRACE(std::to_string(size) + " bytes from " + std::to_string(shift));
            const std::string path = dir.file("out" + std::to_string(made++));
            const FileHandle file = created(path);
            ASSERT_TRUE(file.isOpen());
            ASSERT_TRUE(writeFullyUncached(file, source.data() + shift, size));
            EXPECT_EQ(readFile(path), Bytes(source.begin() + std::ptrdiff_t(shift), source.begin() + std::ptrdiff_t(shift + size)));
        }
}

TEST(UncachedWrite, TheFilesWholeBlocksAreNotLeftInMemory)
{
    TempDir dir;
    const std::string path = dir.file("sounds.wav");
    const FileHandle file = created(path);
    struct statx info {};
    // With AT_EMPTY_PATH the empty name means the descriptor itself; an offset alignment of 0
    // means the file takes no direct I/O.
    if (::statx(file.descriptor(), "", AT_EMPTY_PATH, STATX_DIOALIGN, &info) != 0 || info.stx_dio_offset_align == 0)
        GTEST_SKIP() << "the file system takes no writes past the page cache";
    struct statfs system {};
    // Here the cached pages are the file's only storage, so the count below could not reach 0.
    if (::fstatfs(file.descriptor(), &system) == 0 && (system.f_type == TMPFS_MAGIC || system.f_type == RAMFS_MAGIC))
        GTEST_SKIP() << "the file system keeps every file in memory";
    const Bytes source = noise(8 * MiB + 100);
    ASSERT_TRUE(writeFullyUncached(file, source.data() + 1, source.size() - 1));
    void* mapped = ::mmap(nullptr, source.size() - 1, PROT_READ, MAP_SHARED, file.descriptor(), 0);
    ASSERT_NE(mapped, MAP_FAILED);
    // With 4096-byte pages this is 2048 whole pages; the 99 bytes left over need the one extra
    // element in the vector.
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE)), pages = 8 * MiB / page;
    std::vector<unsigned char> resident(pages + 1);
    // The mapping is never read, since touching it would itself bring pages into memory.
    ASSERT_EQ(::mincore(mapped, source.size() - 1, resident.data()), 0);
    ::munmap(mapped, source.size() - 1);
    // Only the lowest bit of each byte tells residency, and the partial last page is not counted.
    EXPECT_EQ(std::count_if(resident.begin(), resident.begin() + std::ptrdiff_t(pages), [](unsigned char in) { return in & 1; }), 0);
}

} // namespace
