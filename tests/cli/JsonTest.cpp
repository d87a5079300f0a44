// Every command's --json, and the manifest of a patch folder, checked against the schema file that
// ships with zumel-cli: valid by python3-jsonschema, and every object's keys in the schema's order.

#include "tests/cli/CliFixture.h"

#include <nlohmann/json.hpp>

#include <tuple>

using namespace fixtures;
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// Runs zumel-cli with --json and holds what it prints to the schema file in two ways, since JSON
// Schema itself takes no account of key order. The files go through a Python validator, and each
// parsed document is then walked alongside its shape in the schema to compare key order. The walk
// starts from the shape picked by the document's own keys and follows references into the schema's
// definitions. Tests must first write the output to files, because the validator reads paths, not
// strings.
class JsonTest : public CliFixture {
protected:
    // The ordered JSON type keeps keys as the file has them; the library's default type sorts them
    // by name, and the order checks would then prove nothing.
    Json schema = Json::parse(readFile(zumelCliSchema()));

    // What the validator says of the files; empty when every one is valid.
    std::string complaints(const std::vector<std::string>& files)
    {
        // With -c, sys.argv[1] is the schema and the documents start at sys.argv[2]. The schema is
        // checked first, so a malformed one is reported as such. validate raises at the first
        // invalid document, which ends the script with a traceback and a nonzero status; later
        // files are then not looked at.
        std::string command = "/usr/bin/python3 -c 'import json, sys, jsonschema\n"
                              "schema = json.load(open(sys.argv[1]))\n"
                              "jsonschema.Draft202012Validator.check_schema(schema)\n"
                              "for name in sys.argv[2:]:\n"
                              "    jsonschema.Draft202012Validator(schema).validate(json.load(open(name)))\n"
                              "' " + zumelCliSchema();
        for (const std::string& file : files)
            command += " " + file;
        // Python writes its traceback to standard error, while the pipe carries standard output
        // alone; without this the reason would be missing from the result.
        command += " 2>&1";
        std::string said;
        FILE* pipe = ::popen(command.c_str(), "r");
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            said.append(buffer, got);
        // The exit status decides, not the text: whatever a successful run printed, such as a
        // library's warning, is dropped.
        return ::pclose(pipe) == 0 ? std::string() : said;
    }

    // The properties of a shape, those of the shape it refers to first.
    Json propertiesOf(const Json& node) const
    {
        Json properties = Json::object();
        if (node.contains("$ref")) {
            // The name after the last slash is the key in $defs: "#/$defs/entry" gives "entry".
            // The recursion also resolves a definition that is itself a reference.
            const std::string ref = node["$ref"];
            properties = propertiesOf(schema["$defs"][ref.substr(ref.rfind('/') + 1)]);
        }
        // update appends new keys and leaves a key already there in its place with the newer
        // value. A reference giving a, b and own properties b, c make a, b, c.
        if (node.contains("properties"))
            properties.update(node["properties"]);
        return properties;
    }
    // Follows references until a node has none, and ignores any items standing beside a $ref. The
    // result points into the schema or into the node passed in, so that node must outlive it.
    const Json& itemsOf(const Json& node) const
    {
        if (!node.contains("$ref"))
            return node["items"];
        const std::string ref = node["$ref"];
        return itemsOf(schema["$defs"][ref.substr(ref.rfind('/') + 1)]);
    }

    // Every object's keys stand in the order of its schema's properties.
    void expectKeysInOrder(const Json& document, const Json& node, const std::string& where)
    {
        const Json properties = propertiesOf(node);
        // An object whose shape lists no properties has no order to hold to, and is passed over
        // together with what it contains.
        if (document.is_object() && !properties.empty()) {
            std::vector<std::string> keys, ordered;
            for (const auto& [key, value] : document.items())
                keys.push_back(key);
            // Filters the schema's order down to the keys present, so optional keys may be absent.
            // With a, b, c in the schema, a document of a, c passes and one of c, a fails. A key
            // the schema doesn't list is missing from this side, so it fails too.
            for (const auto& [key, value] : properties.items())
                if (document.contains(key))
                    ordered.push_back(key);
            EXPECT_EQ(keys, ordered) << where;
            // The guard is needed because a const lookup requires the key to exist; an unlisted
            // key has already failed above.
            for (const auto& [key, value] : document.items())
                if (properties.contains(key))
                    expectKeysInOrder(value, properties[key], where + "." + key);
        }
        // All items share one shape, so the trace shows "[]" without an index, as in
        // "document.entries[]".
        if (document.is_array() && !itemsOf(node).is_null())
            for (const Json& item : document)
                expectKeysInOrder(item, itemsOf(node), where + "[]");
    }

