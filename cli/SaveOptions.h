#pragma once

// The options of every command that edits an archive and saves it.

#include "edit/Saving.h"

#include <string>

namespace CLI {
class App;
} // namespace CLI

// -o OUT, --dry-run, --backup and --json; `whatItDoes` says what a dry run says it would do.
void addSaveOptions(CLI::App& command, SaveOptions& options, const std::string& whatItDoes);
