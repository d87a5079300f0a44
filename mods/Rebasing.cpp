#include "archive/EntryNumbers.h"
#include "archive/LoadedArchive.h"
#include "facts/Hashes.h"
#include "mods/Building.h"
#include "mods/StackEdits.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <future>

const char* rebasingText(Rebasing how)
{
    switch (how) {
    case Rebasing::Applies:
        return "applies";
    case Rebasing::AlreadyThere:
        return "already there";
    case Rebasing::BaseChanged:
        return "the base changed under it";
    }
    return "";
}

namespace {

// The game archive as it is now, as a base: every entry that still holds what the stack put
// there takes the old base's back, since the update left it alone; the entries that do.
std::vector<int> entriesOfOldBase(const StackState& state, const std::vector<std::string>& now)
{
    std::vector<int> kept;
    for (int i = 0; i < DRSEntryCount; ++i) {
        const std::size_t at = std::size_t(i);
        if (now[at] == state.game.entries[at] && now[at] != state.base.entries[at])
            kept.push_back(i);
    }
    return kept;
}

std::vector<Rebased> judge(const StackState& state, const std::vector<KeptPatch>& patches, const std::vector<std::string>& base)
{
    std::vector<Rebased> found;
    for (const KeptPatch& patch : patches)
        for (const PatchSound& sound : patch.sounds()) {
            const std::size_t at = std::size_t(sound.index);
            const std::string& madeAgainst = patch.manifest().find(sound.index)->oldSha256;
            const Rebasing how = base[at] == sound.sha256                                           ? Rebasing::AlreadyThere
                                 : base[at] == madeAgainst || base[at] == state.base.entries[at] ? Rebasing::Applies
                                                                                                  : Rebasing::BaseChanged;
            found.push_back({patch.name(), sound.index, how});
        }
    return found;
}

// Writes the new base as `file`: the game archive with the old base's entries in `kept`; its hash.
std::string writeBase(ModStack& stack, const std::vector<int>& kept, const std::string& file)
{

    LoadedArchive now, old;
    loadArchive(now, stack.game(), FileAccess::Read);
    loadArchive(old, stack.pathOf(stack.state().baseFile), FileAccess::Read);
    for (int index : kept) {
        const TWAVStream& entry = *old.archive.Sounds(index);
        auto bytes = std::make_shared_for_overwrite<std::uint8_t[]>(std::size_t(entry.Size()));
        std::memcpy(bytes.get(), entry.Memory(), std::size_t(entry.Size()));
        now.archive.Sounds(index)->RestoreImage(std::move(bytes), entry.Size(), entryFileName(index));
    }
    now.archive.RebuildDirectory();
    const std::string sha256 = savedSha256Hex(now.archive);
    try {
        FileHandle written; // the stack's own file: nobody else edits it, and its lock goes at once
        now.archive.SaveOver(file, written);
    } catch (const Exception& failure) {
        throw Exception("cannot write " + file + ": " + failure.reason(), failure.reason(), file);
    }
    return sha256;
}

} // namespace

namespace {

// Judges each entry of each patch against the base that the game archive `now` makes, refusing
// under `strict` any whose base changed under it.
std::vector<Rebased> judgeAgainst(const ModStack& stack, const std::vector<std::string>& base, bool strict)
{
    const std::vector<Rebased> found = judge(stack.state(), stack.patches(), base);
    std::vector<Notice> problems;
    for (const Rebased& entry : found)
        if (strict && entry.how == Rebasing::BaseChanged)
            problems.push_back({"base-changed", entryLabel(entry.index) + " of " + entry.patch + ": the base changed under it (--strict)",
                                stack.game(), entry.index});
    if (!problems.empty()) {
        const std::string message = problems.size() == 1 ? problems.front().text
                                                         : std::to_string(problems.size()) +
                                                               " entries whose base changed under their patch (--strict): nothing changed";
        throw Refusal(message, problems);
    }
    return found;
}

// The long way: the entries hashed first, and a base written where the old one's entries stay.
std::vector<Rebased> rebaseKeeping(ModStack& stack, bool strict, const Listener& listener)
{
    const std::vector<std::string>& now = *stack.gameEntries();
    const StackState& state = stack.state();
    const std::vector<int> kept = entriesOfOldBase(state, now);
    std::vector<std::string> base = now;
    for (int index : kept)
        base[std::size_t(index)] = state.base.entries[std::size_t(index)];
    const std::vector<Rebased> found = judgeAgainst(stack, base, strict);
    StackState next = state;
    next.base.entries = base;
    if (kept.empty()) {
        next.base.sha256 = stack.gameSha256();
        next.baseFile = baseFileName(next.base.sha256);
        stack.keepGameAs(stack.pathOf(next.baseFile));
    } else {
        // Written under a name of its own, then named by its hash, as every base is; a run killed
        // in between leaves a base no state uses, which the next command sweeps.
        const std::string written = stack.pathOf("base-rebasing.drs");
        next.base.sha256 = writeBase(stack, kept, written);
        next.baseFile = baseFileName(next.base.sha256);
        std::error_code error;
        std::filesystem::rename(written, stack.pathOf(next.baseFile), error);
        if (error)
            throw Exception("cannot write " + stack.pathOf(next.baseFile) + ": " + error.message(), error.message(), written);
    }
    stack.change(std::move(next), stack.patches(), listener);
    return found;
}

} // namespace

std::vector<Rebased> rebaseStack(ModStack& stack, bool strict, const Listener& listener)
{
    stack.requireStacked();
    if (!stack.gameIsArchive()) {
        LoadedArchive loaded; // says why it is no archive
        loadArchive(loaded, stack.game(), FileAccess::Read);
    }
    // Mostly a game update replaces every entry the stack changed, so the game archive as it is
    // becomes the base whole. On that guess the game archive is built while its entries are hashed
    // on threads of their own; the guess is checked before anything takes a name, and where it is
    // wrong nothing has changed and the rebase goes the long way.
    std::future<std::vector<std::string>> hashing = startOnItsOwn([&stack] {
        const std::optional<std::vector<std::string>>& entries = stack.gameEntriesBesideBase();
        if (!entries)
            throw Exception(stack.game() + " is no longer an archive", {}, stack.game());
        return *entries;
    });
    std::vector<Rebased> found;
    const auto settle = [&](StackState& next) {
        const std::vector<std::string> now = hashing.get();
        if (!entriesOfOldBase(stack.state(), now).empty())
            throw WrongGuess();
        found = judgeAgainst(stack, now, strict);
        next.base.entries = now;
    };
    try {
        stack.changeOntoGame(stack.state(), stack.patches(), settle, listener);
        return found;
    } catch (const WrongGuess&) {
    }
    return rebaseKeeping(stack, strict, listener);
}
