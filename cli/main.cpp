// zumel-cli: the batch companion of the editor. It lists, extracts, replaces, imports and checks
// the sounds of DRS archives through the same archive core as the editor, with its checks, its
// lock and its atomic save.

#include "cli/Commands.h"

#include <CLI/CLI.hpp>

#include <cstdio>

namespace {

constexpr int UsageStatus = 2;
constexpr int FailureStatus = 1;

} // namespace

int main(int argc, char** argv)
{
    CLI::App app {"List, extract, replace, import and check the 144 sounds of a DRS archive."};
    app.name("zumel-cli");
    app.require_subcommand(1);
    app.set_version_flag("--version", "zumel-cli 1.0");

    ListOptions list;
    CLI::App* listCommand = app.add_subcommand("list", "One row per entry: directory record and WAV format");
    listCommand->add_option("ARCHIVE", list.archive, "the DRS archive")->required();
    listCommand->add_flag("--json", list.json, "one JSON document for scripts");

    ExtractOptions extract;
    CLI::App* extractCommand = app.add_subcommand("extract", "Write each entry's bytes, unchanged, to DIR/NNN.wav");
    extractCommand->add_option("ARCHIVE", extract.archive, "the DRS archive")->required();
    extractCommand->add_option("DIR", extract.folder, "the folder to write into; made when missing")->required();
    extractCommand->add_option("--only", extract.only, "the entries to extract, such as 3,17,40-45");
    extractCommand->add_flag("--force", extract.force, "overwrite files that exist");

    ReplaceOptions replace;
    CLI::App* replaceCommand = app.add_subcommand("replace", "Put a WAV file in place of one entry, rebuild and save");
    replaceCommand->add_option("ARCHIVE", replace.archive, "the DRS archive")->required();
    replaceCommand->add_option("INDEX", replace.index, "the entry, 0 to 143")->required()->check(CLI::Range(0, 143));
    replaceCommand->add_option("WAVFILE", replace.file, "the replacement")->required();

    ReplaceOptions import;
    CLI::App* importCommand = app.add_subcommand("import", "Put every DIR/NNN.wav in place of its entry, rebuild and save");
    importCommand->add_option("ARCHIVE", import.archive, "the DRS archive")->required();
    importCommand->add_option("DIR", import.folder, "the folder of NNN.wav files")->required();

    for (auto [command, options] : {std::pair {replaceCommand, &replace}, std::pair {importCommand, &import}}) {
        command->add_option("-o,--output", options->output, "save to this file instead of in place");
        command->add_flag("--strict", options->strict, "refuse files whose format differs from their entry's");
    }

    std::string checked;
    CLI::App* checkCommand = app.add_subcommand("check", "Check the directory and every entry; status 1 on problems");
    checkCommand->add_option("ARCHIVE", checked, "the DRS archive")->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        int status = app.exit(error);
        return status == 0 ? 0 : UsageStatus;
    }

    try {
        if (*listCommand)
            return listArchive(list);
        if (*extractCommand)
            return extractArchive(extract);
        if (*replaceCommand)
            return replaceEntry(replace);
        if (*importCommand)
            return importFolder(import);
        return checkArchive(checked);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "zumel-cli: %s\n", error.what());
        return UsageStatus;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zumel-cli: %s\n", error.what());
        return FailureStatus;
    }
}
