#pragma once

// How zumel-cli's help reads.

#include <functional>
#include <string>

namespace CLI {
class App;
class Option;
} // namespace CLI

class Rules;

// Help that names every argument as the manual page does (ARCHIVE, DIR, FILE, LIST, ...), keeps
// CLI11's notes (REQUIRED, Needs, Excludes) out of the descriptions, which say it in words, and
// shows in its usage line what must be given: "report ARCHIVE (-o OUT | --json) [OPTIONS]".
// `rulesOf` gives a command's rules, or nothing for the program itself.
void useOurHelp(CLI::App& app, std::function<const Rules*(const CLI::App*)> rulesOf);
