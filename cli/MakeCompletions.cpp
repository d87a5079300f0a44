// Writes zumel-cli's shell completions for bash, zsh and fish into a folder, made from the command
// line's own definition, so that they offer exactly its commands and options. An argument or an
// option's value completes as a file when it names one (ARCHIVE, FILE, OUT, OLD, NEW, SOUND), as a
// folder for DIR, and as nothing for numbers and lists.
//   make_completions FOLDER

#include "cli/Commands.h"
#include "cli/Help.h"
#include "platform/Words.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

enum class Kind { None, File, Folder };

Kind kindOf(const std::string& name)
{
    if (name == "DIR")
        return Kind::Folder;
    for (const char* file : {"ARCHIVE", "FILE", "OUT", "OLD", "NEW", "SOUND"})
        if (name == file)
            return Kind::File;
    return Kind::None;
}

const char* kindWord(Kind kind) { return kind == Kind::File ? "file" : kind == Kind::Folder ? "dir" : "none"; }

struct OptionShape {
    std::vector<std::string> names; // "-o", "--output"
    bool takesValue;
    std::string valueName;
    Kind value;
    std::string description;
};

struct CommandShape {
    std::string name;
    std::string description;
    std::vector<OptionShape> options;
    std::vector<std::pair<std::string, Kind>> arguments;
    bool moreArguments; // the last argument may be given again (as INDEX)
};

