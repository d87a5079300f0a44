#include "cli/Console.h"

#include <unistd.h>

std::string entryFileName(int index)
{
    char name[16];
    std::snprintf(name, sizeof name, "%03d.wav", index);
    return name;
}

Progress::Progress(const char* what, int total) : what(what), total(total), shown(::isatty(STDERR_FILENO) != 0) {}

Progress::~Progress()
{
    if (shown)
        std::fputc('\n', stderr);
}

void Progress::step(int done)
{
    if (shown)
        std::fprintf(stderr, "\r%s %d/%d", what, done, total);
}
