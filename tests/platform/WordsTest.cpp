// Words as messages put them together: the nearest word to a slip of the finger, and lists.

#include "platform/Words.h"

#include <gtest/gtest.h>

namespace {

TEST(Words, TheNearestWordIsASlipAwayAndNoFurther)
{
    const std::vector<std::string> options = {"--json", "--force", "--strict", "--match-loudness", "--version"};
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"--jsn", "--json"},                      // a letter left out
        {"--josn", "--json"},                     // two letters swapped count as one edit
        {"--verison", "--version"},
        {"--match-lodness", "--match-loudness"},
        {"--frobnicate", std::nullopt},           // another word, not a slip
        {"--js", std::nullopt},                   // too short a part to guess from
        {"", std::nullopt},
    };
    for (const auto& [typed, nearest] : cases)
        EXPECT_EQ(nearestWord(typed, options), nearest) << typed;
}

TEST(Words, ListsAndCountsReadAsProse)
{
    EXPECT_EQ(joinedAsList({"8", "16", "24", "32"}, "or"), "8, 16, 24 or 32");
    EXPECT_EQ(joinedAsList({"\"144\"", "\"x\""}, "and"), "\"144\" and \"x\"");
    EXPECT_EQ(joinedAsList({"one"}, "and"), "one");
    EXPECT_EQ(counted(1, "entry", "entries"), "1 entry");
    EXPECT_EQ(counted(0, "entry", "entries"), "0 entries");
    EXPECT_EQ(secondsText(1.25), "1.250 s");
}

} // namespace
