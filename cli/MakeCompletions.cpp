// Writes zumel-cli's shell completions for bash, zsh and fish into a folder, made from the command
// line's own definition, so that they offer exactly its commands and options. What completes an
// argument or an option's value goes by its name (argumentNames): an archive as a *.drs file or a
// folder, ARCHIVE:INDEX as an archive and then an entry number, a file, a folder, a command, or
// nothing for numbers and lists.
//   make_completions FOLDER

#include "cli/CommandLine.h"
#include "cli/CommandOptions.h"
#include "platform/Words.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

// The word the bash completion's helper takes for what completes an argument or a value: its
// kind, or for a few words of its own the argument's name in lower case ("index", "bits").
std::string kindWord(const ArgumentName& argument)
{
    // The words returned here must match the case labels in the script that writeBashOffer writes.
    // "none" has no label of its own and ends in the catch-all, which offers nothing.
    switch (argument.completion) {
    case Completion::Archive:
        return "archive";
    case Completion::File:
        return "file";
    case Completion::Folder:
        return "dir";
    case Completion::ArchiveEntry:
        return "entry";
    case Completion::Command:
        return "command";
    case Completion::Target:
        return "target";
    case Completion::Patch:
        return "patch";
    // A list of values is labelled by its own name, so that each list gets its own case. Such a
    // name in lower case must not equal one of the fixed words above: bash takes the first label
    // that matches, and the list would never be offered.
    case Completion::Values: {
        std::string word(argument.name);
        for (char& c : word)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return word;
    }
    case Completion::Nothing:
        break;
    }
    return "none";
}

// What completes nothing: a flag's value, which it has not.
const ArgumentName NoValue {"", Completion::Nothing};

// An option as the three writers need it. `value` points at the entry argumentNamed refers to, or
// at NoValue for a flag, so it is never null but is not owned either.
struct OptionShape {
    std::vector<std::string> names; // "-o", "--output"
    bool takesValue;
    const ArgumentName* value;
    std::string description;
};

// A subcommand reduced to what the scripts need. The argument pointers are borrowed in the same
// way as those of the options, and `arguments` keeps the order in which the positionals were read,
// which the scripts use to tell them apart.
struct CommandShape {
    std::string name;
    std::string description;
    std::vector<OptionShape> options;
    std::vector<const ArgumentName*> arguments;
    // What further arguments are: play's entries after its archive; nothing for the others.
    const ArgumentName* more = &NoValue;
};

// Reads the CLI11 definition once, so that all three scripts are written from the same data.
// Options and positionals come in one list and are told apart here.
std::vector<CommandShape> shapesOf(const CLI::App& line)
{
    std::vector<CommandShape> shapes;
    // The empty filter makes CLI11 return every subcommand defined; the overload without an
    // argument returns only those met in a parse.
    for (const CLI::App* command : line.get_subcommands({})) {
        CommandShape shape {command->get_name(), command->get_description(), {}, {}};
        for (const CLI::Option* option : command->get_options()) {
            if (option->get_positional()) {
                shape.arguments.push_back(&argumentNamed(option->get_name()));
                // A positional that takes several values is listed once among the arguments, and
                // `more` then covers the words after it. With ARCHIVE and a repeated INDEX, the
                // arguments are those two and the third word onwards falls to `more`.
                if (option->get_expected_max() > 1)
                    shape.more = &argumentNamed("INDEX");
                continue;
            }
            // CLI11 gives a flag an expected maximum of zero, so anything else takes a value. The
            // option's type name then selects the completion, as the positional's name does above.
            const bool takesValue = option->get_expected_max() != 0;
            OptionShape described {{}, takesValue, takesValue ? &argumentNamed(option->get_type_name()) : &NoValue,
                                   option->get_description()};
            // CLI11 keeps names without their dashes, so these are put back. Short names come
            // before long ones.
            for (const std::string& name : option->get_snames())
                described.names.push_back("-" + name);
            for (const std::string& name : option->get_lnames())
                described.names.push_back("--" + name);
            shape.options.push_back(described);
        }
        shapes.push_back(shape);
    }
    return shapes;
}

std::vector<std::string> commandNames(const std::vector<CommandShape>& shapes)
{
    std::vector<std::string> names;
    for (const CommandShape& shape : shapes)
        names.push_back(shape.name);
    return names;
}

