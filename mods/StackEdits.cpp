/*
 * Works out what adding, removing, reordering or preferring patches makes of a stack, and checks
 * the game archive against the stack. Each edit copies the stack's state and patches, alters the
 * copies side by side so that place i in one is place i in the other, and hands both to
 * ModStack::change, which builds the archive. Until then the stack itself is untouched, so a
 * refusal thrown on the way leaves its state as it was. An edit to a stack that has patches first
 * calls requireBuilt.
 */
#include "mods/StackEdits.h"

#include "archive/EntryNumbers.h"
#include "convert/SoundMeasures.h"
#include "facts/Hashes.h"
#include "judge/Figures.h"
#include "platform/Words.h"

#include <algorithm>

namespace {

// Raises a Refusal of every problem: one is the message itself; more are summed up.
void refuseAll(std::vector<Notice> problems)
{
    if (problems.empty())
        return;
    // Made before the list is moved into the Refusal below, since a single problem's text is read
    // out of it.
    const std::string message = problems.size() == 1 ? problems.front().text
                                                     : counted(problems.size(), "problem", "problems") + ": nothing changed";
    throw Refusal(message, std::move(problems));
}

// The names of the stack's patches, bottom first: "voices, drums".
std::string namesOf(const StackState& state)
{
    std::vector<std::string> names;
    for (const StackedPatch& patch : state.patches)
        names.push_back(patch.name);
    return names.empty() ? "none" : joinedAsList(names, "and");
}

// Makes `name` the winner of the entry, replacing a choice already made for it. The list so holds
// at most one choice per entry, in order of index.
void choose(StackState& state, int index, const std::string& name)
{
    std::erase_if(state.choices, [&](const Choice& choice) { return choice.index == index; });
    state.choices.push_back({index, name});
    std::sort(state.choices.begin(), state.choices.end(), [](const Choice& a, const Choice& b) { return a.index < b.index; });
}

// A patch none of whose entries is the base's, before or after: made for another game or version.
std::optional<std::string> anotherGame(const ModStack& stack, const StackState& state, const KeptPatch& patch)
{
    for (const PatchEntry& entry : patch.manifest().entries) {
        // Held to the base and not to the game archive, whose entries may already carry the sounds
        // of other patches. One match is enough: the base holds either the sound the patch
        // replaces or the one it puts there.
        const std::string& base = state.base.entries[std::size_t(entry.index)];
        if (base == entry.oldSha256 || base == entry.newSha256)
            return std::nullopt;
    }
    const std::size_t count = patch.manifest().entries.size();
    return stack.game() + ": " + (count == 1 ? std::string("the one entry") : "none of the " + std::to_string(count) + " entries") +
           " of the patch " + patch.name() + " is the one it was made against (in the archive of " +
           shortSha256(patch.manifest().oldSha256) + "): another game or another version?";
}

// Each entry where `patch` puts another sound than the stack does: the patch that wins it now.
std::vector<std::pair<int, std::size_t>> conflictsWith(const std::vector<KeptPatch>& patches, const StackState& state,
                                                       const KeptPatch& patch)
{
    // Planned without `patch`, so a winner is always a patch below it, given as its place in
    // `patches`. An entry no patch has touched has no winner and cannot conflict.
    const StackPlan plan = planStack(patches, state.choices);
    std::vector<std::pair<int, std::size_t>> conflicts;
    for (const PatchSound& sound : patch.sounds()) {
        const std::optional<std::size_t> winner = plan.winners[std::size_t(sound.index)];
        // Two patches that put the same sound into an entry do not conflict, whichever of them
        // wins.
        if (winner && !sameSound(*patches[*winner].find(sound.index), sound))
            conflicts.emplace_back(sound.index, *winner);
    }
    return conflicts;
}

} // namespace

// Tells one side of a conflict by length and loudness, so that a user can choose between the two.
// The patch must hold a sound for `index`, since what find returns is used unchecked.
std::string sideText(const KeptPatch& patch, int index)
{
    const std::vector<std::uint8_t> bytes = readSound(*patch.find(index));
    const std::optional<SoundMeasures> measures = measureSound(bytes.data(), bytes.size(), 0, false);
    if (!measures)
        return patch.name() + ": not a sound that decodes, " + std::to_string(bytes.size()) + " bytes";
    return patch.name() + ": " + fixedText(measures->seconds, 2) + " s, " + lufsText(measures->loudness);
}

