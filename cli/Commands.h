#pragma once

// The commands of zumel-cli. Each add...Command registers its subcommand with the options it
// owns and the callback that runs it. A command that cannot do its job raises Exception
// (status 1) or, for a command line that asks for something impossible, UsageError (status 2);
// the main block reports either on one line.

#include "archive/DRS.h"
#include "platform/Exception.h"

#include <string>

namespace CLI {
class App;
}

class UsageError : public Exception {
public:
    using Exception::Exception;
};

void addListCommand(CLI::App& app);
void addExtractCommand(CLI::App& app);
void addReplaceCommands(CLI::App& app);
void addCheckCommand(CLI::App& app);
void addConvertCommand(CLI::App& app);
void addDiffCommand(CLI::App& app);
void addPlayCommand(CLI::App& app);

// The status of a command that ran to its end: 0, or 1 when it found what it looks for (check's
// problems). Set by the command's callback, read by the main block.
void setCommandStatus(int status);
int commandStatus();

// Loads an archive for reading only (no lock, works beside an editor) or for editing (locked),
// mapped rather than read whole. A folder is named as one.
void loadArchive(TDRSObject& archive, const std::string& path, FileAccess access);
