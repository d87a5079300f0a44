/*
 * Packs named contents into a zip held in memory, and turns a patch zip into an import plan. The
 * ZipPatch constructor checks each zip entry's name, kind and declared size before unpacking it
 * into a private folder, then plans the import from that folder. replace runs the plan later, so
 * the folder is kept until the object is destroyed. Texts that come back from planning and
 * replacing pass through shown, which turns folder paths into names within the zip.
 */
#include "edit/ZipPatch.h"

#include "archive/DRS.h"
#include "edit/Importing.h"
#include "edit/Patch.h"
#include "platform/Files.h"
#include "platform/PrintableText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

namespace fs = std::filesystem;

namespace {

// What a patch can hold decompressed: an archive's worth, whose entries and offsets are 32 bits.
constexpr std::uint64_t LargestPatch = INT32_MAX;
// Every file of a patch written bears this time (1980-01-01, the first a zip can hold), so that the
// same patch is the same bytes.
constexpr time_t PatchTime = 315532800;

std::string zipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

using ZipReading = std::unique_ptr<zip_t, decltype(&zip_discard)>;

// Writes the zip's file `index`, of `size` bytes decompressed, to `path`, a new file; `refuse`
// raises the reason it is no patch's file.
template <typename Refuse>
void takeOut(zip_t* archive, zip_uint64_t index, const std::string& name, std::uint64_t size, const fs::path& path,
             const Refuse& refuse)
{
    // refuse has to throw: the code after each call goes on as if the check had passed, here with
    // a file that must not be null.
    const std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen_index(archive, index, 0), zip_fclose);
    if (!file)
        refuse(name + ": " + zip_strerror(archive));
    const FileHandle out(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.isOpen())
        throw Exception("cannot take " + name + " out: " + std::strerror(errno), std::strerror(errno), path.string());
    std::vector<char> buffer(1 << 16);
    std::uint64_t done = 0;
    zip_int64_t got = 0;
    // The declared size is only the zip's claim, so the count is checked before each write and no
    // more than size bytes reach the disk. With size 100000, a first read of 65536 leaves room for
    // 34464 more; one byte beyond that refuses the zip.
    while ((got = zip_fread(file.get(), buffer.data(), buffer.size())) > 0) {
        done += std::uint64_t(got);
        if (done > size)
            refuse(name + " holds more than the " + std::to_string(size) + " bytes its size says");
        if (!writeFully(out, buffer.data(), std::size_t(got)))
            throw Exception("cannot take " + name + " out: " + std::strerror(errno), std::strerror(errno), path.string());
    }
    // Zero ends the loop at the end of the data, a negative count on a read or checksum error;
    // only the first goes on to the size check.
    if (got < 0)
        refuse(name + ": " + zip_file_strerror(file.get()));
    if (done != size)
        refuse(name + " holds " + std::to_string(done) + " bytes, not the " + std::to_string(size) + " its size says");
}

// A folder only this user may enter, in the temporary folder.
fs::path privateFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp writes the chosen name over the six X characters, so it needs a writable string, and
    // it creates the folder with mode 0700. An empty TMPDIR counts as unset.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zumel-patch-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw Exception("cannot make a folder to take the patch apart in: " + std::string(std::strerror(errno)),
                        std::strerror(errno));
    return pattern;
}

} // namespace

std::vector<std::uint8_t> zipOf(const std::vector<NamedContents>& files)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_TRUNCATE, &error) : nullptr;
    if (!archive) {
        const std::string why = zip_error_strerror(&error);
        zip_error_fini(&error);
        if (source)
            zip_source_free(source);
        throw Exception("cannot make the zip file: " + why, why);
    }
    zip_error_fini(&error);
    zip_source_keep(source); // kept past zip_close, which writes into it
    const std::unique_ptr<zip_source_t, decltype(&zip_source_free)> written(source, zip_source_free);
    auto fail = [&] {
        const std::string why = zip_strerror(archive);
        zip_discard(archive);
        throw Exception("cannot make the zip file: " + why, why);
    };
    for (const NamedContents& file : files) {
        // The 0 tells libzip not to free the data, which it does not copy either: the contents of
        // files must stay in place until zip_close has read them.
        zip_source_t* data = zip_source_buffer(archive, file.data, file.size, 0);
        const zip_int64_t index = data ? zip_file_add(archive, file.name.c_str(), data, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (data)
                zip_source_free(data);
            fail();
        }
        // The upper 16 bits of the attributes carry the Unix mode: 0100644 octal is 0x81A4, stored
        // as 0x81A40000. The constructor below reads the file type back from there.
        if (zip_file_set_mtime(archive, zip_uint64_t(index), PatchTime, 0) != 0 ||
            zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, (S_IFREG | 0644u) << 16) != 0)
            fail();
    }
    // A failed zip_close leaves the archive open, so fail can still read its error and discard it.
    if (zip_close(archive) != 0)
        fail();
    std::vector<std::uint8_t> bytes;
    if (zip_source_open(source) != 0 || zip_source_seek(source, 0, SEEK_END) != 0)
        throw Exception("cannot make the zip file: " + std::string(zip_error_strerror(zip_source_error(source))));
    const zip_int64_t size = zip_source_tell(source);
    bytes.resize(std::size_t(std::max<zip_int64_t>(size, 0)));
    const bool read = size >= 0 && zip_source_seek(source, 0, SEEK_SET) == 0 &&
                      zip_source_read(source, bytes.data(), bytes.size()) == size;
    zip_source_close(source);
    if (!read)
        throw Exception("cannot make the zip file: " + std::string(zip_error_strerror(zip_source_error(source))));
    return bytes;
}

