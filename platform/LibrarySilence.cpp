#include "platform/LibrarySilence.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

// Present when a sanitizer's run-time is linked: it reports to standard error and ends the process
// by a call of its own, not by a signal.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

std::mutex silencing;
int silences = 0;
// While silenced: the file that holds what standard error was sent; -1 otherwise. Read by the
// handlers of a dying process, so a plain value of a size written at once.
volatile int held = -1;

// Writes out what was held and gives standard error back: only calls that a signal handler may make.
void releaseHeld()
{
    const int file = held;
    if (file < 0)
        return;
    held = -1;
    char buffer[4096];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(file, buffer, sizeof buffer, at);
        if (got <= 0)
            break;
        for (ssize_t put = 0; put < got;) {
            const ssize_t done = ::write(ourStandardError(), buffer + put, static_cast<std::size_t>(got - put));
            if (done <= 0)
                break;
            put += done;
        }
        at += got;
    }
    ::dup2(ourStandardError(), STDERR_FILENO);
}

void onFatalSignal(int signal)
{
    releaseHeld();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Once: the ways a process dies with words on standard error. A sanitizer handles the faults
// itself and calls back before it ends the process.
void watchForDeath()
{
    static std::once_flag once;
    std::call_once(once, [] {
        std::vector<int> signals = {SIGABRT};
        if (__sanitizer_set_death_callback)
            __sanitizer_set_death_callback(releaseHeld);
        else
            signals.insert(signals.end(), {SIGSEGV, SIGFPE, SIGILL});
        for (int signal : signals) {
            struct sigaction action {};
            if (::sigaction(signal, nullptr, &action) != 0 || action.sa_handler != SIG_DFL)
                continue; // a handler of the program's own stays
            action.sa_handler = onFatalSignal;
            action.sa_flags = SA_RESETHAND;
            ::sigemptyset(&action.sa_mask);
            ::sigaction(signal, &action, nullptr);
        }
    });
}

} // namespace

int ourStandardError()
{
    // Made on first use, before any silence: the handlers of a dying process only read it.
    static const int ours = [] {
        const int kept = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        return kept >= 0 ? kept : STDERR_FILENO;
    }();
    return ours;
}

LibrarySilence::LibrarySilence()
{
    const std::lock_guard lock(silencing);
    if (silences++ > 0)
        return;
    ourStandardError();
    watchForDeath();
    const int file = ::memfd_create("held standard error", MFD_CLOEXEC);
    if (file < 0)
        return;
    std::fflush(stderr);
    ::dup2(file, STDERR_FILENO);
    held = file;
}

LibrarySilence::~LibrarySilence()
{
    const std::lock_guard lock(silencing);
    if (--silences > 0)
        return;
    const int file = held;
    if (file < 0)
        return;
    std::fflush(stderr);
    held = -1;
    ::dup2(ourStandardError(), STDERR_FILENO);
    ::close(file);
}
