#include "cli/Console.h"

#include "archive/DRS.h"

#include <unistd.h>

std::string entryNumber(int index)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", index);
    return digits;
}

std::string entryFileName(int index) { return entryNumber(index) + ".wav"; }

std::optional<int> parseEntryIndex(const std::string& text)
{
    std::size_t used = 0;
    int value = -1;
    try {
        value = std::stoi(text, &used);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (used != text.size() || value < 0 || value >= DRSEntryCount)
        return std::nullopt;
    return value;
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
