#include "mods/Building.h"

#include "archive/EntryNumbers.h"
#include "archive/LoadedArchive.h"
#include "edit/Replacing.h"
#include "facts/Hashes.h"
#include "mods/Conflicts.h"
#include "platform/AtomicFile.h"


#include <algorithm>
#include <memory>

namespace {

// Each entry that a patch puts another sound into than the base's, with the winning sound.
std::vector<const PatchSound*> changedEntries(const StackState& state, const std::vector<KeptPatch>& patches)
{
    const StackPlan plan = planStack(patches, state.choices);
    std::vector<const PatchSound*> changed;
    for (int index = 0; index < DRSEntryCount; ++index) {
        const std::optional<std::size_t> winner = plan.winners[std::size_t(index)];
        const PatchSound* sound = winner ? patches[*winner].find(index) : nullptr;
        if (sound && sound->sha256 != state.base.entries[std::size_t(index)])
            changed.push_back(sound);
    }
    return changed;
}

} // namespace

ArchiveHashes plannedGame(const StackState& state, const std::vector<KeptPatch>& patches)
{
    const std::vector<const PatchSound*> changed = changedEntries(state, patches);
    ArchiveHashes game = state.base;
    if (!changed.empty())
        game.sha256.clear();
    for (const PatchSound* sound : changed)
        game.entries[std::size_t(sound->index)] = sound->sha256;
    return game;
}

ArchiveHashes buildGame(const std::string& base, const StackState& state, const std::vector<KeptPatch>& patches,
                        const std::string& game, FileHandle& lock, const Listener& listener)
{
    const std::vector<const PatchSound*> changed = changedEntries(state, patches);
    if (changed.empty()) {
        copyArchive(base, state.base.sha256, game, &lock);
        return state.base;
    }
    // One patch of every winning entry, made against the base: import's way of applying a patch
    // takes each file byte for byte. The stack's own files were checked when they were kept, and
    // mods check holds the game archive's entries to their hashes.
    ReplacementPlan plan {"mods", {}, PatchManifest {}, {}, {}, base};
    plan.patch->oldSha256 = state.base.sha256;
    for (const PatchSound* sound : changed) {
        plan.files.push_back({sound->index, sound->file});
        plan.patch->entries.push_back({sound->index, entryFileName(sound->index),
                                       state.base.entries[std::size_t(sound->index)], sound->sha256});
    }
    ReplaceOptions options;
    options.archive = base;
    options.output = game;
    options.heldOutput = &lock;
    options.strict = true;
    options.known = true;
    const Replaced done = replaceEntries(plan, options, listener);
    ArchiveHashes built = plannedGame(state, patches);
    built.sha256 = done.savedSha256;
    return built;
}

void copyArchive(const std::string& from, const std::string& sha256, const std::string& to, FileHandle* lock)
{
    FileImage source = readWholeFile(from, FileAccess::Read, LargestArchive, FileLoading::Map);
    if (source.failure != ReadFailure::None)
        throw Exception(cannotOpenText(from, source.reason), source.reason, from);
    if (sha256HexReleasing(source.bytes.get(), std::size_t(source.size)) != sha256)
        throw Exception(from + " is not the archive the stack kept: its SHA-256 differs", {}, from);
    AtomicFileWriter writer;
    constexpr std::int64_t Block = 8 << 20;
    bool written = writer.begin(to);
    for (std::int64_t done = 0; written && done < source.size; done += Block) {
        const std::size_t length = std::size_t(std::min(Block, source.size - done));
        written = writer.write(source.bytes.get() + done, length);
        releaseMappedPages(source.bytes.get() + done, length);
    }
    if (!written || !writer.commit())
        writer.raise();
    if (lock)
        *lock = writer.release();
}
