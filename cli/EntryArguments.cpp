/*
 * Turns the entry numbers typed on a command line into integers, pairs or sets, and throws a
 * UsageError for text that does not fit. All the forms go through parseEntryIndex, so a number is
 * accepted or refused alike wherever it is typed. The errors quote what was typed and give the
 * valid range.
 */
#include "cli/EntryArguments.h"

#include "archive/DRS.h"
#include "cli/Outcome.h"
#include "platform/Words.h"

#include <optional>

namespace {

std::string notAnEntry(const std::string& text) { return "\"" + text + "\" is not an entry number from " + entryRange(); }

} // namespace

int entryIndexArgument(const std::string& text)
{
    if (std::optional<int> index = parseEntryIndex(text))
        return *index;
    throw UsageError(notAnEntry(text));
}

std::vector<int> entryIndexArguments(const std::vector<std::string>& indexes)
{
    std::vector<int> chosen;
    std::vector<std::string> wrong;
    // Reads the whole list before refusing, so that one run names every wrong number. The good
    // ones keep their order, and repeats stay in.
    for (const std::string& index : indexes)
        if (const std::optional<int> entry = parseEntryIndex(index))
            chosen.push_back(*entry);
        else
            wrong.push_back(index);
    // The call always throws here, as the same text has just failed to parse, so control does not
    // go on to the plural message.
    if (wrong.size() == 1)
        entryIndexArgument(wrong.front()); // refuses it, in the words of every INDEX
    if (!wrong.empty()) {
        for (std::string& typed : wrong)
            typed = "\"" + typed + "\"";
        throw UsageError(joinedAsList(wrong, "and") + " are not entry numbers from " + entryRange());
    }
    return chosen;
}

std::pair<std::string, int> parseLikeArgument(const std::string& like)
{
    const auto colon = like.rfind(':');
    std::optional<int> index = colon == std::string::npos ? std::nullopt : parseEntryIndex(like.substr(colon + 1));
    // A colon in first place means an empty archive name. "a:b.drs:17" splits into "a:b.drs" and
    // 17.
    if (!index || colon == 0)
        throw UsageError("--like takes ARCHIVE:INDEX with an entry number from " + entryRange() + ", not \"" + like + "\"");
    return {like.substr(0, colon), *index};
}

std::set<int> parseEntrySelection(const std::string& list, const std::string& option)
{
    const std::string takes = option + " takes entry numbers from " + entryRange() + " and ranges of them, not ";
    std::set<int> chosen;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Catches an empty list, "3,,5" and a comma at the end: after "3," the search starts at
        // the end of the text and finds an empty item.
        if (item.empty())
            throw UsageError(option + " has an empty item in \"" + list + "\": the entries go between commas");
        const std::size_t dash = item.find('-');
        // An empty side of a dash takes the open value: "-9" starts at 0 and "100-" ends at 143. A
        // lone "-" has both sides empty and is refused, so it cannot select every entry by
        // accident.
        auto bound = [&](const std::string& text, int open) {
            if (dash != std::string::npos && text.empty() && item != "-")
                return open;
            if (std::optional<int> index = parseEntryIndex(text))
                return *index;
            throw UsageError(takes + "\"" + item + "\"");
        };
        const int first = bound(item.substr(0, dash), 0);
        // An item without a dash is a range of one, so "17" runs from 17 to 17.
        const int last = dash == std::string::npos ? first : bound(item.substr(dash + 1), DRSEntryCount - 1);
        if (last < first)
            throw UsageError(option + " takes ranges that run upwards, not \"" + item + "\"");
        // Overlapping items merge in the set: "3,2-4" gives 2, 3 and 4 once each, in ascending
        // order.
        for (int i = first; i <= last; ++i)
            chosen.insert(i);
        if (comma == std::string::npos)
            return chosen;
        start = comma + 1;
    }
}
