#include "mods/ModStack.h"

#include "archive/DRS.h"
#include "archive/LoadedArchive.h"
#include "facts/Hashes.h"
#include "facts/Json.h"
#include "mods/Building.h"
#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr const char* StackFileName = "stack.json";
// stack.json holds a few kilobytes a patch; anything far larger is no stack's.
constexpr std::int64_t LargestStackFile = 16 * 1024 * 1024;

} // namespace

std::optional<std::vector<std::string>> entryHashesOf(const std::string& path)
{
    try {
        LoadedArchive loaded;
        loadArchive(loaded, path, FileAccess::Read);
        std::vector<std::string> hashes;
        for (int i = 0; i < DRSEntryCount; ++i)
        {
            const TWAVStream& entry = *loaded.archive.Sounds(i);
            hashes.push_back(sha256Hex(entry));
            releaseMappedPages(entry.Memory(), std::size_t(entry.Size()));
        }
        return hashes;
    } catch (const Exception&) {
        return std::nullopt;
    }
}

std::string stackFolderOf(const std::string& game) { return game + ".mods"; }

ModStack::ModStack(const std::string& game, const Listener& listener) : gamePath(game), folderPath(stackFolderOf(game))
{
    gameFile = readWholeFile(game, FileAccess::Edit, LargestArchive, FileLoading::Map);
    if (gameFile.failure != ReadFailure::None)
        throw Exception("cannot open " + game + ": " + gameFile.reason, gameFile.reason, game);
    std::error_code error;
    if (fs::exists(fs::symlink_status(folderPath, error)) && !fs::is_directory(fs::symlink_status(folderPath, error)))
        throw Exception("cannot read the stack of " + game + ": " + folderPath + " is not a folder", {}, folderPath);
    const std::string path = pathOf(StackFileName);
    if (!fs::exists(fs::symlink_status(path, error)))
        return;
    FileImage file = readWholeFile(path, FileAccess::Read, LargestStackFile);
    if (file.failure != ReadFailure::None)
        throw Exception("cannot read " + path + ": " + file.reason, file.reason, path);
    const Json document = Json::parse(file.bytes.get(), file.bytes.get() + file.size, nullptr, false);
    try {
        if (document.is_discarded())
            throw Exception("it is not JSON");
        recover(parseStack(document), listener);
    } catch (const Exception& failure) {
        throw Exception(path + " is not a stack of mods: " + failure.what(), {}, path);
    }
}

std::string ModStack::pathOf(const std::string& name) const { return (fs::path(folderPath) / name).string(); }

const std::string& ModStack::gameSha256()
{
    if (gameHash.empty())
        gameHash = sha256HexReleasing(gameFile.bytes.get(), std::size_t(gameFile.size));
    return gameHash;
}

void ModStack::recover(StackFile file, const Listener& listener)
{
    if (file.previous) {
        // A change was under way: the archive at the game's name says whether it landed.
        const bool undone = gameSha256() == file.previous->game.sha256;
        const std::optional<std::vector<std::string>> entries = undone ? std::nullopt : entryHashesOf(gamePath);
        if (!undone && entries == file.state.game.entries) {
            file.state.game.sha256 = gameSha256();
            listener.tell("a mods command on " + gamePath + " was stopped part way: its change is now complete");
        } else {
            file.state = *file.previous;
            listener.tell("a mods command on " + gamePath + " was stopped part way: its change is undone");
        }
        file.previous.reset();
        current = file.state;
        if (stacked())
            writeStack(file);
        sweep();
    }
    current = file.state;
    for (const StackedPatch& patch : current.patches)
        kept.push_back(KeptPatch::kept(pathOf(patch.folder), patch.name));
}

void ModStack::requireStacked() const
{
    if (!stacked())
        throw Exception(gamePath + " has no mods: mods add puts the first on it", {}, gamePath);
}

void ModStack::requireBuilt()
{
    requireStacked();
    if (gameSha256() != current.game.sha256)
        throw Exception(gamePath + " is not the archive its stack of mods made: a game update or another program has "
                                   "replaced it (mods check names the entries; mods rebase takes it as the new base)",
                        {}, gamePath);
}

StackState ModStack::startingState()
{
    StackState state {"", {gameSha256(), {}}, {}, {}, {}};
    const std::optional<std::vector<std::string>> entries = entryHashesOf(gamePath);
    if (!entries) {
        LoadedArchive loaded; // says why it is no archive
        loadArchive(loaded, gamePath, FileAccess::Read);
    }
    state.base.entries = *entries;
    state.baseFile = "base-" + state.base.sha256.substr(0, 16) + ".drs";
    state.game = state.base;
    return state;
}

void ModStack::makeFolder() const
{
    std::error_code error;
    fs::create_directory(folderPath, error);
    if (error)
        throw Exception("cannot make " + folderPath + ": " + error.message(), error.message(), folderPath);
}

void ModStack::keep(const KeptPatch& patch) const
{
    makeFolder();
    patch.keepAs(pathOf(patch.folderName()));
}

void ModStack::keepBase(const StackState& state) const
{
    makeFolder();
    const std::string base = pathOf(state.baseFile);
    copyArchive(gamePath, state.base.sha256, base, nullptr);
    // The copy is read back: a base that is not the game's bytes would be a mod nobody can take off.
    FileImage copy = readWholeFile(base, FileAccess::Read, LargestArchive, FileLoading::Map);
    if (copy.failure != ReadFailure::None || sha256HexReleasing(copy.bytes.get(), std::size_t(copy.size)) != state.base.sha256)
        throw Exception("cannot keep " + gamePath + " as the base: the copy " + base + " does not read back as it", {}, base);
}

void ModStack::change(StackState next, std::vector<KeptPatch> patches, const Listener& listener)
{
    next.game = plannedGame(next, patches);
    // Before a first patch, the state is the base with nothing on it.
    if (!stacked())
        keepBase(next);
    writeStack({next, stacked() ? current : StackState {next.baseFile, next.base, {}, {}, next.base}});
    next.game = buildGame(pathOf(next.baseFile), next, patches, gamePath, gameFile.file, listener);
    gameHash = next.game.sha256;
    current = std::move(next);
    kept = std::move(patches);
    if (stacked())
        writeStack({current, std::nullopt});
    sweep();
}

void ModStack::writeStack(const StackFile& file) const
{
    const std::string text = stackJson(file).dump(2) + "\n";
    AtomicFileWriter writer(AtomicFileWriter::Links::Replace);
    if (!writer.writeWhole(pathOf(StackFileName), text.data(), text.size()))
        writer.raise();
}

void ModStack::sweep() const
{
    std::error_code error;
    if (!stacked()) {
        // The game archive is its base again: the stack goes, its state first.
        fs::remove(pathOf(StackFileName), error);
        fs::remove_all(folderPath, error);
        return;
    }
    for (const auto& item : fs::directory_iterator(folderPath, error)) {
        const std::string name = item.path().filename().string();
        const bool ours = name.starts_with("base-") || name.starts_with("patch-");
        const bool used = name == current.baseFile ||
                          std::any_of(current.patches.begin(), current.patches.end(),
                                      [&](const StackedPatch& patch) { return patch.folder == name; });
        if (ours && !used)
            fs::remove_all(item.path(), error);
    }
}
