/*
 * Puts the mods subcommand on the command line and carries it out. Once the options are parsed,
 * the callback of addModsCommand calls runMods, which lets actionOf refuse a wrong action, word
 * count or option before runAction opens a ModStack and does the one action. What it did goes into
 * a ModsResult, which show gives out as text or JSON through the printers here. They read the
 * options and the stack through pointers in that result, so they see the stack as the action left
 * it. The table in actions() feeds the check, the usage errors and the help, and its names must
 * match those compared in runAction and printText.
 */
#include "archive/EntryNumbers.h"
#include "cli/CommandOptions.h"
#include "cli/Commands.h"
#include "cli/EntryArguments.h"
#include "facts/Hashes.h"
#include "facts/Json.h"
#include "mods/StackEdits.h"
#include "mods/StackReport.h"
#include "report/PageSink.h"
#include "platform/PrintableText.h"
#include "platform/Words.h"

#include <CLI/CLI.hpp>

#include <memory>

namespace {

// What a mods action takes after GAME: "PATCH...", "NAME", "INDEX NAME"; and how many words.
struct Action {
    const char* name;
    std::size_t fewest;
    std::size_t most; // SIZE_MAX: any number
    // Empty, never null, for an action without words: the messages look at its first character to
    // decide whether a space is needed.
    const char* takes;
};

// A name added here also needs its branch in runAction. Without one it would pass the check,
// change nothing, and still be reported by printChange as saved.
const std::vector<Action>& actions()
{
    // Built once, on the first call, and kept for the whole run, so the reference that actionOf
    // returns into it stays valid.
    static const std::vector<Action> all = {
        {"add", 1, SIZE_MAX, "PATCH..."}, {"list", 0, 0, ""},          {"remove", 1, 1, "NAME"},
        {"order", 1, SIZE_MAX, "NAME..."}, {"prefer", 2, 2, "INDEX NAME"}, {"check", 0, 0, ""},
        {"rebase", 0, 0, ""},      {"report", 0, 0, ""},
    };
    return all;
}

// The parser writes into these fields through references bound in addModsCommand, so the object
// must stay alive and in place until the callback has run.
struct ModsOptions {
    std::string action;
    std::string game;
    // Read by position: for prefer, words[0] is the entry's index and words[1] the patch's name.
    std::vector<std::string> words; // what the action takes after GAME
    bool over = false;
    bool under = false;
    // Shared by two actions: add takes a patch made against another game or version, report
    // replaces a page that exists.
    bool force = false;
    bool strict = false;
    bool names = false;
    bool json = false;
    std::string output; // report: the page
};

// The action named, with its words counted; one that is not, or is given the wrong words, is a
// usage error.
const Action& actionOf(const ModsOptions& options)
{
    std::vector<std::string> names;
    for (const Action& action : actions())
        names.push_back(action.name);
    const auto found = std::find(names.begin(), names.end(), options.action);
    if (found == names.end()) {
        const std::optional<std::string> nearest = nearestWord(options.action, names);
        throw UsageError("\"" + options.action + "\" is no action of mods (" + joinedAsList(names, "or") + ")" +
                         (nearest ? "; did you mean \"" + *nearest + "\"" : ""));
    }
    // names was filled in the order of the table, so a position in one is the same position in the
    // other: "remove" is found at 2, and row 2 takes exactly one word.
    const Action& action = actions()[std::size_t(found - names.begin())];
    const std::size_t given = options.words.size();
    // "mods prefer sounds.drs 3" gives one word where two are the fewest, and the error reads
    // "mods prefer takes GAME INDEX NAME".
    if (given < action.fewest || given > action.most)
        throw UsageError(std::string("mods ") + action.name + " takes GAME" + (*action.takes ? " " : "") + action.takes);
    // ACTION is an ordinary argument to the parser, which therefore accepts each option with any
    // action. This ties an option to the one action that reads it, so that it is refused elsewhere
    // rather than silently ignored.
    auto only = [&](bool given, const char* option, const char* owner) {
        if (given && options.action != owner)
            throw UsageError(std::string(option) + " goes with mods " + owner);
    };
    only(options.over, "--over", "add");
    only(options.under, "--under", "add");
    only(options.strict, "--strict", "rebase");
    only(options.names, "--names", "list");
    only(!options.output.empty(), "-o", "report");
    if (options.action == "report" && options.output.empty())
        throw UsageError("mods report needs -o PAGE");
    // Checked apart from the others because --force has two owners and the helper above knows just
    // one.
    if (options.force && options.action != "add" && options.action != "report")
        throw UsageError("--force goes with mods add or mods report");
    // The value is dropped: the call is there for the error it raises on a word that is no entry
    // index, before the archive is opened. words[0] exists because prefer was held to two words
    // above.
    if (options.action == "prefer")
        entryIndexArgument(options.words[0]);
    return action;
}

// What an action did, with the stack as it now is.
struct ModsResult {
    // Neither pointer owns anything. Both objects must outlive the result, as they do in
    // runAction, which shows it before returning.
    const ModsOptions* options;
    ModStack* stack;
    // Filled by add alone. Being empty is how the printers know that another action ran, and the
    // two fields below work the same way for prefer and check.
    std::optional<Added> added = {};
    std::optional<std::string> previousWinner = {};
    std::optional<StackCheck> check = {};
    // An empty list does not tell a rebase without entries from another action, so toJson asks for
    // the action's name instead.
    std::vector<Rebased> rebased = {};
};

// Indexes 3 and 17 become "003 and 017".
std::string entryList(const std::vector<int>& indexes)
{
    std::vector<std::string> numbers;
    for (int index : indexes)
        numbers.push_back(entryNumber(index));
    return joinedAsList(numbers, "and");
}

std::vector<int> indexesOf(const KeptPatch& patch)
{
    std::vector<int> indexes;
    for (const PatchSound& sound : patch.sounds())
        indexes.push_back(sound.index);
    return indexes;
}

// "entry 003: voices and drums put different sounds in it; drums wins (chosen)".
std::string conflictText(const ModStack& stack, const Conflict& conflict)
{
    // conflict.patches and conflict.winner are positions in stack.patches(), so the conflict must
    // have been planned from this very stack in its present order.
    std::vector<std::string> names;
    for (std::size_t patch : conflict.patches)
        names.push_back(stack.patches()[patch].name());
    // The names go in as they are. The caller passes the whole line through printableText.
    return entryLabel(conflict.index) + ": " + joinedAsList(names, "and") + " put different sounds in it; " +
           stack.patches()[conflict.winner].name() + " wins (" + (conflict.chosen ? "chosen" : "the last in the order") + ")";
}

// The stack from the bottom up, and its conflicts.
void printStack(const ModStack& stack)
{
    // Returns before state() is touched, since the lines below need a base and a list of patches.
    if (!stack.stacked()) {
        print(stack.game() + " has no mods: it is its base");
        return;
    }
    const StackState& state = stack.state();
    print(stack.game() + ": " + counted(state.patches.size(), "patch", "patches") + " on its base (" +
          shortSha256(state.base.sha256) + ")");
    // Position 0 is the bottom of the stack and is shown as 1. Later patches lie on top, which is
    // why the last in the order wins a conflict nobody decided.
    for (std::size_t i = 0; i < stack.patches().size(); ++i) {
        const KeptPatch& patch = stack.patches()[i];
        print(std::to_string(i + 1) + " " + printableText(patch.name()) + ": " +
              counted(patch.sounds().size(), "entry", "entries") + " (" + entryList(indexesOf(patch)) + ")");
    }
    // Conflicts are worked out afresh from the patches and the recorded choices, so they agree
    // with the order just printed.
    for (const Conflict& conflict : planStack(stack.patches(), state.choices).conflicts)
        print(printableText(conflictText(stack, conflict)));
}

// Goes from the broadest answer to the narrowest: no stack, a match, no archive left to compare,
// and last the entries that differ. Each return lets the next test rely on the ones before it.
// done.check must be filled, and printText comes here for the check action alone.
void printCheck(const ModsResult& done)
{
    const StackCheck& check = *done.check;
    const std::string& game = done.stack->game();
    if (!done.stack->stacked())
        return print(game + " has no mods");
    if (check.built)
        return print(game + " is what its stack of " + counted(done.stack->state().patches.size(), "patch", "patches") +
                     " makes of its base");
    if (!check.archive)
        return print(game + " is not what its stack makes of its base: it is no DRS archive any more");
    // Here the file is an archive but not the one the stack makes. With no entry differing, the
    // difference must lie outside the entries, hence the header. With entries 3 and 17 in the
    // list, the text is "2 entries differ (003 and 017)".
    print(game + " is not what its stack makes of its base: " +
          (check.differing.empty() ? std::string("its header differs")
                                   : counted(check.differing.size(), "entry differs", "entries differ") + " (" +
                                         entryList(check.differing) + ")") +
          "; mods rebase takes it as the new base");
}

} // namespace

