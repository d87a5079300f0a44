#include "convert/DecoderSilence.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

DecoderSilence::DecoderSilence() : saved(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3))
{
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved < 0 || nowhere < 0 || ::dup2(nowhere, STDERR_FILENO) < 0) {
        if (saved >= 0)
            ::close(saved);
        saved = -1;
    }
    if (nowhere >= 0)
        ::close(nowhere);
}

DecoderSilence::~DecoderSilence()
{
    if (saved < 0)
        return;
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
}
