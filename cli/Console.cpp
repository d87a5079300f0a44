#include "cli/Console.h"

#include "platform/Exception.h"
#include "platform/PrintableText.h"

#include <cstdio>
#include <unistd.h>

void say(const std::string& line) { std::printf("%s\n", printableText(line).c_str()); }

void warn(const std::string& text) { std::fprintf(stderr, "warning: %s\n", printableText(text).c_str()); }

void complain(const std::string& text) { std::fprintf(stderr, "zumel-cli: %s\n", printableText(text).c_str()); }

std::string describe(const std::exception& failure)
{
    std::string text = failure.what();
    const auto* ours = dynamic_cast<const Exception*>(&failure);
    if (ours && !ours->reason().empty() && !text.ends_with(ours->reason()))
        text += ": " + ours->reason();
    return text;
}

std::string counted(std::size_t count, const std::string& one, const std::string& many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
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
