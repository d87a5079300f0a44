#pragma once

// What the benchmarks of zumel-cli share: running it to its end, and the durable replacement of a
// file that every limit of a command that writes an archive is measured against.

#include "platform/Files.h"
#include "tests/fixtures/Fixtures.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs zumel-cli to its end, its output discarded; a failure (a status above `worstStatus`, such
// as check's 1 for warnings) stops the benchmark. Returns the program's peak resident memory in
// bytes. A forked child starts its count from what this process holds now, where a spawned one
// would start from the most it ever held: little is held here.
inline double runCli(benchmark::State& state, std::vector<std::string> args, int worstStatus = 0)
{
    static const std::string program = fixtures::builtFile(ZUMEL_CLI);
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(::open("/dev/null", O_WRONLY), STDOUT_FILENO);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = -1;
    rusage usage {};
    ::wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) > worstStatus)
        state.SkipWithError("zumel-cli failed");
    return usage.ru_maxrss * 1024.0;
}

// Replaces `target` with a file of a header and `parts`, durably: write, flush, rename, flush the
// folder.
inline void replaceDurably(const std::string& target, const std::vector<std::span<const std::uint8_t>>& parts)
{
    const std::string temporary = target + ".new";
    FileHandle out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    const fixtures::Bytes header(DRSHeaderSize, 0);
    writeFully(out, header.data(), header.size());
    for (const std::span<const std::uint8_t>& part : parts)
        writeFully(out, part.data(), part.size());
    ::fsync(out.descriptor());
    out.close();
    ::rename(temporary.c_str(), target.c_str());
    FileHandle folderHandle(::open(std::filesystem::path(target).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ::fsync(folderHandle.descriptor());
}

