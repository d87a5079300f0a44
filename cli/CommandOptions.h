#pragma once

// What the commands share: the names their arguments and values go by, the options more than one
// takes, the loading of archives and of an entry named ARCHIVE:INDEX, and how a result is shown,
// as text or as JSON.

#include "archive/LoadedArchive.h"
#include "cli/Console.h"
#include "platform/Files.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
class Option;
} // namespace CLI

// What completes an argument or an option's value in a shell; Values, one of a few words.
// Target: one of its values, or an archive and after its colon an entry number. Patch: for mods
// add a patch folder or zip file, for the other actions the name of a patch of GAME's stack.
enum class Completion { Nothing, Archive, File, Folder, ArchiveEntry, Command, Values, Target, Patch };

// The name the help, the manual page and the completions give an argument or a value.
struct ArgumentName {
    std::string_view name;
    Completion completion;
    std::vector<std::string> values = {}; // for Values and Target
};

// Every such name: ARCHIVE, OLD, NEW, INDEX, FILE, OUT, DIR, LIST, SOUND, ARCHIVE:INDEX, HZ, N,
// BITS, LU, MS, TARGET, MIB, DBTP, RATIO, INDEX:FLAG, COMMAND.
const std::vector<ArgumentName>& argumentNames();

// The name of that name, with what completes it; a name that is not among them is a mistake of
// the program, which stops it.
const ArgumentName& argumentNamed(std::string_view name);
Completion completionOf(std::string_view name);

// The lines its help ends with, each a command line as a person would type it, with what it does.
void addExamples(CLI::App& command, const std::vector<std::string>& lines);

// -q, --quiet: only failures and warnings are printed.
void addQuietOption(CLI::App& command);
// --json: one JSON document for scripts instead of lines of text.
CLI::Option* addJsonOption(CLI::App& command, bool& json);
// An option that takes one value, handed to `take` as text when given; given twice or without its
// value is a usage error (see Rules). `valueName` is one of argumentNames().
CLI::Option* addTextOption(CLI::App& command, const std::string& names, std::function<void(const std::string&)> take,
                           std::string_view valueName, const std::string& description);
// The same, kept in `value`.
CLI::Option* addValueOption(CLI::App& command, const std::string& names, std::string& value, std::string_view valueName,
                            const std::string& description);

// Refuses an output that is one of the command's inputs by any name (a link to it, a second hard
// link): the command would replace what it reads, outside the save in place and its lock.
// `option` names the output as the command line gives it ("-o OUT").
void refuseOutputOverInput(const std::string& output, const std::vector<std::string>& inputs, const std::string& option);

// The entry --like names, "ARCHIVE:INDEX", loaded into `archive`; `label` names it in messages
// ("entry 017 of sounds.drs").
struct LikeEntry {
    int index;
    const TWAVStream* sound;
    std::string label;
};
LikeEntry loadLikeEntry(const std::string& like, LoadedArchive& archive);

// Shows a command's result: as its lines of text, or as its JSON document for scripts. Each
// result has its two printers, printText(result) and toJson(result), found beside its type.
template <class Result>
void show(const Result& result, bool json)
{
    if (json)
        printJson(toJson(result));
    else
        printText(result);
}