    // The schema's shape of a whole document, by its "command" or "manifest".
    const Json& shapeOf(const Json& document) const
    {
        const std::string kind = document.contains("manifest") ? "manifest" : document.value("command", "");
        // Comes before the choice by command, so a document with a status is held to the error
        // shape whichever command it names.
        if (document.contains("status"))
            return schema["$defs"]["error"];
        if (kind == "report")
            return schema["$defs"][document["page"] == "archive" ? "archivePage" : "reviewPage"];
        if (kind == "fix")
            return schema["$defs"]["fixing"];
        // replace and import share one shape; a kind not handled above is looked up in $defs under
        // its own name.
        return schema["$defs"][kind == "replace" || kind == "import" ? "replacement" : kind];
    }
};

TEST_F(JsonTest, EveryDocumentFollowsTheSchemaWithItsKeysInOrder)
{
    std::vector<Bytes> changed = entries;
    changed[3] = makeToneWav(8000, 2, 333);
    changed[9] = Bytes {'n', 'o', 't', ' ', 'R', 'I', 'F', 'F'};
    const std::string second = write("second.drs", makeDrs(changed, {.gap = 2}));
    const std::string wav = write("new.wav", makeToneWav(8000, 2, 50));
    const fs::path folder = dir.path() / "new";
    fs::create_directory(folder);
    writeFile(folder / "004.wav", readFile(wav));
    writeFile(folder / "notes.txt", Bytes(3, 'n'));
    const fs::path patch = dir.path() / "patch";
    const std::string game = write("game.drs", canonical);

    // Order matters: diff --extract makes the patch folder that import and mods add take, and mods
    // add must precede the other mods commands. The failing commands stay last, in the order the
    // checks on failures index them.
    const std::vector<std::vector<std::string>> commands = {
        {"list", archive, "--json"},
        {"check", second, "--json"},
        {"check", second, "--json", "--audio"},
        {"check", second, "--json", "--audio", "--against", archive},
        {"diff", archive, second, "--json", "--extract", patch.string()},
        {"replace", archive, "3", wav, "--json", "--dry-run"},
        {"replace", archive, "3", wav, "--json", "-o", dir.file("copy.drs")},
        {"import", archive, folder.string(), "--json", "--backup"},
        {"import", archive, patch.string(), "--json", "-o", dir.file("patched.drs")},
        {"mods", "add", game, patch.string(), "--json"},
        {"mods", "list", game, "--json"},
        {"mods", "check", game, "--json"},
        {"mods", "rebase", game, "--json"},
        {"mods", "remove", game, "patch", "--json"},
        {"identify", archive, write("clip.wav", makeToneWav(22050, 1, 22050)), "--json"},
        {"identify", archive, dir.file("clip.wav"), "--json", "--all"},
        {"fix", second, "--json", "-o", dir.file("fixed.drs")},
        {"fix", second, "3", "--loudness-target", "-20", "--json", "--dry-run"},
        {"report", second, "--json"},
        {"report", second, "--against", archive, "--json"},
        // Failures: a file that is not there, trouble, a usage error, an entry that cannot be taken.
        {"list", dir.file("missing.drs"), "--json"},
        {"diff", archive, dir.file("missing.drs"), "--json"},
        {"report", archive, "--json", "--embed", "nan"},
        {"replace", archive, "2", write("text.wav", Bytes(5, 't')), "--json", "-o", dir.file("refused.drs")},
    };
    std::vector<std::string> files;
    for (const auto& args : commands) {
        SCOPED_TRACE(testing::PrintToString(args));
        CliResult result = run(args);
        // Status 1 is no failure here: diff, for one, ends with it when the archives differ.
        EXPECT_LE(result.status, 2) << result.err;
        EXPECT_NE(result.out, "") << "a document, also of a failure";
        // The number is the command's index in the list, as one file is added per run.
        const std::string file = dir.file("document" + std::to_string(files.size()) + ".json");
        writeFile(file, Bytes(result.out.begin(), result.out.end()));
        files.push_back(file);
    }
    files.push_back((patch / "manifest.json").string());
    EXPECT_EQ(complaints(files), "");
    std::vector<Json> failures;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const Json document = Json::parse(readFile(file));
        EXPECT_EQ(document.begin().key(), "schema");
        expectKeysInOrder(document, shapeOf(document), "document");
        if (document.contains("status"))
            failures.push_back(document);
    }
    // Must stop the test on a mismatch, since the lines below index all four.
    ASSERT_EQ(failures.size(), 4u);
    EXPECT_EQ(failures[0]["file"], dir.file("missing.drs"));
    EXPECT_EQ(failures[1]["status"], 2);
    EXPECT_EQ(failures[2]["message"], "report: --embed takes 0 to 1024 MiB, not \"nan\"");
    EXPECT_EQ(failures[3]["entry"], 2);
}

