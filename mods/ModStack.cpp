#include "mods/ModStack.h"

#include "archive/DRS.h"
#include "archive/LoadedArchive.h"
#include "facts/Hashes.h"
#include "facts/Json.h"
#include "mods/Building.h"
#include "platform/AtomicFile.h"
#include "platform/Parallel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <future>

namespace fs = std::filesystem;

namespace {

constexpr const char* StackFileName = "stack.json";
// stack.json holds a few kilobytes a patch; anything far larger is no stack's.
constexpr std::int64_t LargestStackFile = 16 * 1024 * 1024;

// The directory of an archive mapped whole as `image`; nothing where it does not fit the file.
std::optional<TDRSHeader> headerOf(const FileImage& image)
{
    TDRSHeader header;
    if (image.size < std::int64_t(sizeof header))
        return std::nullopt;
    std::memcpy(&header, image.bytes.get(), sizeof header);
    for (const TDRSEntry& entry : header.Directory)
        if (entry.Offset < 0 || entry.Size < 0 || std::int64_t(entry.Offset) + entry.Size > image.size)
            return std::nullopt;
    return header;
}

// Gives back the pages of a mapping that a walk through it has passed, in whole blocks: a file's
// pages come in large pieces, and an entry's own pages given back alone would come back with its
// neighbour's.
class PagesBehind {
public:
    void passed(const std::uint8_t* start, std::size_t size)
    {
        constexpr std::uintptr_t Block = 2 << 20;
        if (!given)
            given = start;
        const auto* end = reinterpret_cast<const std::uint8_t*>(reinterpret_cast<std::uintptr_t>(start + size) & ~(Block - 1));
        if (end > given) {
            releaseMappedPages(given, std::size_t(end - given));
            given = end;
        }
    }

private:
    const std::uint8_t* given = nullptr; // the pages before it are given back
};

// An archive of the stack's, mapped, and the hashes of its entries.
struct KnownArchive {
    FileImage image;
    TDRSHeader header;
    const std::vector<std::string>* hashes;
};

// The hashes of the entries of an archive checked to be one, mapped whole as `image`, on every
// core, each core taking a run of neighbouring entries; nothing where its directory does not fit
// it. An entry that holds the very bytes of the same entry of `known`, while those are in memory,
// takes its known hash: comparing them costs far less than hashing.
std::optional<std::vector<std::string>> entryHashesOf(const FileImage& image, const KnownArchive* known)
{
    constexpr int Runs = 16;
    const std::optional<TDRSHeader> header = headerOf(image);
    if (!header)
        return std::nullopt;
    std::vector<std::string> hashes(static_cast<std::size_t>(DRSEntryCount));
    forEachInParallel(Runs, [&](std::size_t run) {
        PagesBehind walked, knownWalked;
        for (std::size_t i = run * DRSEntryCount / Runs; i < (run + 1) * DRSEntryCount / Runs; ++i) {
            const auto size = std::size_t(header->Directory[i].Size);
            const std::uint8_t* start = image.bytes.get() + header->Directory[i].Offset;
            const std::uint8_t* knownStart = known ? known->image.bytes.get() + known->header.Directory[i].Offset : nullptr;
            const bool same = known && std::size_t(known->header.Directory[i].Size) == size && inMemory(knownStart, size) &&
                              std::memcmp(start, knownStart, size) == 0;
            hashes[i] = same ? (*known->hashes)[i] : sha256Hex(start, size);
            walked.passed(start, size);
            if (same)
                knownWalked.passed(knownStart, size);
        }
    });
    return hashes;
}

} // namespace

std::string stackFolderOf(const std::string& game) { return game + ".mods"; }

std::string baseFileName(const std::string& sha256) { return "base-" + sha256.substr(0, 16) + ".drs"; }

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
    StackFile stack;
    try {
        if (document.is_discarded())
            throw Exception("it is not JSON");
        stack = parseStack(document);
    } catch (const Exception& failure) {
        throw Exception(path + " is not a stack of mods: " + failure.what(), {}, path);
    }
    recover(std::move(stack), listener);
}

