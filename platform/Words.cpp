/*
 * Builds the short phrases that messages and pages share, and picks the known word closest to a
 * mistyped one. The phrase helpers are independent of each other and keep no state. The search
 * measures each candidate with an edit-distance table and gives up on words too far off.
 */
#include "platform/Words.h"

#include <algorithm>
#include <cstdio>

namespace {

// Edits from one to the other, a swap of two neighbouring letters counting as one.
std::size_t distance(const std::string& a, const std::string& b)
{
    // d[i][j] is the distance between the first i bytes of a and the first j of b; row and column
    // 0 count pure insertions or deletions.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

} // namespace

std::string joined(const std::vector<std::string>& words, const std::string& between)
{
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : between) + word;
    return text;
}

std::string joinedAsList(const std::vector<std::string>& words, const std::string& conjunction)
{
    std::string text;
    // The first word is tested before the last, so a single word gets no conjunction.
    for (std::size_t i = 0; i < words.size(); ++i)
        text += (i == 0 ? "" : i + 1 == words.size() ? " " + conjunction + " " : ", ") + words[i];
    return text;
}

std::string secondsText(double seconds)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.3f s", seconds);
    return text;
}

std::string counted(std::size_t count, const std::string& one, const std::string& many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::optional<std::string> nearestWord(const std::string& typed, const std::vector<std::string>& words)
{
    // One edit in three letters is a slip; more is another word.
    const std::size_t near = std::max<std::size_t>(1, typed.size() / 3);
    std::optional<std::string> best;
    // Starting one past the limit lets the strict < accept distances up to `near`; on a tie the
    // earlier word stays. "lsit" allows one edit, and "list" is one swap away.
    std::size_t bestDistance = near + 1;
    for (const std::string& word : words)
        if (const std::size_t d = distance(typed, word); d < bestDistance) {
            best = word;
            bestDistance = d;
        }
    return best;
}