// Text inside single quotes of the shell: a quote closes, is escaped and opens again.
std::string quoted(const std::string& text, const std::string& escapedQuote)
{
    // The caller writes the enclosing quotes and chooses the escape, as the shells differ:
    // "game's" becomes game'\''s for zsh, and game\'s for fish, where a backslash works inside
    // single quotes.
    std::string out;
    for (char c : text)
        out += c == '\'' ? escapedQuote : std::string(1, c);
    return out;
}

// Writes the bash helper that fills COMPREPLY from a kind word ($1) and the text typed so far
// ($2). The -X pattern begins with "!", so compgen drops the names that do not match it; folders
// would be dropped too, which is why a separate compgen -d adds them.
void writeBashOffer(std::ostream& out, const std::vector<CommandShape>& shapes)
{
    out << "# What completes an argument or a value of each kind. An archive is a *.drs file in any case\n"
           "# (games ship them as *.DRS) or a folder.\n"
           "_zumel_cli_offer()\n{\n"
           "    case $1 in\n"
           "    archive | entry) COMPREPLY=($(compgen -d -- \"$2\") $(compgen -f -X '!*.[dD][rR][sS]' -- \"$2\")) ;;\n"
           "    file) COMPREPLY=($(compgen -f -- \"$2\")) ;;\n"
           "    dir) COMPREPLY=($(compgen -d -- \"$2\")) ;;\n"
           "    command) COMPREPLY=($(compgen -W \""
        << joined(commandNames(shapes)) << "\" -- \"$2\")) ;;\n"
           "    # mods add takes patch folders and zip files; its other actions the names in GAME's stack.\n"
           "    patch)\n"
           "        if [[ ${COMP_WORDS[2]} == add ]]; then\n"
           "            COMPREPLY=($(compgen -d -- \"$2\") $(compgen -f -X '!*.[zZ][iI][pP]' -- \"$2\"))\n"
           "        else\n"
           "            COMPREPLY=($(compgen -W \"$(zumel-cli mods list \"${COMP_WORDS[3]}\" --names 2>/dev/null)\" -- \"$2\"))\n"
           "        fi ;;\n";
    // These cases come from the argument table, so a new list of values needs no change here. A
    // target offers its fixed words together with folders and archives, since any of them may
    // start one.
    for (const ArgumentName& argument : argumentNames())
        if (argument.completion == Completion::Values)
            out << "    " << kindWord(argument) << ") COMPREPLY=($(compgen -W \"" << joined(argument.values)
                << "\" -- \"$2\")) ;;\n";
        else if (argument.completion == Completion::Target)
            out << "    " << kindWord(argument) << ") COMPREPLY=($(compgen -W \"" << joined(argument.values)
                << "\" -- \"$2\") $(compgen -d -- \"$2\") $(compgen -f -X '!*.[dD][rR][sS]' -- \"$2\")) ;;\n";
    // The catch-all has to stay last, as bash runs the first case that matches. _zumel_cli_entry
    // reads `cur` from its caller, _zumel_cli, through bash's dynamic scoping. When the current
    // word is the colon itself, -P puts a colon before each number, as the candidate replaces that
    // word; after "01" the candidates are 010 to 019. The range 000 to 143 is also written out in
    // the zsh and fish scripts, so the three must change together.
    out << "    *) COMPREPLY=() ;;\n"
           "    esac\n}\n\n"
           "# An entry number after the colon of ARCHIVE:INDEX, which bash reads as words of their own:\n"
           "# ARCHIVE, ':' and the number typed so far.\n"
           "_zumel_cli_entry()\n{\n"
           "    local numbers=$(seq -f %03g 0 143)\n"
           "    if [[ $cur == : ]]; then\n"
           "        COMPREPLY=($(compgen -P : -W \"$numbers\"))\n"
           "    else\n"
           "        COMPREPLY=($(compgen -W \"$numbers\" -- \"$cur\"))\n"
           "    fi\n}\n\n";
}

