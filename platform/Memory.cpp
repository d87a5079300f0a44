#include "platform/Memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <optional>
#include <string>

namespace {

constexpr std::uint64_t Unlimited = std::numeric_limits<std::uint64_t>::max();

// The first number in the file, or nothing where it cannot be read ("max" reads as nothing).
std::optional<std::uint64_t> numberIn(const std::string& path)
{
    std::ifstream file(path);
    std::uint64_t value = 0;
    if (file >> value)
        return value;
    return std::nullopt;
}

// MemAvailable of /proc/meminfo: what can be filled without swapping, page cache given back.
std::uint64_t systemAvailable()
{
    std::ifstream info("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    while (info >> key >> kib) {
        if (key == "MemAvailable:")
            return kib * 1024;
        info.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return Unlimited;
}

// What the process's control group (cgroup v2) may still charge before its memory.max.
std::uint64_t groupToSpare()
{
    std::ifstream membership("/proc/self/cgroup");
    std::string line;
    while (std::getline(membership, line)) {
        if (line.rfind("0::", 0) != 0)
            continue;
        const std::string group = "/sys/fs/cgroup" + line.substr(3);
        const std::optional<std::uint64_t> most = numberIn(group + "/memory.max");
        const std::optional<std::uint64_t> used = numberIn(group + "/memory.current");
        if (most && used)
            return *most > *used ? *most - *used : 0;
    }
    return Unlimited;
}

} // namespace

std::uint64_t addressSpaceToSpare()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return Unlimited;
    const std::optional<std::uint64_t> pages = numberIn("/proc/self/statm"); // its first number: the size
    const std::uint64_t used = pages.value_or(0) * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}

std::uint64_t memoryToSpare() { return std::min({systemAvailable(), groupToSpare(), addressSpaceToSpare()}); }
