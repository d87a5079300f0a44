#include "cli/EntryArguments.h"

#include "archive/DRS.h"
#include "cli/Commands.h"

namespace {

std::string notAnEntry(const std::string& text) { return "\"" + text + "\" is not an entry number from " + entryRange(); }

} // namespace

int entryIndexArgument(const std::string& text, const std::string& what)
{
    if (std::optional<int> index = parseEntryIndex(text))
        return *index;
    throw UsageError(what + ": " + notAnEntry(text));
}

std::pair<std::string, int> parseLikeArgument(const std::string& like)
{
    const auto colon = like.rfind(':');
    std::optional<int> index = colon == std::string::npos ? std::nullopt : parseEntryIndex(like.substr(colon + 1));
    if (!index)
        throw UsageError("--like: \"" + like + "\" is not ARCHIVE:INDEX with an index from " + entryRange());
    return {like.substr(0, colon), *index};
}

std::set<int> parseEntrySelection(const std::string& list, const std::string& what)
{
    const std::string quoted = what + " \"" + list + "\": ";
    if (list.empty())
        throw UsageError(quoted + "names no entry");
    std::set<int> chosen;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::size_t dash = item.find('-');
        auto bound = [&](const std::string& text, int open) {
            if (dash != std::string::npos && text.empty() && item != "-")
                return open;
            if (std::optional<int> index = parseEntryIndex(text))
                return *index;
            throw UsageError(quoted + notAnEntry(text));
        };
        const int first = bound(item.substr(0, dash), 0);
        const int last = dash == std::string::npos ? first : bound(item.substr(dash + 1), DRSEntryCount - 1);
        if (last < first)
            throw UsageError(quoted + "the range \"" + item + "\" runs backwards");
        for (int i = first; i <= last; ++i)
            chosen.insert(i);
        if (comma == std::string::npos)
            return chosen;
        start = comma + 1;
    }
}