// Writes the case that sets the four variables _zumel_cli works from. The script splits them at
// blanks, so no single name or kind word may contain a space.
void writeBashCase(std::ostream& out, const CommandShape& shape)
{
    std::vector<std::string> options, valued, arguments;
    for (const OptionShape& option : shape.options)
        for (const std::string& name : option.names) {
            // Each spelling gets its own pair, such as "-o=file" and "--output=file". The script
            // cuts a pair at its first "=", to compare the left side with a typed word and pass
            // the right side to the helper.
            options.push_back(name);
            if (option.takesValue)
                valued.push_back(name + "=" + kindWord(*option.value));
        }
    for (const ArgumentName* argument : shape.arguments)
        arguments.push_back(kindWord(*argument));
    out << "    " << shape.name << ")\n"
        << "        options=\"" << joined(options) << "\"\n"
        << "        valued=\"" << joined(valued) << "\"\n"
        << "        arguments=\"" << joined(arguments) << "\"\n"
        << "        more=" << kindWord(*shape.more) << "\n"
        << "        ;;\n";
}

void writeBash(std::ostream& out, const std::vector<CommandShape>& shapes)
{
    out << "# bash completion for zumel-cli: its commands, their options and file arguments.\n"
           "# Made from zumel-cli's own command line by make_completions.\n\n";
    writeBashOffer(out, shapes);
    // The word at index 0 is the program and at index 1 the command, so at index 1 the command
    // names and the global options are offered. Later positions first look up the command's
    // variables in the cases written below.
    out << "_zumel_cli()\n{\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
           "    if ((COMP_CWORD == 1)); then\n"
           "        COMPREPLY=($(compgen -W \""
        << joined(commandNames(shapes))
        << " -h --help -V --version\" -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    # options: every option; valued: each option that takes a value, with what the value is;\n"
           "    # arguments: what each argument is, in order; more: what further arguments are.\n"
           "    local options valued arguments more\n"
           "    case ${COMP_WORDS[1]} in\n";
    for (const CommandShape& shape : shapes)
        writeBashCase(out, shape);
    // The previous word is tested before the current one, so that a value starting with a dash,
    // such as -16, is not completed as an option. Bash splits "x.drs:01" into three words, which
    // puts the option two words back when the current word is the colon and three back when it is
    // the number. For an argument, `given` counts the words before it: with -o taking a value, "-o
    // out a.drs" leaves it at 1, because the extra i++ skips "out", and kinds[1] is offered.
    out << "    *) return ;;\n"
           "    esac\n"
           "    local pair\n"
           "    for pair in $valued; do\n"
           "        if [[ $prev == \"${pair%%=*}\" ]]; then\n"
           "            _zumel_cli_offer \"${pair#*=}\" \"$cur\"\n"
           "            return\n"
           "        fi\n"
           "        # ARCHIVE:INDEX after the archive: the entry number.\n"
           "        if [[ ${pair#*=} == entry || ${pair#*=} == target ]] &&\n"
           "            { [[ $cur == : && ${COMP_WORDS[COMP_CWORD - 2]} == \"${pair%%=*}\" ]] ||\n"
           "              [[ $prev == : && ${COMP_WORDS[COMP_CWORD - 3]} == \"${pair%%=*}\" ]]; }; then\n"
           "            _zumel_cli_entry\n"
           "            return\n"
           "        fi\n"
           "    done\n"
           "    if [[ $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    # Which argument this is: the words before it, less options and their values.\n"
           "    local i given=0\n"
           "    for ((i = 2; i < COMP_CWORD; i++)); do\n"
           "        if [[ ${COMP_WORDS[i]} == -* ]]; then\n"
           "            for pair in $valued; do\n"
           "                [[ ${COMP_WORDS[i]} == \"${pair%%=*}\" ]] && ((i++))\n"
           "            done\n"
           "        else\n"
           "            ((given++))\n"
           "        fi\n"
           "    done\n"
           "    local kinds=($arguments)\n"
           "    if ((given < ${#kinds[@]})); then\n"
           "        _zumel_cli_offer \"${kinds[given]}\" \"$cur\"\n"
           "    else\n"
           "        _zumel_cli_offer \"$more\" \"$cur\"\n"
           "    fi\n"
           "}\n\n"
           "complete -o filenames -F _zumel_cli zumel-cli\n";
}

// A description as zsh's _arguments takes it between brackets.
std::string zshDescription(std::string text)
{
    // In an _arguments spec brackets end the description and colons separate the fields, so both
    // are replaced by harmless look-alikes: "[x]: y" becomes "(x), y". Quotes are then escaped for
    // the single quotes writeZshCase opens.
    for (char& c : text)
        if (c == '[')
            c = '(';
        else if (c == ']')
            c = ')';
        else if (c == ':')
            c = ',';
    return quoted(text, "'\\''");
}

