#pragma once

// How zumel-cli's help reads.

namespace CLI {
class App;
}

// Help that names every argument as the manual page does (ARCHIVE, DIR, FILE, LIST, ...) and keeps
// CLI11's notes (REQUIRED, Needs, Excludes) out of the descriptions, which say it in words.
void useOurHelp(CLI::App& app);
