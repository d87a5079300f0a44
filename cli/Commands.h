#pragma once

// The commands of zumel-cli. Each add...Command registers its subcommand with the options it
// owns and returns what runs it once the command line is parsed. A command that ran to its end
// says how it came out; one that cannot do its job raises Exception (status 1) or Trouble
// (status 2); the main block reports either on one line. The statuses are the manual page's
// EXIT STATUS table.

#include "archive/DRS.h"
#include "platform/Exception.h"

#include <functional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

// How a command that ran to its end came out.
enum class Outcome {
    Done,  // status 0: done; for diff, alike; for check, no problems
    Found, // status 1: diff found differences, check found problems
};

constexpr int FailedStatus = 1;  // a command that failed; nothing written
constexpr int TroubleStatus = 2; // see Trouble

int exitStatus(Outcome outcome);

// A failure that ends zumel-cli with status 2 rather than 1: for diff and check, an archive
// that cannot be read or a patch that cannot be written, so that 1 keeps meaning "found".
class Trouble : public Exception {
public:
    using Exception::Exception;
};

// A command line that asks for something impossible: also status 2.
class UsageError : public Trouble {
public:
    using Trouble::Trouble;
};

// A subcommand and what runs it.
struct Command {
    CLI::App* app;
    std::function<Outcome()> run;
};

// Sets up zumel-cli's command line: its name, help, version and every command, in the order the
// help lists them. Words it does not know are left for the caller to name.
std::vector<Command> setUpCommandLine(CLI::App& app);
// -q, --quiet: only failures and warnings are printed.
void addQuietOption(CLI::App& command);

Command addListCommand(CLI::App& app);
Command addExtractCommand(CLI::App& app);
Command addReplaceCommand(CLI::App& app);
Command addImportCommand(CLI::App& app);
Command addCheckCommand(CLI::App& app);
Command addConvertCommand(CLI::App& app);
Command addDiffCommand(CLI::App& app);
Command addPlayCommand(CLI::App& app);
Command addReportCommand(CLI::App& app);

// Refuses a file or folder to be written that is already there, unless `force` lets it be
// replaced: "OUT: already exists (--force replaces it)".
void refuseExistingOutput(const std::string& path, bool force);

// Loads an archive for reading only (no lock, works beside an editor), for editing (locked), or
// on trial for a dry run, mapped rather than read whole. A folder is named as one.
void loadArchive(TDRSObject& archive, const std::string& path, FileAccess access);

// The same for an archive that diff or check only read: one they cannot read is Trouble.
void loadArchiveToCompare(TDRSObject& archive, const std::string& path);
