#pragma once

#include <string>
#include <utility>
#include <vector>

namespace CLI {
class App;
class Option;
} // namespace CLI

// What a command line must hold beyond what CLI11 reads: arguments and options that must be
// given, options that need or exclude others. Checked once the line is read, in our own words.
class Rules {
public:
    void require(CLI::Option* option);
    // One of the two, not both.
    void requireOne(CLI::Option* option, CLI::Option* other);
    void needs(CLI::Option* option, CLI::Option* other);
    void excludes(CLI::Option* option, CLI::Option* other);
    // An option that may be given more than once, each time with its value.
    void repeats(CLI::Option* option);
    // Raises UsageError for the first rule the line breaks; also for an option given twice, or
    // given without its value.
    void check(const CLI::App& command) const;
    // True for an argument or option that must be given.
    bool isRequired(const CLI::Option* option) const;
    // The options the usage line shows must be given, after the arguments: "-o OUT",
    // "(-o OUT | --json)".
    std::vector<std::string> required() const;

private:
    std::vector<CLI::Option*> wanted;
    std::vector<std::pair<CLI::Option*, CLI::Option*>> eitherOf;
    std::vector<std::pair<CLI::Option*, CLI::Option*>> needing;
    std::vector<std::pair<CLI::Option*, CLI::Option*>> excluding;
    std::vector<const CLI::Option*> repeating;
};
