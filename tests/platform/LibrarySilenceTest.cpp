// What a library writes to standard error while silenced is dropped; the program's own words go
// through; and a process that dies while silenced leaves every word it held on standard error.

#include "platform/LibrarySilence.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Ended {
    int status;
    std::string err;
};

// Runs `body` in a child whose standard error is a pipe, and says what came through it.
Ended runWithStandardError(const std::function<void()>& body)
{
    int pipe[2];
    EXPECT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipe[1], STDERR_FILENO);
        ::close(pipe[0]);
        ::close(pipe[1]);
        body();
        ::_exit(0);
    }
    ::close(pipe[1]);
    Ended ended {};
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        ended.err.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe[0]);
    ::waitpid(child, &ended.status, 0);
    return ended;
}

void say(int descriptor, const std::string& text)
{
    [[maybe_unused]] auto written = ::write(descriptor, text.data(), text.size());
}

TEST(LibrarySilence, HoldsBackALibrarysWordsAndLetsOursThrough)
{
    const Ended ended = runWithStandardError([] {
        say(STDERR_FILENO, "before\n");
        {
            const LibrarySilence outer;
            const LibrarySilence inner; // nested, as on several threads
            say(STDERR_FILENO, "Xing stream size off\n");
            std::fprintf(stderr, "ALSA lib pcm.c: Unknown PCM default\n");
            say(ourStandardError(), "ours\n");
        }
        say(STDERR_FILENO, "after\n");
    });
    EXPECT_EQ(ended.err, "before\nours\nafter\n");
}

TEST(LibrarySilence, ADeathWhileSilencedLeavesWhatWasHeld)
{
    const Ended aborted = runWithStandardError([] {
        const LibrarySilence silence;
        std::fprintf(stderr, "zumel-cli: Decoder.cpp:12: read: Assertion `frames > 0' failed.\n");
        std::fflush(stderr);
        std::abort();
    });
    EXPECT_TRUE(WIFSIGNALED(aborted.status) && WTERMSIG(aborted.status) == SIGABRT) << aborted.status;
    EXPECT_EQ(aborted.err, "zumel-cli: Decoder.cpp:12: read: Assertion `frames > 0' failed.\n");
}

} // namespace
