#include "convert/DecoderSilence.h"

#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

// Sounds may be decoded on several threads at once: the first silence sets standard error aside,
// the last puts it back.
std::mutex silencing;
int silences = 0;
int saved = -1; // standard error as it was, while silenced

} // namespace

DecoderSilence::DecoderSilence()
{
    const std::lock_guard lock(silencing);
    if (silences++ > 0)
        return;
    saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && nowhere >= 0)
        ::dup2(nowhere, STDERR_FILENO);
    if (nowhere >= 0)
        ::close(nowhere);
}

DecoderSilence::~DecoderSilence()
{
    const std::lock_guard lock(silencing);
    if (--silences > 0 || saved < 0)
        return;
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    saved = -1;
}