namespace {

// Adds one patch to `next` and `patches`, deciding its conflicts as asked, or naming them in
// `problems`.
void stackOn(const ModStack& stack, StackState& next, std::vector<KeptPatch>& patches, const KeptPatch& patch,
             Deciding deciding, bool force, const Listener& listener, Added& added, std::vector<Notice>& problems)
{
    const std::string folder = patch.folderName();
    // The folder name tells whether it is the same patch; the name alone may be shared by two.
    // Names have to be unique as well, because choices, removal and ordering go by them.
    if (std::any_of(next.patches.begin(), next.patches.end(), [&](const StackedPatch& p) { return p.folder == folder; }))
        problems.push_back({"in-stack", patch.name() + " is in the stack of " + stack.game() + " already", stack.game()});
    else if (next.find(patch.name()))
        problems.push_back({"name-taken", "the stack of " + stack.game() + " holds another patch named " + patch.name(), stack.game()});
    if (const std::optional<std::string> other = anotherGame(stack, next, patch)) {
        if (force)
            listener.warn({"another-game", *other, stack.game(), std::nullopt});
        else
            problems.push_back({"another-game", *other + " (--force adds it)", stack.game(), std::nullopt});
    }
    for (const auto& [index, winner] : conflictsWith(patches, next, patch)) {
        const std::string& held = patches[winner].name();
        if (deciding == Deciding::Nobody) {
            problems.push_back({"conflict",
                                entryLabel(index) + ": " + patch.name() + " and " + held + " put different sounds in it (" +
                                    sideText(patch, index) + "; " + sideText(patches[winner], index) + "): --over lets " +
                                    patch.name() + " win, --under keeps " + held,
                                stack.game(), index});
            // Goes on to the next conflict, so that one refusal names them all.
            continue;
        }
        // The new patch is the last: the order lets it win unless a choice says otherwise.
        const bool over = deciding == Deciding::NewPatch;
        // With no choice for the entry, winning by order needs nothing recorded. If entry 7 was
        // chosen for "voices" and "drums" is added over it, that choice would still beat the
        // order, so it is replaced by one for "drums". Where the patch held now is to win, a
        // choice is needed each time, as the new patch lies above it.
        if (!over || next.choiceFor(index))
            choose(next, index, over ? patch.name() : held);
        added.decided.push_back({index, over ? patch.name() : held, over ? held : patch.name()});
    }
    // Added even when problems were found, so that the next patch of the same command is judged
    // against this one too. addPatches drops these copies when it refuses.
    patches.push_back(patch);
    next.patches.push_back({patch.name(), folder});
    added.names.push_back(patch.name());
}

} // namespace

// Reads and judges every patch before it writes any, so a bad one among several adds none. Patches
// go on in the order of `paths`, the last on top, and can conflict with each other as well as with
// the stack.
Added addPatches(ModStack& stack, const std::vector<std::string>& paths, Deciding deciding, bool force,
                 const Listener& listener)
{
    if (stack.stacked())
        stack.requireBuilt();
    // A first patch takes the game archive as it is for its base, so there is no earlier build to
    // hold it to.
    StackState next = stack.stacked() ? stack.state() : stack.startingState();
    std::vector<KeptPatch> patches = stack.patches();
    std::vector<KeptPatch> read;
    for (const std::string& path : paths)
        read.push_back(KeptPatch::read(path));
    Added added;
    std::vector<Notice> problems;
    for (const KeptPatch& patch : read)
        stackOn(stack, next, patches, patch, deciding, force, listener, added, problems);
    refuseAll(std::move(problems));
    // Kept before the change, which expects its patches in the stack's folder already.
    for (const KeptPatch& patch : read)
        stack.keep(patch);
    stack.change(std::move(next), std::move(patches), listener);
    return added;
}