namespace {

// What a change did, then the stack it left.
void printChange(const ModsResult& done)
{
    // Serves each action that changes the stack. Parts that the action did not fill are skipped,
    // so remove and order come down to the closing line alone.
    const ModsOptions& options = *done.options;
    if (done.added) {
        for (const std::string& name : done.added->names)
            say("added " + printableText(name));
        for (const Decided& decided : done.added->decided)
            say(entryLabel(decided.index) + ": " + printableText(decided.winner) + " wins over " + printableText(decided.loser) +
                (options.over ? " (--over)" : " (--under)"));
    }
    // actionOf has already put words[0] through the same call, so reading it again here brings no
    // new usage error.
    if (done.previousWinner)
        say(entryLabel(entryIndexArgument(options.words[0])) + ": " + printableText(options.words[1]) + " wins it (" +
            printableText(*done.previousWinner) + " did)");
    for (const Rebased& entry : done.rebased)
        say(printableText(entry.patch) + " " + entryNumber(entry.index) + ": " + rebasingText(entry.how));
    // Read after the change, so the count is of the patches left. state() is asked for only while
    // there is a stack.
    const ModStack& stack = *done.stack;
    say("saved " + stack.game() + ": " +
        (stack.stacked() ? counted(stack.state().patches.size(), "patch", "patches") + " on its base (" +
                               shortSha256(stack.state().base.sha256) + ")"
                         : std::string("it is its base again, byte for byte")));
}

// Gives null for a game without a stack, which a reader can tell from a stack with empty lists.
// Names are made printable here one by one, while indexes stay plain numbers: 3, not "003".
Json stackListingJson(const ModStack& stack)
{
    if (!stack.stacked())
        return nullptr;
    // Made an array at once, because a default Json is null and an empty list would otherwise come
    // out as null instead of [].
    Json patches = Json::array();
    for (const KeptPatch& patch : stack.patches())
        patches.push_back({{"name", printableText(patch.name())},
                           {"description", patch.manifest().description.empty() ? Json(nullptr)
                                                                                : Json(printableText(patch.manifest().description))},
                           {"entries", indexesOf(patch)}});
    Json conflicts = Json::array();
    for (const Conflict& conflict : planStack(stack.patches(), stack.state().choices).conflicts) {
        Json names = Json::array();
        for (std::size_t patch : conflict.patches)
            names.push_back(printableText(stack.patches()[patch].name()));
        conflicts.push_back({{"index", conflict.index},
                             {"patches", names},
                             {"winner", printableText(stack.patches()[conflict.winner].name())},
                             {"decided_by", conflict.chosen ? "choice" : "order"}});
    }
    return {{"base_sha256", stack.state().base.sha256},
            {"patches", patches},
            {"conflicts", conflicts}};
}

// report is told apart before printChange because it writes a page and leaves the stack as it was;
// what remains after list is ruled out did change it.
void printText(const ModsResult& done)
{
    const ModsOptions& options = *done.options;
    if (options.action == "check")
        return printCheck(done);
    if (options.action == "report")
        return say("wrote " + options.output + ": the stack of " + done.stack->game());
    if (options.action != "list")
        return printChange(done);
    if (!options.names)
        return printStack(*done.stack);
    for (const KeptPatch& patch : done.stack->patches())
        print(printableText(patch.name()));
}

// The document has the same keys for every action, with null where a key does not apply, so a
// reader need not test which keys exist.
Json toJson(const ModsResult& done)
{
    Json document = jsonDocument("mods");
    document["action"] = done.options->action;
    document["game"] = printableText(done.stack->game());
    document["stack"] = stackListingJson(*done.stack);
    // Both stay null unless patches were added. An add that had no conflict to decide gives [] for
    // "decided", not null.
    Json added = nullptr, decided = nullptr;
    if (done.added) {
        added = Json::array();
        decided = Json::array();
        for (const std::string& name : done.added->names)
            added.push_back(printableText(name));
        for (const Decided& entry : done.added->decided)
            decided.push_back({{"index", entry.index}, {"winner", printableText(entry.winner)}, {"loser", printableText(entry.loser)}});
    }
    document["added"] = added;
    document["decided"] = decided;
    document["previous_winner"] = done.previousWinner ? Json(printableText(*done.previousWinner)) : Json(nullptr);
    document["check"] = done.check ? Json({{"built", done.check->built}, {"archive", done.check->archive}, {"differing", done.check->differing}})
                                   : Json(nullptr);
    Json rebased = Json::array();
    for (const Rebased& entry : done.rebased)
        rebased.push_back({{"patch", printableText(entry.patch)}, {"index", entry.index}, {"result", rebasingText(entry.how)}});
    // A rebase that lists no entries gives [], any other action null.
    document["rebased"] = done.options->action == "rebase" ? rebased : Json(nullptr);
    addWarnings(document);
    return document;
}

// The page of the stack, put in place whole.
void writeStackPage(ModStack& stack, const ModsOptions& options)
{
    // Comes before the page is opened, so a game without mods is refused before the output path is
    // touched.
    stack.requireStacked();
    PageFile page(options.output, options.force ? AtomicFileWriter::Existing::Replace : AtomicFileWriter::Existing::Keep);
    renderStackPage(stackPage(stack), page);
    // Called last, once the page is fully rendered: an exception while rendering leaves the
    // function before this step.
    page.finish();
}

// Runs the action on the stack, and shows what it did.
Outcome runAction(const ModsOptions& options)
{
    const std::vector<std::string>& words = options.words;
    // Declared before the stack, and so destroyed after it: the stack is given a listener that
    // belongs to this object.
    const ConsoleListener console;
    const Listener& listener = console.listener();
    ModStack stack(options.game, listener);
    ModsResult done {&options, &stack};
    const std::string& action = options.action;
    // The parser lets --over and --under exclude one another, so the order of the two tests does
    // not matter; with neither, nobody decides. list has no branch below, since opening the stack
    // is all it needs.
    if (action == "add")
        done.added = addPatches(stack, words,
                                options.over ? Deciding::NewPatch : options.under ? Deciding::Stack : Deciding::Nobody,
                                options.force, listener);
    else if (action == "remove")
        removePatch(stack, words[0], listener);
    else if (action == "order")
        orderPatches(stack, words, listener);
    else if (action == "prefer")
        done.previousWinner = preferPatch(stack, entryIndexArgument(words[0]), words[1], listener);
    else if (action == "check")
        done.check = checkStack(stack);
    else if (action == "rebase")
        done.rebased = rebaseStack(stack, options.strict, listener);
    else if (action == "report")
        writeStackPage(stack, options);
    show(done, options.json);
    // Only check fills done.check, so the other actions end with status 0 unless they throw. A
    // check whose stack does not make the present archive ends with status 1.
    return done.check && !done.check->built ? Outcome::Found : Outcome::Done;
}

Outcome runMods(const ModsOptions& options)
{
    // Called for its errors alone. They are already Trouble, so they need no conversion and can
    // stay outside the try below.
    actionOf(options);
    if (options.action != "check")
        return runAction(options);
    // check's status 1 says what it found: a failure to look is status 2.
    try {
        return runAction(options);
    } catch (const Trouble&) {
        // Must come before the handler for Exception, which is the base class: otherwise a
        // UsageError would be rewrapped as a plain Trouble and lose its own type.
        throw;
    } catch (const Exception& failure) {
        // Message, reason and file are carried over; only the type changes, and with it the exit
        // status, from 1 to 2.
        throw Trouble(failure.what(), failure.reason(), failure.file());
    }
}

} // namespace