// Gives the last field of an _arguments spec. The _zumel_cli_ names must be functions that
// writeZsh defines.
std::string zshAction(const ArgumentName& argument)
{
    switch (argument.completion) {
    case Completion::Archive:
        return "_zumel_cli_archives";
    case Completion::File:
        return "_files";
    case Completion::Folder:
        return "_files -/";
    case Completion::ArchiveEntry:
        return "_zumel_cli_entries";
    case Completion::Command:
        return "_zumel_cli_commands";
    case Completion::Values:
        return "(" + joined(argument.values) + ")";
    case Completion::Target:
        return "_zumel_cli_targets";
    case Completion::Patch:
        return "_zumel_cli_patches";
    case Completion::Nothing:
        break;
    }
    // A single space tells _arguments that a value is expected but has no matches. The option
    // still consumes its next word.
    return " ";
}

void writeZshCase(std::ostream& out, const CommandShape& shape)
{
    // -S stops options from being offered after a "--" on the line.
    out << "    " << shape.name << ")\n        _arguments -S";
    for (const OptionShape& option : shape.options) {
        // Several spellings share one spec through brace expansion: '(-o
        // --output)'{-o,--output}'[text]:NAME:action'. The braces must stay outside the quotes to
        // be expanded. The list in parentheses keeps the other spelling from being offered once
        // one is typed.
        const std::string names = option.names.size() == 1 ? option.names.front() : "{" + joined(option.names, ",") + "}";
        out << " \\\n            ";
        if (option.names.size() > 1)
            out << "'(" << joined(option.names) << ")'";
        out << names << "'[" << zshDescription(option.description) << "]";
        if (option.takesValue)
            out << ":" << zshDescription(std::string(option.value->name)) << ":" << zshAction(*option.value);
        out << "'";
    }
    // A spec that starts with a colon describes the next positional, so these must be written in
    // argument order.
    for (const ArgumentName* argument : shape.arguments)
        out << " \\\n            ':" << argument->name << ":" << zshAction(*argument) << "'";
    // The "*:" form covers all the remaining positionals.
    if (shape.more->completion != Completion::Nothing)
        out << " \\\n            '*:" << shape.more->name << ":" << zshAction(*shape.more) << "'";
    out << "\n        ;;\n";
}

void writeZsh(std::ostream& out, const std::vector<CommandShape>& shapes)
{
    // "#compdef" has to be on the first line for zsh to tie the file to the command. In
    // _zumel_cli_entries, compset moves everything up to the colon out of the word being matched,
    // so plain numbers can be added; before the colon, -qS appends one after a chosen file.
    out << "#compdef zumel-cli\n"
           "# zsh completion for zumel-cli: its commands, their options and file arguments.\n"
           "# Made from zumel-cli's own command line by make_completions.\n\n"
           "_zumel_cli_archives() { _files -g '*.(#i)drs' }\n"
           "_zumel_cli_entries() {\n"
           "    if compset -P '*:'; then\n"
           "        compadd -- {000..143}\n"
           "    else\n"
           "        _files -g '*.(#i)drs' -qS :\n"
           "    fi\n"
           "}\n"
           "_zumel_cli_commands() { compadd -- "
        << joined(commandNames(shapes)) << " }\n"
           "_zumel_cli_patches() {\n"
           "    if [[ $words[2] == add ]]; then\n"
           "        _files -g '*.(#i)zip'\n"
           "    else\n"
           "        compadd -- ${(f)\"$(zumel-cli mods list $words[3] --names 2>/dev/null)\"}\n"
           "    fi\n"
           "}\n";
    // The helper for targets is written from the table because it needs that argument's words;
    // _alternative offers them next to the entries.
    for (const ArgumentName& argument : argumentNames())
        if (argument.completion == Completion::Target)
            out << "_zumel_cli_targets() { _alternative 'words:target:(" << joined(argument.values)
                << ")' 'entries:archive:_zumel_cli_entries' }\n";
    out << "\n"
           "_zumel-cli() {\n"
           "    local -a commands\n"
           "    commands=(\n";
    // _describe splits each item at the colon between name and description.
    for (const CommandShape& shape : shapes)
        out << "        '" << shape.name << ":" << quoted(shape.description, "'\\''") << "'\n";
    // zsh counts words from 1, so the command is word 2. After the shift and the matching
    // decrement of CURRENT it is word 1, which is where _arguments expects a command.
    // _zumel_cli_patches relies on this too: it finds the action in word 2 and the game in word 3.
    out << "    )\n"
           "    if ((CURRENT == 2)); then\n"
           "        _describe -t commands 'zumel-cli command' commands\n"
           "        return\n"
           "    fi\n"
           "    local command=$words[2]\n"
           "    shift words\n"
           "    ((CURRENT--))\n"
           "    case $command in\n";
    for (const CommandShape& shape : shapes)
        writeZshCase(out, shape);
    // zsh autoloads the whole file as the function's body, so the first completion must also call
    // the function it has just defined.
    out << "    esac\n"
           "}\n\n"
           "_zumel-cli \"$@\"\n";
}

