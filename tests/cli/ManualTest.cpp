// The manual page documents every option of every command: the options each command's own
// definition has are exactly those the page's OPTIONS gives under its name, as man shows them.

#include "cli/CommandLine.h"
#include "tests/fixtures/Fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {

// The page as man shows it, 80 columns wide; with `warnings`, what man warns of instead.
std::string renderedManual(bool warnings = false)
{
    std::string page;
    const std::string manual = fixtures::builtFile(ZUMEL_MANUAL);
    const std::string command = warnings ? "MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l '" + manual + "' 2>&1 >/dev/null"
                                         : "MANWIDTH=80 MANPAGER=cat LC_ALL=C.UTF-8 man -l '" + manual + "' 2>&1";
    FILE* man = ::popen(command.c_str(), "r");
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, man)) > 0;)
        page.append(buffer, got);
    EXPECT_EQ(::pclose(man), 0) << page;
    return page;
}

// The options the OPTIONS section gives, by command: each subsection names its commands
// ("replace, import"), each of its tags the options it documents ("-o OUT, --output OUT").
std::map<std::string, std::set<std::string>> documentedOptions(const std::string& page)
{
    std::map<std::string, std::set<std::string>> documented;
    std::istringstream lines(page);
    const std::regex subsection(R"(^ {3}([a-z]+(, [a-z]+)*)$)");
    const std::regex tag(R"(^ {7}(-[^ ,]+( [A-Z:]+)?(, -[^ ,]+( [A-Z:]+)?)*))");
    const std::regex option(R"(--?[a-z][a-z-]*)");
    bool inOptions = false;
    std::vector<std::string> commands;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] != ' ')
            inOptions = line == "OPTIONS";
        std::smatch match;
        if (!inOptions)
            continue;
        if (std::regex_match(line, match, subsection)) {
            commands.clear();
            std::istringstream names(match[1].str());
            for (std::string name; std::getline(names >> std::ws, name, ',');)
                commands.push_back(name);
        } else if (std::regex_search(line, match, tag)) {
            const std::string tags = match[1];
            for (auto found = std::sregex_iterator(tags.begin(), tags.end(), option); found != std::sregex_iterator(); ++found)
                for (const std::string& command : commands)
                    documented[command].insert(found->str());
        }
    }
    return documented;
}

TEST(ManualTest, TheManualPageDocumentsEveryOptionOfEveryCommand)
{
    const std::string page = renderedManual();
    const std::map<std::string, std::set<std::string>> documented = documentedOptions(page);
    const CommandLine line;
    for (const Command& command : line.commands()) {
        const std::string name = command.app->get_name();
        SCOPED_TRACE(name);
        std::set<std::string> defined;
        for (const CLI::Option* option : command.app->get_options()) {
            // Every command's help is said once, above the commands' options.
            if (option->get_positional() || option == command.app->get_help_ptr())
                continue;
            for (const std::string& short_name : option->get_snames())
                defined.insert("-" + short_name);
            for (const std::string& long_name : option->get_lnames())
                defined.insert("--" + long_name);
        }
        ASSERT_TRUE(documented.contains(name)) << "no OPTIONS for " << name;
        EXPECT_EQ(documented.at(name), defined);
    }
    EXPECT_TRUE(std::regex_search(page, std::regex(R"(Every\s+command\s+takes\s+-h,\s+--help)")));
}

// No word is broken at a line's end, neither by hyphenation nor at a hyphen of its own: an option
// (--match-loudness), a command (zumel-cli) or a JSON key (median_lufs) is searched for and copied
// whole.
TEST(ManualTest, NoWordIsBrokenAtTheEndOfALine)
{
    std::istringstream lines(renderedManual());
    const std::regex broken(R"(\w(-|\xE2\x80\x90|\xE2\x88\x92)$)");
    for (std::string line; std::getline(lines, line);)
        EXPECT_FALSE(std::regex_search(line, broken)) << line;
}

// groff finds nothing to warn of at 80 columns: no table wider than the line, no broken request.
TEST(ManualTest, TheManualPageReadsCleanlyAtEightyColumns) { EXPECT_EQ(renderedManual(true), ""); }

} // namespace