std::vector<CommandShape> shapesOf(const std::vector<Command>& commands)
{
    std::vector<CommandShape> shapes;
    for (const Command& command : commands) {
        CommandShape shape {command.app->get_name(), command.app->get_description(), {}, {}, false};
        for (const CLI::Option* option : command.app->get_options()) {
            if (option->get_positional()) {
                shape.arguments.push_back({option->get_name(), kindOf(option->get_name())});
                shape.moreArguments = option->get_expected_max() > 1;
                continue;
            }
            OptionShape described {{}, option->get_expected_max() != 0, option->get_type_name(),
                                   kindOf(option->get_type_name()), option->get_description()};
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

// Text inside single quotes of the shell: a quote closes, is escaped and opens again.
std::string quoted(const std::string& text, const std::string& escapedQuote)
{
    std::string out;
    for (char c : text)
        out += c == '\'' ? escapedQuote : std::string(1, c);
    return out;
}

void writeBash(std::ostream& out, const std::vector<CommandShape>& shapes)
{
    std::vector<std::string> names;
    for (const CommandShape& shape : shapes)
        names.push_back(shape.name);
    out << "# bash completion for zumel-cli: its commands, their options and file arguments.\n"
           "# Made from zumel-cli's own command line by make_completions.\n\n"
           "_zumel_cli_offer()\n{\n"
           "    case $1 in\n"
           "    file) COMPREPLY=($(compgen -f -- \"$2\")) ;;\n"
           "    dir) COMPREPLY=($(compgen -d -- \"$2\")) ;;\n"
           "    *) COMPREPLY=() ;;\n"
           "    esac\n}\n\n"
           "_zumel_cli()\n{\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
           "    if ((COMP_CWORD == 1)); then\n"
           "        COMPREPLY=($(compgen -W \""
        << joined(names) << " --help --version\" -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    # options: every option; valued: each option that takes a value, with what the value is;\n"
           "    # arguments: what each argument is, in order; more: what further arguments are.\n"
           "    local options valued arguments more=none\n"
           "    case ${COMP_WORDS[1]} in\n";
    for (const CommandShape& shape : shapes) {
        std::vector<std::string> options, valued, arguments;
        for (const OptionShape& option : shape.options)
            for (const std::string& name : option.names) {
                options.push_back(name);
                if (option.takesValue)
                    valued.push_back(name + "=" + kindWord(option.value));
            }
        for (const auto& [name, kind] : shape.arguments)
            arguments.push_back(kindWord(kind));
        out << "    " << shape.name << ")\n"
            << "        options=\"" << joined(options) << "\"\n"
            << "        valued=\"" << joined(valued) << "\"\n"
            << "        arguments=\"" << joined(arguments) << "\"\n";
        if (!shape.moreArguments)
            out << "        more=end\n";
        out << "        ;;\n";
    }
    out << "    *) return ;;\n"
           "    esac\n"
           "    local pair\n"
           "    for pair in $valued; do\n"
           "        if [[ $prev == \"${pair%%=*}\" ]]; then\n"
           "            _zumel_cli_offer \"${pair#*=}\" \"$cur\"\n"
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
    for (char& c : text)
        if (c == '[')
            c = '(';
        else if (c == ']')
            c = ')';
        else if (c == ':')
            c = ',';
    return quoted(text, "'\\''");
}

std::string zshAction(Kind kind)
{
    return kind == Kind::File ? "_files" : kind == Kind::Folder ? "_files -/" : " ";
}

void writeZsh(std::ostream& out, const std::vector<CommandShape>& shapes)
{
    out << "#compdef zumel-cli\n"
           "# zsh completion for zumel-cli: its commands, their options and file arguments.\n"
           "# Made from zumel-cli's own command line by make_completions.\n\n"
           "_zumel-cli() {\n"
           "    local -a commands\n"
           "    commands=(\n";
    for (const CommandShape& shape : shapes)
        out << "        '" << shape.name << ":" << quoted(shape.description, "'\\''") << "'\n";
    out << "    )\n"
           "    if ((CURRENT == 2)); then\n"
           "        _describe -t commands 'zumel-cli command' commands\n"
           "        return\n"
           "    fi\n"
           "    local command=$words[2]\n"
           "    shift words\n"
           "    ((CURRENT--))\n"
           "    case $command in\n";
    for (const CommandShape& shape : shapes) {
        out << "    " << shape.name << ")\n        _arguments -S";
        for (const OptionShape& option : shape.options) {
            const std::string names = option.names.size() == 1 ? option.names.front()
                                                                : "{" + joined(option.names, ",") + "}";
            out << " \\\n            ";
            if (option.names.size() > 1)
                out << "'(" << joined(option.names) << ")'";
            out << names << "'[" << zshDescription(option.description) << "]";
            if (option.takesValue)
                out << ":" << option.valueName << ":" << zshAction(option.value);
            out << "'";
        }
        for (std::size_t i = 0; i < shape.arguments.size(); ++i) {
            const auto& [name, kind] = shape.arguments[i];
            const bool last = i + 1 == shape.arguments.size();
            out << " \\\n            '" << (last && shape.moreArguments ? "*" : "") << ":" << name << ":"
                << zshAction(last && shape.moreArguments && i > 0 ? Kind::None : kind) << "'";
        }
        out << "\n        ;;\n";
    }
    out << "    esac\n"
           "}\n\n"
           "_zumel-cli \"$@\"\n";
}

void writeFish(std::ostream& out, const std::vector<CommandShape>& shapes)
{
    out << "# fish completion for zumel-cli: its commands, their options and file arguments.\n"
           "# Made from zumel-cli's own command line by make_completions.\n\n"
           "complete -c zumel-cli -f\n"
           "complete -c zumel-cli -n __fish_use_subcommand -s h -l help -d 'Print this help message and exit'\n"
           "complete -c zumel-cli -n __fish_use_subcommand -l version -d 'Display program version information and exit'\n";
    for (const CommandShape& shape : shapes)
        out << "complete -c zumel-cli -n __fish_use_subcommand -a " << shape.name << " -d '"
            << quoted(shape.description, "\\'") << "'\n";
    for (const CommandShape& shape : shapes) {
        const std::string when = "-n '__fish_seen_subcommand_from " + shape.name + "'";
        for (const OptionShape& option : shape.options) {
            out << "complete -c zumel-cli " << when;
            for (const std::string& name : option.names)
                out << (name.starts_with("--") ? " -l " + name.substr(2) : " -s " + name.substr(1));
            if (option.takesValue)
                out << (option.value == Kind::File     ? " -r -F"
                        : option.value == Kind::Folder ? " -r -a '(__fish_complete_directories)'"
                                                       : " -x");
            out << " -d '" << quoted(option.description, "\\'") << "'\n";
        }
        bool files = false;
        for (const auto& [name, kind] : shape.arguments)
            files = files || kind != Kind::None;
        if (files)
            out << "complete -c zumel-cli " << when << " -F\n";
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_completions FOLDER\n");
        return 2;
    }
    CLI::App app;
    const std::vector<CommandShape> shapes = shapesOf(setUpCommandLine(app));
    const std::string folder = argv[1];
    std::ofstream bash(folder + "/zumel-cli"), zsh(folder + "/_zumel-cli"), fish(folder + "/zumel-cli.fish");
    writeBash(bash, shapes);
    writeZsh(zsh, shapes);
    writeFish(fish, shapes);
    return bash && zsh && fish ? 0 : 1;
}