Command addModsCommand(CLI::App& app)
{
    // Shared with the callback, which holds a copy of the pointer. The options therefore outlive
    // this function, as the references given to the parser require.
    auto options = std::make_shared<ModsOptions>();
    CLI::App* command = app.add_subcommand("mods", "Keep a game archive as its base and a stack of patches on it");
    Command mods {command, [options] { return runMods(*options); }, {}};
    std::vector<std::string> names;
    for (const Action& action : actions())
        names.push_back(std::string(action.name) + (*action.takes ? std::string(" ") + action.takes : ""));
    mods.rules.require(command->add_option("ACTION", options->action, "what to do: " + joinedAsList(names, "or")));
    mods.rules.require(command->add_option("GAME", options->game, "the game's DRS archive"));
    // Accepts any number of words, even none, because the right number depends on the action;
    // actionOf counts them afterwards.
    command->add_option("PATCH", options->words, "add: patch folders or zip files; remove, order, prefer: patch names")
        ->expected(0, -1);
    CLI::Option* over = command->add_flag("--over", options->over, "add: the new patch wins its conflicts");
    mods.rules.excludes(command->add_flag("--under", options->under, "add: the stack wins the new patch's conflicts"), over);
    command->add_flag("--force", options->force, "add: a patch made against another game or version; report: replace PAGE");
    command->add_option("-o,--output", options->output, "report: the page to write, an HTML file")->type_name("OUT");
    command->add_flag("--strict", options->strict, "rebase: refuse where the base changed under a patch");
    command->add_flag("--names", options->names, "list: the patches' names alone, one a line");
    addJsonOption(*command, options->json);
    addQuietOption(*command);
    addExamples(*command, {"mods add sounds.drs voices.zip        put a patch on the game; keep its base",
                           "mods list sounds.drs                  the stack, and who wins each conflict",
                           "mods remove sounds.drs voices         take it off again",
                           "mods prefer sounds.drs 3 drums        drums wins entry 003",
                           "mods check sounds.drs                 status 1 when the game replaced its archive",
                           "mods rebase sounds.drs                after a game update: the stack on the new archive",
                           "mods report sounds.drs -o stack.html  each conflict's sides, to hear and see"});
    return mods;
}