std::string ModStack::pathOf(const std::string& name) const { return (fs::path(folderPath) / name).string(); }

const std::string& ModStack::gameSha256()
{
    if (gameHash.empty())
        gameHash = sha256HexReleasing(gameFile.bytes.get(), std::size_t(gameFile.size));
    return gameHash;
}

bool ModStack::gameIsArchive()
{
    if (!isArchive) {
        try {
            LoadedArchive loaded; // read for the check alone: its pages go at once
            loadArchive(loaded, gamePath, FileAccess::Read);
            isArchive = true;
        } catch (const Exception&) {
            isArchive = false;
        }
    }
    return *isArchive;
}

const std::optional<std::vector<std::string>>& ModStack::gameEntries()
{
    if (!entryHashes)
        entryHashes = gameIsArchive() ? entryHashesOf(gameFile, nullptr) : std::nullopt;
    return *entryHashes;
}

const std::optional<std::vector<std::string>>& ModStack::gameEntriesBesideBase()
{
    if (entryHashes || !gameIsArchive())
        return gameEntries();
    KnownArchive base {readWholeFile(pathOf(current.baseFile), FileAccess::Read, LargestArchive, FileLoading::Map), {},
                       &current.base.entries};
    const std::optional<TDRSHeader> header = base.image.failure == ReadFailure::None ? headerOf(base.image) : std::nullopt;
    if (!header)
        return gameEntries();
    base.header = *header;
    entryHashes = entryHashesOf(gameFile, &base);
    return *entryHashes;
}

void ModStack::hashGameWhole()
{
    forEachInParallel(2, [&](std::size_t part) { part == 0 ? void(gameSha256()) : void(gameEntries()); });
}

std::optional<BuiltHashes> ModStack::gameBuilt()
{
    const std::optional<std::vector<std::string>>& entries = gameEntries();
    if (!entries)
        return std::nullopt;
    return BuiltHashes {headerSha256(gamePath), *entries};
}