// Gives the flags appended to a fish "complete" line, each with its leading space. -x requires a
// value and rules out files. -F brings files back, which is needed because writeFish turns them
// off for the whole command. The parenthesised calls sit in single quotes, so fish runs them at
// completion time and not when the script is loaded.
std::string fishValue(const ArgumentName& argument)
{
    switch (argument.completion) {
    case Completion::Archive:
        return " -x -a '(__zumel_cli_archives)'";
    case Completion::File:
        return " -r -F";
    case Completion::Folder:
        return " -r -a '(__fish_complete_directories)'";
    case Completion::ArchiveEntry:
        return " -x -a '(__zumel_cli_entries)'";
    case Completion::Command:
        return " -x -a '(__zumel_cli_commands)'";
    case Completion::Values:
        return " -x -a '" + joined(argument.values) + "'";
    case Completion::Target:
        return " -x -a '" + joined(argument.values) + " (__zumel_cli_entries)'";
    case Completion::Patch:
        return " -x -a '(__zumel_cli_patches)'";
    case Completion::Nothing:
        break;
    }
    return " -x";
}

// Writes one "complete" line for each option, then one for each argument that has something to
// offer. Fish picks between them by the -n condition on each line.
void writeFishCommand(std::ostream& out, const CommandShape& shape)
{
    const std::string when = "-n '__fish_seen_subcommand_from " + shape.name + "'";
    for (const OptionShape& option : shape.options) {
        out << "complete -c zumel-cli " << when;
        // Fish takes names without dashes: "--output" becomes "-l output" and "-o" becomes "-s o".
        // The long form is tested by its two dashes, as both forms begin with one.
        for (const std::string& name : option.names)
            out << (name.starts_with("--") ? " -l " + name.substr(2) : " -s " + name.substr(1));
        if (option.takesValue)
            out << fishValue(*option.value);
        out << " -d '" << quoted(option.description, "\\'") << "'\n";
    }
    // Which argument is being typed: the words after the command less options and their values.
    std::vector<std::string> valued;
    for (const OptionShape& option : shape.options)
        if (option.takesValue)
            valued.insert(valued.end(), option.names.begin(), option.names.end());
    // Builds the condition for a place among the arguments, counted from 1. With -o and --output
    // taking values, the second argument gives "__zumel_cli_argument -eq 2 -o --output". The names
    // are passed along so that the function can skip the values that follow them.
    auto position = [&](std::size_t number, const char* test) {
        return "-n '__fish_seen_subcommand_from " + shape.name + "; and __zumel_cli_argument " + test + " " +
               std::to_string(number) + (valued.empty() ? "" : " " + joined(valued)) + "'";
    };
    for (std::size_t i = 0; i < shape.arguments.size(); ++i)
        if (shape.arguments[i]->completion != Completion::Nothing)
            out << "complete -c zumel-cli " << position(i + 1, "-eq") << fishValue(*shape.arguments[i]) << "\n";
    // With two listed arguments this covers the third and all later ones, through "-ge 3".
    if (shape.more->completion != Completion::Nothing)
        out << "complete -c zumel-cli " << position(shape.arguments.size() + 1, "-ge") << fishValue(*shape.more) << "\n";
}