namespace {

// The place of the patch named `name` in the stack; a name it does not hold is refused.
std::size_t placeOf(const ModStack& stack, const std::string& name)
{
    const std::vector<StackedPatch>& patches = stack.state().patches;
    for (std::size_t i = 0; i < patches.size(); ++i)
        if (patches[i].name == name)
            return i;
    throw Exception("the stack of " + stack.game() + " holds no patch named " + name + " (it holds " + namesOf(stack.state()) + ")",
                    {}, stack.game());
}

} // namespace

void removePatch(ModStack& stack, const std::string& name, const Listener& listener)
{
    stack.requireBuilt();
    const std::size_t place = placeOf(stack, name);
    StackState next = stack.state();
    std::vector<KeptPatch> patches = stack.patches();
    next.patches.erase(next.patches.begin() + std::ptrdiff_t(place));
    patches.erase(patches.begin() + std::ptrdiff_t(place));
    // A choice for a patch that is gone could not be met; without it the entry falls back to the
    // order of the patches left.
    std::erase_if(next.choices, [&](const Choice& choice) { return choice.patch == name; });
    stack.change(std::move(next), std::move(patches), listener);
}

void orderPatches(ModStack& stack, const std::vector<std::string>& names, const Listener& listener)
{
    stack.requireBuilt();
    std::vector<std::size_t> places;
    for (const std::string& name : names) {
        const std::size_t place = placeOf(stack, name);
        if (std::find(places.begin(), places.end(), place) != places.end())
            throw InvalidRequest("mods order names " + name + " twice");
        places.push_back(place);
    }
    // The names are known and distinct by now, so an equal count proves each patch is named. With
    // three patches, "drums voices" gives 2 places and is refused.
    if (places.size() != stack.state().patches.size())
        throw InvalidRequest("mods order names every patch of the stack once: " + namesOf(stack.state()));
    // The copy keeps the base and the choices, so an entry with a choice keeps its winner whatever
    // the new order. Only the list of patches is emptied and filled again, from the stack's own
    // state.
    StackState next = stack.state();
    std::vector<KeptPatch> patches;
    next.patches.clear();
    for (std::size_t place : places) {
        next.patches.push_back(stack.state().patches[place]);
        patches.push_back(stack.patches()[place]);
    }
    stack.change(std::move(next), std::move(patches), listener);
}

// Returns the patch that won the entry before, which is `name` itself if it won already. The order
// of the patches stays; only the choice for this entry changes.
std::string preferPatch(ModStack& stack, int index, const std::string& name, const Listener& listener)
{
    stack.requireBuilt();
    const std::size_t place = placeOf(stack, name);
    if (!stack.patches()[place].find(index))
        throw Exception(name + " puts no sound into " + entryLabel(index) + ": only a patch that does can win it", {},
                        stack.game());
    // Taken from the stack before the choice is made, and sure to exist because the patch named
    // puts a sound into this entry.
    const std::optional<std::size_t> winner = planStack(stack.patches(), stack.state().choices).winners[std::size_t(index)];
    const std::string previous = stack.patches()[*winner].name();
    StackState next = stack.state();
    choose(next, index, name);
    stack.change(std::move(next), stack.patches(), listener);
    return previous;
}

// Reports differences instead of refusing them, so unlike the edits it does not call requireBuilt.
StackCheck checkStack(ModStack& stack)
{
    StackCheck check;
    // A game archive without mods is what its empty stack makes.
    if (!stack.stacked()) {
        check.built = true;
        return check;
    }
    // Every entry is held to the hash the stack knows for it, so that a file of the stack that
    // changed since it was kept shows here too.
    const std::optional<std::vector<std::string>>& entries = stack.gameEntries();
    check.archive = entries.has_value();
    // Without entries the file is no archive: the loop is skipped, and `differing` stays empty
    // though nothing was compared.
    for (int i = 0; entries && i < DRSEntryCount; ++i)
        if ((*entries)[std::size_t(i)] != stack.state().game.entries[std::size_t(i)])
            check.differing.push_back(i);
    // Matching entries alone are not enough: the archive as a whole must also be what the stack
    // recorded when it built it.
    check.built = check.archive && check.differing.empty() && stack.gameBuilt() == stack.state().game;
    return check;
}
