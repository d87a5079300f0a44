/*
 * Turns a stack into the data its page shows. Patches come first with the entries they hold, then
 * planStack is run on the same patches and choices to find the conflicts, whose sounds are read
 * and measured.
 */
#include "mods/StackReport.h"

#include "mods/Conflicts.h"

StackPage stackPage(const ModStack& stack)
{
    StackPage page {stack.game(), stack.state().base.sha256, {}, {}};
    for (const KeptPatch& patch : stack.patches()) {
        StackPagePatch shown {patch.name(), patch.manifest().description, {}};
        for (const PatchSound& sound : patch.sounds())
            shown.entries.push_back(sound.index);
        page.patches.push_back(std::move(shown));
    }
    for (const Conflict& conflict : planStack(stack.patches(), stack.state().choices).conflicts) {
        StackPageConflict shown {conflict.index, conflict.chosen, {}};
        for (std::size_t patch : conflict.patches) {
            // The plan names patches by position in the list it was given.
            const KeptPatch& kept = stack.patches()[patch];
            shown.sides.push_back(
                measuredSide(kept.name(), conflict.index, readSound(*kept.find(conflict.index)), patch == conflict.winner));
        }
        page.conflicts.push_back(std::move(shown));
    }
    return page;
}