ZipPatch::ZipPatch(const std::string& zip, bool convert) : zip(zip)
{
    auto refuse = [&zip](const std::string& why) -> void {
        throw Exception("cannot import " + zip + ": " + why, why, zip);
    };
    int code = 0;
    ZipReading archive(zip_open(zip.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code), zip_discard);
    if (!archive)
        refuse(code == ZIP_ER_NOZIP    ? "it is not a zip file"
               : code == ZIP_ER_INCONS ? "it is a damaged zip file: its parts do not agree"
               : code == ZIP_ER_EXISTS ? "it holds one name twice"
                                       : zipErrorText(code));
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count > DRSEntryCount + 1)
        refuse("it holds " + std::to_string(count) + " files; a patch holds its manifest and at most " +
               std::to_string(DRSEntryCount) + " entries");
    // Set before anything is unpacked: if a later check throws, the finished member folder is
    // still destroyed and removes what was written.
    folder.path = privateFolder();
    std::set<std::string> names;
    std::uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive.get(), zip_uint64_t(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME) ||
            !(stat.valid & ZIP_STAT_SIZE))
            refuse(zip_strerror(archive.get()));
        const std::string name = stat.name;
        // The name becomes part of a path below, so it is checked before that use; until then it
        // may hold odd bytes, hence printableText.
        if (!isPatchFileName(name))
            refuse("it holds " + printableText(name) + ", which is no file of a patch (only " + ManifestFileName +
                   " and NNN.wav)");
        if (!names.insert(name).second)
            refuse("it holds " + name + " twice");
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        // Only entries marked as made on Unix carry a mode; 0 for the others counts as a plain
        // file. 0x81A40000 gives S_IFREG and passes, while a symbolic link's 0xA1FF0000 gives
        // S_IFLNK and is refused.
        const mode_t type = zip_file_get_external_attributes(archive.get(), zip_uint64_t(i), 0, &system, &attributes) == 0 &&
                                    system == ZIP_OPSYS_UNIX
                                ? mode_t(attributes >> 16) & S_IFMT
                                : 0;
        if (type != 0 && type != S_IFREG)
            refuse(name + " is a link or another special file, not a file");
        const std::uint64_t largest = name == ManifestFileName ? std::uint64_t(LargestManifest) : LargestPatch;
        // total grows only when the entry is within its own limit. Both terms are then at most
        // INT32_MAX, so the 64-bit sum cannot wrap round.
        if (stat.size > largest || (total += stat.size) > LargestPatch)
            refuse(name + " would take more bytes decompressed than a patch can hold");
        takeOut(archive.get(), zip_uint64_t(i), name, stat.size, folder.path / name, refuse);
    }
    if (!names.contains(ManifestFileName))
        refuse(std::string("it holds no ") + ManifestFileName + ": it is no patch");
    try {
        planned = importPlan(folder.path.string(), convert);
        planned.source = zip;
    } catch (const Exception& failure) {
        throw Exception(shown(failure.what()), shown(failure.reason()), shown(failure.file()));
    }
}

ZipPatch::PrivateFolder::~PrivateFolder()
{
    // The error_code overload reports file system errors without throwing, which a destructor must
    // not do. path is empty when construction stopped before the folder was made.
    std::error_code ignored;
    if (!path.empty())
        fs::remove_all(path, ignored);
}

namespace {

// `text` with every `from` given as `to`.
std::string replacedIn(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

std::string ZipPatch::shown(const std::string& text) const
{
    // The longer form goes first. With the folder /tmp/zumel-patch-a1B2c3, its file 017.wav
    // becomes voices.zip:017.wav; replacing the bare folder first would give voices.zip/017.wav.
    const std::string inside = folder.path.string();
    return replacedIn(replacedIn(text, inside + "/", zip + ":"), inside, zip);
}

Replaced ZipPatch::replace(const ReplaceOptions& options, const Listener& listener) const
{
    // Only callbacks that are set get wrapped, so an unset one stays unset for replaceEntries. The
    // wrappers refer to listener and to this object, and sit in a copy local to this call.
    Listener inZipNames = listener;
    if (listener.warning)
        inZipNames.warning = [this, &listener](const Notice& notice) {
            listener.warning({notice.kind, shown(notice.text), shown(notice.file), notice.entry});
        };
    if (listener.note)
        inZipNames.note = [this, &listener](const std::string& text) { listener.note(shown(text)); };
    try {
        Replaced done = replaceEntries(planned, options, inZipNames);
        for (Record& record : done.records)
            record.file = shown(record.file);
        return done;
    } catch (const Refusal& refusal) {
        // Refusal and EntryFailure are rebuilt as their own types, so a caller can still tell them
        // apart and read the problems or the entry.
        std::vector<Notice> problems = refusal.problems();
        for (Notice& problem : problems) {
            problem.text = shown(problem.text);
            problem.file = shown(problem.file);
        }
        throw Refusal(shown(refusal.what()), std::move(problems));
    } catch (const EntryFailure& failure) {
        throw EntryFailure(failure.entry(),
                           Exception(shown(failure.what()), shown(failure.reason()), shown(failure.file())));
    }
}
