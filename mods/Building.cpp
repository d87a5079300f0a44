/*
 * Plans which entries of a game archive change, then writes that archive. Planning starts from the
 * base's hashes and swaps in the hash of each winning sound that differs; building then copies the
 * base when nothing changes, or else replaces the planned entries in it. The caller's hook runs
 * between writing the new file and giving it its name. A plan points into the patches it was made
 * from, so those must stay alive and unaltered until the build is over.
 */
#include "mods/Building.h"

#include "archive/EntryNumbers.h"
#include "archive/LoadedArchive.h"
#include "edit/Replacing.h"
#include "facts/Hashes.h"
#include "mods/Conflicts.h"
#include "platform/AtomicFile.h"

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

GamePlan planGame(const StackState& state, const std::vector<KeptPatch>& patches)
{
    return planGame(state, patches, planStack(patches, state.choices));
}

GamePlan planEveryWinner(const std::vector<KeptPatch>& patches, const StackPlan& winners)
{
    // The plan's hashes stay unset here, as the base's entries may not be hashed yet: of what a
    // build from this plan returns, only the header's hash means anything.
    GamePlan plan;
    for (int index = 0; index < DRSEntryCount; ++index)
        if (const std::optional<std::size_t> winner = winners.winners[std::size_t(index)])
            plan.changed.push_back(patches[*winner].find(index));
    return plan;
}

GamePlan planGame(const StackState& state, const std::vector<KeptPatch>& patches, const StackPlan& winners)
{
    GamePlan plan {{}, {{}, state.base.entries}};
    for (int index = 0; index < DRSEntryCount; ++index) {
        const std::optional<std::size_t> winner = winners.winners[std::size_t(index)];
        const PatchSound* sound = winner ? patches[*winner].find(index) : nullptr;
        // A winner that holds the base's own bytes is left out, so patches that change nothing
        // leave the plan empty and the base is copied.
        if (sound && sound->sha256 != state.base.entries[std::size_t(index)]) {
            plan.changed.push_back(sound);
            plan.hashes.entries[std::size_t(index)] = sound->sha256;
        }
    }
    return plan;
}

BuiltHashes buildGame(const std::string& base, const StackState& state, const GamePlan& plan, const std::string& game,
                      FileHandle& lock, const Listener& listener, const std::function<void()>& beforeRename)
{
    if (plan.changed.empty()) {
        copyArchive(base, state.base.sha256, game, &lock, beforeRename);
    } else {
        // One patch of every winning entry, made against the base: import's way of applying a
        // patch takes each file byte for byte. The stack's own files were checked when they were
        // kept, and mods check holds the game archive's entries to their hashes.
        ReplacementPlan replacing {"mods", {}, PatchManifest {}, {}, {}, base};
        replacing.patch->oldSha256 = state.base.sha256;
        for (const PatchSound* sound : plan.changed) {
            replacing.files.push_back({sound->index, sound->file});
            replacing.patch->entries.push_back({sound->index, entryFileName(sound->index),
                                                state.base.entries[std::size_t(sound->index)], sound->sha256});
        }
        ReplaceOptions options;
        options.archive = base;
        options.output = game;
        options.heldOutput = &lock;
        options.beforeRename = beforeRename;
        options.strict = true;
        options.known = true;
        replaceEntries(replacing, options, listener);
    }
    // The entries' hashes come from the plan, not from the new file; the header's can be read only
    // once the archive stands under its name.
    BuiltHashes built = plan.hashes;
    built.header = headerSha256(game);
    if (built.header.empty())
        throw Exception("cannot read " + game + " back: " + std::strerror(errno), std::strerror(errno), game);
    return built;
}

std::string headerSha256(const std::string& path)
{
    // Nonblocking, so that a FIFO at this path cannot hang the open.
    const FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    std::uint8_t header[DRSHeaderSize];
    if (!file.isOpen() || ::pread(file.descriptor(), header, sizeof header, 0) != ssize_t(sizeof header))
        return {};
    return sha256Hex(header, sizeof header);
}

void copyArchive(const std::string& from, const std::string& sha256, const std::string& to, FileHandle* lock,
                 const std::function<void()>& beforeRename)
{
    FileImage source = readWholeFile(from, FileAccess::Read, LargestArchive, FileLoading::Map);
    if (source.failure != ReadFailure::None)
        throw Exception(cannotOpenText(from, source.reason), source.reason, from);
    // The whole source is hashed before the first byte is written, so a mismatch leaves `to` as it
    // was.
    if (sha256HexReleasing(source.bytes.get(), std::size_t(source.size)) != sha256)
        throw Exception(from + " is not the archive the stack kept: its SHA-256 differs", {}, from);
    AtomicFileWriter writer;
    constexpr std::int64_t Block = 8 << 20;
    bool written = writer.begin(to);
    // A source of 20 MiB goes out in blocks of 8, 8 and 4 MiB, each block's mapped pages given
    // back once it is written.
    for (std::int64_t done = 0; written && done < source.size; done += Block) {
        const std::size_t length = std::size_t(std::min(Block, source.size - done));
        written = writer.write(source.bytes.get() + done, length);
        releaseMappedPages(source.bytes.get() + done, length);
    }
    if (!written)
        writer.raise();
    // A hook that throws leaves before the commit, so `to` never gets the new content.
    if (beforeRename)
        beforeRename();
    if (!writer.commit())
        writer.raise();
    // Handed over after the commit, so that a failed save leaves the caller holding its old lock.
    if (lock)
        *lock = writer.release();
}