// A script tells one problem from another by its kind: a refusal under --strict carries every
// refused warning with its file and entry, and a run that goes on carries the same as warnings.
TEST_F(JsonTest, EveryProblemAndWarningCarriesItsKindFileAndEntry)
{
    std::vector<Bytes> modded = entries, other = entries;
    modded[17] = makeToneWav(22050, 1, 400);
    modded[40] = makeToneWav(22050, 1, 500);
    other[17] = makeToneWav(22050, 1, 7);
    const std::string moddedArchive = write("modded.drs", makeDrs(modded)), otherArchive = write("other.drs", makeDrs(other));
    const fs::path patch = dir.path() / "patch";
    ASSERT_EQ(run({"diff", archive, moddedArchive, "--extract", patch.string()}).status, 1);
    // Changed since, and no longer in its entry's format either.
    writeFile(patch / "040.wav", makeToneWav(22050, 1, 501));
    // The patch doesn't contain this entry, as 99 is the same in both archives, so its manifest
    // has no record of the file.
    writeFile(patch / "099.wav", entries[99]);

    const std::vector<std::string> import = {"import", otherArchive, patch.string(), "--json", "-o", dir.file("out.drs")};
    std::vector<std::string> strict = import;
    strict.push_back("--strict");
    // The strict run goes first and writes nothing, so both runs meet the same folder and no
    // out.drs.
    const CliResult refused = run(strict), warned = run(import);
    ASSERT_EQ(refused.status, 1) << refused.err;
    ASSERT_EQ(warned.status, 0) << warned.err;
    const std::string refusedFile = write("refused.json", Bytes(refused.out.begin(), refused.out.end()));
    const std::string warnedFile = write("warned.json", Bytes(warned.out.begin(), warned.out.end()));
    EXPECT_EQ(complaints({refusedFile, warnedFile}), "");

    // Kept in sorted order, because kindsOf sorts what it collects before the comparison. Entry 17
    // differs between the archive the patch was made from and the one it is applied to; 040.wav
    // earns two notices, so three files give four rows.
    const std::vector<std::tuple<std::string, std::string, int>> expected = {
        {"another-archive", (patch / "017.wav").string(), 17},
        {"another-format", (patch / "040.wav").string(), 40},
        {"changed-since-patch", (patch / "040.wav").string(), 40},
        {"not-in-manifest", (patch / "099.wav").string(), 99},
    };
    auto kindsOf = [](const Json& notices) {
        std::vector<std::tuple<std::string, std::string, int>> kinds;
        for (const Json& notice : notices)
            kinds.emplace_back(notice["kind"], notice["file"], notice["entry"]);
        std::sort(kinds.begin(), kinds.end());
        return kinds;
    };
    const Json refusal = Json::parse(refused.out);
    EXPECT_EQ(kindsOf(refusal["problems"]), expected);
    EXPECT_EQ(refusal["message"], "4 warnings refused (--strict): nothing written");
    for (const Json& problem : refusal["problems"])
        EXPECT_NE(refused.err.find(problem["text"].get<std::string>()), std::string::npos) << "said on standard error too";
    EXPECT_EQ(kindsOf(Json::parse(warned.out)["warning_details"]), expected);
}

// The validator is no rubber stamp: a document with a number given as text is refused.
TEST_F(JsonTest, TheSchemaRefusesADocumentOfAnotherShape)
{
    CliResult result = run({"list", archive, "--json"});
    Json document = Json::parse(result.out);
    // One value changes from a number to text and the rest stays as the command printed it.
    document["entries"][7]["duration_ms"] = "34";
    const std::string file = dir.file("wrong.json");
    const std::string text = document.dump();
    writeFile(file, Bytes(text.begin(), text.end()));
    EXPECT_NE(complaints({file}), "");
}

} // namespace