// The fish functions the completions call: what completes an archive, an argument's place, a
// command, a patch and an entry.
void writeFishFunctions(std::ostream& out, const std::vector<CommandShape>& shapes)
{
    // __zumel_cli_argument starts `given` at 1 to count the word being typed, and skips the
    // program and the command by starting at the third word. After "-o out a.drs", where -o takes
    // a value, `skip` passes over "out" and `given` ends at 2. The patch function finds the action
    // in words[3] and the game in words[4], as fish counts from 1 and nothing has been shifted.
    // __zumel_cli_entries repeats the archive before each number because a fish candidate stands
    // for the whole token.
    out << "# An archive: a *.drs file in any case, or a folder to look into.\n"
           "function __zumel_cli_archives\n"
           "    set -l token (commandline -ct)\n"
           "    for path in $token*\n"
           "        if test -d $path\n"
           "            echo $path/\n"
           "        else if string match -qi -- '*.drs' $path\n"
           "            echo $path\n"
           "        end\n"
           "    end\n"
           "end\n"
           "# True when the word typed is the command's argument TEST NUMBER (-eq 2: the second; -ge 2: the\n"
           "# second or any after it); the options after NUMBER are those that take a value.\n"
           "function __zumel_cli_argument\n"
           "    set -l test $argv[1]\n"
           "    set -l number $argv[2]\n"
           "    set -l valued $argv[3..-1]\n"
           "    set -l given 1\n"
           "    set -l skip 0\n"
           "    for word in (commandline -opc)[3..-1]\n"
           "        if test $skip -eq 1\n"
           "            set skip 0\n"
           "        else if string match -q -- '-*' $word\n"
           "            contains -- $word $valued; and set skip 1\n"
           "        else\n"
           "            set given (math $given + 1)\n"
           "        end\n"
           "    end\n"
           "    test $given $test $number\n"
           "end\n"
           "function __zumel_cli_commands\n"
           "    printf '%s\\n' "
        << joined(commandNames(shapes))
        << "\nend\n"
           "# mods add takes patch folders and zip files; its other actions the names in GAME's stack.\n"
           "function __zumel_cli_patches\n"
           "    set -l words (commandline -opc)\n"
           "    if test \"$words[3]\" = add\n"
           "        __fish_complete_path (commandline -ct)\n"
           "    else\n"
           "        zumel-cli mods list $words[4] --names 2>/dev/null\n"
           "    end\n"
           "end\n"
           "# ARCHIVE:INDEX: an archive, then after the colon an entry number.\n"
           "function __zumel_cli_entries\n"
           "    set -l token (commandline -ct)\n"
           "    if string match -q -- '*:*' $token\n"
           "        set -l archive (string replace -r -- ':[^:]*$' '' $token)\n"
           "        for number in (seq -f %03g 0 143)\n"
           "            echo $archive:$number\n"
           "        end\n"
           "    else\n"
           "        __zumel_cli_archives\n"
           "    end\n"
           "end\n\n";
}

void writeFish(std::ostream& out, const std::vector<CommandShape>& shapes)
{
    out << "# fish completion for zumel-cli: its commands, their options and file arguments.\n"
           "# Made from zumel-cli's own command line by make_completions.\n\n";
    writeFishFunctions(out, shapes);
    // The first line turns off fish's default file completion, so that files appear only where a
    // later line asks for them. __fish_use_subcommand holds until a command is typed, which limits
    // the global options and the command names to that place.
    out << "complete -c zumel-cli -f\n"
           "complete -c zumel-cli -n __fish_use_subcommand -s h -l help -d 'print the help and end'\n"
           "complete -c zumel-cli -n __fish_use_subcommand -s V -l version -d 'print the version and end'\n";
    for (const CommandShape& shape : shapes)
        out << "complete -c zumel-cli -n __fish_use_subcommand -a " << shape.name << " -d '"
            << quoted(shape.description, "\\'") << "'\n";
    for (const CommandShape& shape : shapes)
        writeFishCommand(out, shape);
}

} // namespace

int main(int argc, char** argv)
{
    // A wrong number of arguments gives 2, apart from the 1 that a failed write gives below.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_completions FOLDER\n");
        return 2;
    }
    const CommandLine line;
    const std::vector<CommandShape> shapes = shapesOf(line.app());
    const std::string folder = argv[1];
    // The shells look for these file names: bash-completion loads a file named after the command,
    // zsh one with an underscore before it, and fish one ending in .fish. An ofstream creates no
    // folder, so the folder must exist already.
    std::ofstream bash(folder + "/zumel-cli"), zsh(folder + "/_zumel-cli"), fish(folder + "/zumel-cli.fish");
    writeBash(bash, shapes);
    writeZsh(zsh, shapes);
    writeFish(fish, shapes);
    // A stream that could not be opened stays in its failed state through all the writes, so this
    // one test reports it for each of the three.
    return bash && zsh && fish ? 0 : 1;
}
