// zumel-cli: the batch companion of the editor. It lists, extracts, replaces, imports, checks,
// converts, compares, plays and reports on the sounds of DRS archives through the same archive
// core as the editor, with its checks, its lock and its atomic save.

#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "platform/Files.h"

int main(int argc, char** argv)
{
    // A command line has nobody to ask: the archive's question is answered No (the commands save
    // explicitly), and its messages are left to the commands, which report what they did.
    const SilentPrompter nobodyToAsk;
    // The archives are mapped: one cut short meanwhile ends the command with a message.
    endWhenAMappedFileShrinks("zumel-cli: ");
    CommandLine line;
    return line.run(argc, argv);
}