void ModStack::recover(StackFile file, const Listener& listener)
{
    if (file.previous) {
        // A change was under way: the archive at the game's name says whether it landed.
        const std::optional<BuiltHashes> there = gameBuilt();
        if (there && there->entries == file.state.game.entries && *there != file.previous->game) {
            file.state.game = *there;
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
    gameStamp = file.game;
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
    // The very file the stack built, unchanged since, needs no reading.
    if (gameStamp && *gameStamp == heldStamp())
        return;
    if (gameBuilt() != current.game)
        throw Exception(gamePath + " is not the archive its stack of mods made: a game update or another program has "
                                   "replaced it (mods check names the entries; mods rebase takes it as the new base)",
                        {}, gamePath);
}

StackState ModStack::startingState()
{
    hashGameWhole();
    StackState state {"", {gameSha256(), {}}, {}, {}, {}};
    const std::optional<std::vector<std::string>>& entries = gameEntries();
    if (!entries) {
        LoadedArchive loaded; // says why it is no archive
        loadArchive(loaded, gamePath, FileAccess::Read);
    }
    state.base.entries = *entries;
    state.baseFile = baseFileName(state.base.sha256);
    state.game = {headerSha256(gamePath), state.base.entries};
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

void ModStack::keepGameAs(const std::string& file)
{
    makeFolder();
    std::error_code error;
    if (fs::exists(fs::symlink_status(file, error)))
        return; // named by its hash, and written whole: these bytes already
    linkGameAs(file, [this]() -> const std::string& { return gameSha256(); });
    const FileHandle folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen() || ::fsync(folder.descriptor()) != 0)
        throw Exception("cannot write " + file + ": " + std::strerror(errno), std::strerror(errno), file);
}

void ModStack::linkGameAs(const std::string& file, const std::function<const std::string&()>& sha256)
{
    // The very file the lock is held on is linked, not copied: no save writes into a file, so the
    // base keeps these bytes when the game archive is replaced. A file system that cannot link
    // gets a copy, read back against the game archive's hash.
    const std::string held = "/proc/self/fd/" + std::to_string(gameFile.file.descriptor());
    if (::linkat(AT_FDCWD, held.c_str(), AT_FDCWD, file.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return;
    copyArchive(gamePath, sha256(), file, nullptr);
    FileImage copy = readWholeFile(file, FileAccess::Read, LargestArchive, FileLoading::Map);
    if (copy.failure != ReadFailure::None || sha256HexReleasing(copy.bytes.get(), std::size_t(copy.size)) != sha256())
        throw Exception("cannot keep " + gamePath + " as the base: the copy " + file + " does not read back as it", {}, file);
}

void ModStack::change(StackState next, std::vector<KeptPatch> patches, const Listener& listener)
{
    const GamePlan plan = planGame(next, patches);
    next.game = plan.hashes;
    // Before a first patch, the state is the base with nothing on it.
    const StackState before =
        stacked() ? current : StackState {next.baseFile, next.base, {}, {}, {headerSha256(gamePath), next.base.entries}};
    if (!stacked())
        keepGameAs(pathOf(next.baseFile));
    // Written while the disk takes the built archive, before it takes the game's name.
    const auto writeBoth = [&] { writeStack({next, before}); };
    next.game = buildGame(pathOf(next.baseFile), next, plan, gamePath, gameFile.file, listener, writeBoth);
    finish(std::move(next), std::move(patches));
}

void ModStack::changeOntoGame(StackState next, std::vector<KeptPatch> patches, const std::function<void(StackState&)>& settle,
                              const Listener& listener)
{
    // The game archive names the base by its SHA-256, hashed on a core of its own while the
    // archive is built from its bytes: the name is needed only before the build takes its place.
    // Until then the base goes by a name of the moment, which a killed or refused run leaves for a
    // sweep.
    std::future<std::string> hashing = startOnItsOwn([this] { return gameSha256(); });
    const std::string building = pathOf("base-rebasing.drs");
    makeFolder();
    std::error_code error;
    fs::remove(building, error);
    std::string sha256;
    linkGameAs(building, [&]() -> const std::string& { return sha256.empty() ? sha256 = hashing.get() : sha256; });
    const StackPlan winners = planStack(patches, next.choices);
    const auto settleNameAndWriteBoth = [&] {
        settle(next);
        const GamePlan plan = planGame(next, patches, winners);
        if (plan.changed.empty())
            throw WrongGuess(); // the stack changes nothing: the game archive is its base, byte for byte
        next.game = plan.hashes;
        next.base.sha256 = sha256.empty() ? hashing.get() : sha256;
        next.baseFile = baseFileName(next.base.sha256);
        fs::rename(building, pathOf(next.baseFile), error);
        if (error)
            throw Exception("cannot write " + pathOf(next.baseFile) + ": " + error.message(), error.message(), building);
        writeStack({next, current});
    };
    try {
        // The plan settled on knows every entry's hash; the build, its header's.
        next.game.header = buildGame(building, next, planEveryWinner(patches, winners), gamePath, gameFile.file, listener,
                                     settleNameAndWriteBoth)
                               .header;
    } catch (...) {
        fs::remove(building, error);
        if (hashing.valid())
            hashing.wait(); // its thread reads the game archive's mapping
        throw;
    }
    finish(std::move(next), std::move(patches));
}

void ModStack::finish(StackState next, std::vector<KeptPatch> patches)
{
    entryHashes = std::optional<std::vector<std::string>>(next.game.entries);
    current = std::move(next);
    kept = std::move(patches);
    if (stacked())
        writeStack({current, std::nullopt, heldStamp()});
    sweep();
}

FileStamp ModStack::heldStamp() const { return stampOf(gameFile.file.descriptor()); }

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
