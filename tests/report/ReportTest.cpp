// The report page's figures against measurements made apart from zumel-cli, on real sounds:
// espeak-ng speech and sox tones (one clipped, one off-centre, one padded with silence), and
// silence. sox's stats, libebur128 called here and counts made here are the measuring sticks; the
// page's figures are read from the data attributes of its entries' sections.

#include "tests/fixtures/Audio.h"
#include "tests/cli/CliFixture.h"

#include <nlohmann/json.hpp>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <map>
#include <regex>
#include <sys/resource.h>

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

class ReportTest : public CliFixture {
protected:
    // A sound made by sox with `effects`, 22050 Hz mono 16-bit unless they say otherwise.
    std::string sox(const std::string& name, const std::string& effects, const std::string& format = "-r 22050 -c 1")
    {
        const std::string path = dir.file(name);
        const std::string command = "sox -D -n " + format + " -b 16 '" + path + "' " + effects + " 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return path;
    }

    // What sox's stats say of the file: "DC offset", "Pk lev dB", ...
    std::map<std::string, double> soxStats(const std::string& path)
    {
        std::map<std::string, double> stats;
        FILE* pipe = ::popen(("sox '" + path + "' -n stats 2>&1").c_str(), "r");
        // "Pk lev dB      -6.02": a label, spaces, and the figure over all channels first.
        const std::regex row("^(.+?) {2,}(-?[0-9.]+)");
        char line[256];
        std::cmatch match;
        while (std::fgets(line, sizeof line, pipe))
            if (std::regex_search(line, match, row))
                stats[match[1]] = std::atof(match[2].str().c_str());
        ::pclose(pipe);
        return stats;
    }

    // The data attributes of each entry's section, by index.
    static std::map<int, std::map<std::string, double>> figuresOf(const std::string& page)
    {
        std::map<int, std::map<std::string, double>> figures;
        const std::regex section("<section class=\"entry[^\"]*\" id=\"entry-\\d+\"([^>]*)>");
        const std::regex attribute("data-([a-z-]+)=\"([^\"]*)\"");
        for (auto match = std::sregex_iterator(page.begin(), page.end(), section); match != std::sregex_iterator(); ++match) {
            std::map<std::string, double> values;
            const std::string attributes = (*match)[1];
            for (auto pair = std::sregex_iterator(attributes.begin(), attributes.end(), attribute);
                 pair != std::sregex_iterator(); ++pair)
                values[(*pair)[1]] = std::atof((*pair)[2].str().c_str());
            figures[static_cast<int>(values["index"])] = values;
        }
        return figures;
    }

    // Samples on a flattened top, counted here: two or more in a row at 16-bit full scale.
    static int clippedSamples(const std::string& path)
    {
        SF_INFO info {};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        std::vector<short> samples(static_cast<std::size_t>(info.frames * info.channels));
        sf_read_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
        sf_close(file);
        int clipped = 0, run = 0;
        short last = 0;
        for (short sample : samples) {
            const bool top = sample == 32767 || sample == -32768;
            run = top && sample == last ? run + 1 : top ? 1 : 0;
            clipped += run == 2 ? 2 : run > 2 ? 1 : 0;
            last = sample;
        }
        return clipped;
    }

    void expectCheckFlagsAsThePageDoes(const std::string& html);
};

TEST_F(ReportTest, TheFiguresAgreeWithMeasurementsMadeApart)
{
    const std::string speechFile = dir.file("speech.wav");
    writeAudio(speechFile, speech("The castle gate opens slowly, and the guards step aside.", dir.path().string()),
               SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> flags;
        double leadingMs = -1, trailingMs = -1; // where the sound is known to start and stop
    };
    const Case cases[] = {
        {"speech", speechFile, {}},
        {"padded tone", sox("padded.wav", "synth 1 sine 440 vol 0.5 pad 0.25 0.5"), {}, 250, 500},
        {"clipped tone", sox("clipped.wav", "synth 1 sine 440 vol 2"), {"clipped samples"}},
        {"off-centre tone", sox("dc.wav", "synth 1 sine 440 vol 0.3 dcshift 0.2"), {"a DC offset of 20.0% of full scale"}},
        {"silence", sox("silence.wav", "trim 0 0.5"), {"silent: no sample above -60 dBFS"}},
        {"short tone", sox("short.wav", "synth 0.2 sine 660 vol 0.3"), {}},
        {"stereo tone", sox("stereo.wav", "synth 1.5 sine 300 sine 500 vol 0.4", "-r 44100 -c 2"), {}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        entries[i] = readFile(cases[i].file);
    write("sounds.drs", makeDrs(entries));
    const std::string page = dir.file("report.html");
    CliResult result = run({"report", archive, "-o", page});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string html = readText(page);
    const auto figures = figuresOf(html);
    ASSERT_EQ(figures.size(), std::size_t(DRSEntryCount));

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::map<std::string, double>& page = figures.at(static_cast<int>(i));
        const Signal signal = readAudio(c.file);
        std::map<std::string, double> stats = soxStats(c.file);
        EXPECT_NEAR(page.at("duration-ms"), double(signal.frames()) / signal.rate * 1000, 1);
        EXPECT_EQ(page.at("clipped"), clippedSamples(c.file));
        if (std::string(c.name) == "silence") {
            EXPECT_FALSE(page.contains("loudness")) << "silence has no loudness";
            EXPECT_NEAR(page.at("leading-ms"), 500, 1);
        } else {
            EXPECT_NEAR(page.at("loudness"), loudness(signal), 0.05);
            EXPECT_NEAR(page.at("sample-peak"), stats["Pk lev dB"], 0.05);
            EXPECT_NEAR(page.at("true-peak"), truePeakDecibels(signal), 0.05);
            if (signal.channels == 1) {
                EXPECT_NEAR(page.at("dc-offset"), stats["DC offset"], 0.0005);
            }
        }
        if (c.leadingMs >= 0) {
            // Where a sine crosses -60 dBFS near its zero: within a sample or two of the pad.
            EXPECT_NEAR(page.at("leading-ms"), c.leadingMs, 1);
            EXPECT_NEAR(page.at("trailing-ms"), c.trailingMs, 1);
        }
        for (const std::string& flag : c.flags)
            EXPECT_NE(html.find(flag), std::string::npos) << flag;
    }
    expectCheckFlagsAsThePageDoes(html);
}

// check --audio, which judges without drawing, flags what the page of the same archive does, with
// counts as whole numbers and a loudness flag's median beside it.
void ReportTest::expectCheckFlagsAsThePageDoes(const std::string& html)
{
    CliResult check = run({"check", archive, "--audio", "--json"});
    ASSERT_EQ(check.status, 0) << "warnings leave the status alone: " << check.err;
    const nlohmann::json warnings = nlohmann::json::parse(check.out)["warnings"];
    EXPECT_FALSE(warnings.empty());
    int counted = 0, loud = 0;
    for (const nlohmann::json& warning : warnings) {
        // Counts are whole numbers; a loudness flag carries the median it is judged against.
        if (warning["unit"] == "samples") {
            EXPECT_TRUE(warning["value"].is_number_integer()) << warning;
            ++counted;
        }
        EXPECT_EQ(warning["median_lufs"].is_number(), warning["flag"] == "loudness") << warning;
        loud += warning["flag"] == "loudness";
    }
    EXPECT_EQ(counted, 1) << "the clipped tone";
    EXPECT_GT(loud, 0);
    for (const nlohmann::json& warning : warnings) {
        const std::string entry = "<a href=\"#entry-" + std::string(3 - std::to_string(int(warning["index"])).size(), '0') +
                                  std::to_string(int(warning["index"])) + "\">";
        std::string text = warning["text"];
        text = std::regex_replace(text, std::regex("'"), "&#39;");
        EXPECT_NE(html.find(entry + "Entry "), std::string::npos) << warning;
        EXPECT_NE(html.find(text), std::string::npos) << warning;
    }
    EXPECT_EQ(run({"check", archive, "--audio", "--strict"}).status, 1) << "--strict counts the warnings";
}

// The page of a change answers first what a reviewer asks: how many entries changed and how many
// of them carry flags, a table of the changes whose rows lead to their sections, the loudness
// chart with the changes marked, their flags; diff's own words come last, folded.
TEST_F(ReportTest, TheReviewPageSaysFirstWhatChangedAndWhatIsWrong)
{
    const std::string old = write("old.drs", canonical);
    entries[1] = audioImage(soxed(readAudioImage(entries[1], dir.path()), "{out} vol 0.9", dir.path()),
                            SF_FORMAT_WAV | SF_FORMAT_PCM_16, dir.path());
    entries[3] = readFile(sox("louder.wav", "synth 1 sine 440 vol 0.5"));
    entries[40] = readFile(sox("clipped.wav", "synth 1 sine 440 vol 2"));
    entries[90] = readFile(sox("quiet.wav", "trim 0 0.5"));
    write("sounds.drs", makeDrs(entries));
    const std::string page = dir.file("review.html");
    // No flag of loudness: the sample archive's entries are no measure of a sound's level.
    CliResult result = run({"report", archive, "--against", old, "-o", page, "--loudness-spread", "100"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The clipped entry and the louder one are each far longer than the entry they replace, too.
    EXPECT_NE(result.out.find(": 4 changed entries, 3 of them flagged (4 flags)"), std::string::npos) << result.out;
    const std::string html = readText(page);
    EXPECT_EQ(figuresOf(html).size(), 4u);
    const std::size_t verdict = html.find("<p class=\"verdict flagged\">4 entries changed, 3 of them flagged; the header is the same.</p>");
    const std::size_t table = html.find("<table class=\"changes\">");
    const std::size_t chart = html.find("<svg class=\"chart\"");
    const std::size_t sections = html.find("<section");
    const std::size_t details = html.find("<details>");
    EXPECT_NE(verdict, std::string::npos);
    EXPECT_TRUE(verdict < table && table < chart && chart < sections && sections < details) << "what a reviewer asks first";
    for (const char* shown : {"<tr class=\"flagged\"><th scope=\"row\"><span class=\"sign\" aria-hidden=\"true\">\u2691 </span>"
                              "<span class=\"unseen\">Flagged: </span><a href=\"#entry-003\">Entry 003</a></th>",
                              "<tr class=\"clear\"><th scope=\"row\"><a href=\"#entry-001\">Entry 001</a></th>",
                              "now silent", "clipping", "140 entries identical, 4 different", "<div class=\"side old\">",
                              " times the ", " of the entry it replaces", "<div class=\"side new\">",
                              "<svg class=\"spectrogram\"", "<image href=\"data:image/png;base64,", ">1 kHz</text>", " changed\"",
                              "class=\"was\"", "What changed: repaired: -0.9 LU.", "What changed: another sound: loudness "})
        EXPECT_NE(html.find(shown), std::string::npos) << shown;
    EXPECT_GT(html.find("href=\"#entry-001\">Entry 001</a></th>"), html.find("href=\"#entry-090\">Entry 090</a></th>"))
        << "the flagged rows come first";
}

// A float entry past full scale is over it, not clipped; samples that are no sound are a flag of
// their own and give no figure.
TEST_F(ReportTest, OddSamplesAreFlaggedForWhatTheyAre)
{
    auto floats = [](const std::vector<float>& values) {
        Bytes samples;
        for (float value : values) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
            samples.insert(samples.end(), bytes, bytes + sizeof value);
        }
        return makeWav({.sampleRate = 8000, .formatTag = 3, .bitsPerSample = 32, .samples = samples});
    };
    std::vector<float> loud, garbage;
    for (int i = 0; i < 4000; ++i) {
        loud.push_back(2.0f * float(std::sin(i * 0.3)));
        garbage.push_back(i % 3 ? 3e35f : -1e30f);
    }
    entries[5] = floats(loud);
    entries[6] = floats(garbage);
    write("sounds.drs", makeDrs(entries));
    CliResult check = run({"check", archive, "--audio", "--json"});
    const nlohmann::json warnings = nlohmann::json::parse(check.out)["warnings"];
    std::map<int, std::vector<std::string>> flags;
    for (const nlohmann::json& warning : warnings)
        flags[warning["index"]].push_back(std::string(warning["flag"]) + ": " + std::string(warning["text"]));
    EXPECT_EQ(flags[5], std::vector<std::string> {"over-full-scale: peaks at +6.0 dBFS, over full scale"});
    EXPECT_EQ(flags[6], std::vector<std::string> {"strange-samples: 4000 samples are not numbers or lie beyond a thousand "
                                                   "times full scale: no figure is computed"});
    const std::string page = dir.file("odd.html");
    ASSERT_EQ(run({"report", archive, "-o", page}).status, 0);
    const auto figures = figuresOf(readText(page));
    EXPECT_NEAR(figures.at(5).at("sample-peak"), 6.02, 0.05);
    EXPECT_EQ(figures.at(5).at("clipped"), 0);
    EXPECT_EQ(figures.at(6).size(), 1u) << "the index alone: no figure";
}

// An extensible header that holds plain PCM, as 24-bit and many-channel files carry it, is measured
// and drawn like the same sound behind the plain header.
TEST_F(ReportTest, AnExtensibleHeaderHoldingPCMIsMeasuredLikePlainPCM)
{
    const Signal tone = sine(22050, 2, 0.8, 440, 0.4);
    const std::string plain = dir.file("plain.wav"), extensible = dir.file("extensible.wav");
    writeAudio(plain, tone, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    writeAudio(extensible, tone, SF_FORMAT_WAVEX | SF_FORMAT_PCM_24);
    entries[5] = readFile(plain);
    entries[6] = readFile(extensible);
    write("sounds.drs", makeDrs(entries));
    const nlohmann::json page = nlohmann::json::parse(run({"report", archive, "--json"}).out);
    const nlohmann::json& measured = page["entries"][6]["measures"];
    ASSERT_TRUE(measured.is_object()) << "decoded";
    EXPECT_EQ(measured, page["entries"][5]["measures"]);
    for (const nlohmann::json& flag : page["entries"][6]["flags"])
        EXPECT_NE(flag["flag"], "not-wav") << flag;
}

// --match-loudness and the page measure alike: a sound matched to an entry shows no change of
// loudness, one held short by its peak the shortfall the conversion warned of.
TEST_F(ReportTest, ThePageAgreesWithMatchLoudness)
{
    entries[5] = readFile(sox("quiet.wav", "synth 1.5 sine 440 vol 0.05")); // speech is brought down to it
    entries[6] = readFile(sox("loud.wav", "synth 1.5 sine 300 vol 0.9"));   // and held short of it by its peaks
    const std::string before = write("before.drs", makeDrs(entries));
    const fs::path folder = dir.path() / "new";
    fs::create_directory(folder);
    const Signal spoken = scaled(speech("Attack at dawn.", dir.path().string()), 0.2f);
    for (const char* name : {"005.wav", "006.wav"})
        writeAudio((folder / name).string(), spoken, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const std::string after = dir.file("after.drs");
    CliResult imported = run({"import", before, folder.string(), "--convert", "--match-loudness", "-o", after});
    ASSERT_EQ(imported.status, 0) << imported.err;
    std::smatch shortfall;
    ASSERT_TRUE(std::regex_search(imported.err, shortfall, std::regex("([0-9.]+) LU quieter than entry 006"))) << imported.err;

    CliResult review = run({"report", after, "--against", before, "--json"});
    ASSERT_EQ(review.status, 0) << review.err;
    std::map<int, double> change;
    const nlohmann::json document = nlohmann::json::parse(review.out);
    for (const nlohmann::json& changed : document["changed"])
        change[changed["index"].get<int>()] = changed["loudness_change_lu"].get<double>();
    EXPECT_NEAR(change.at(5), 0.0, 0.1);
    EXPECT_NEAR(change.at(6), -std::stod(shortfall[1]), 0.1);
}

// Bad input is refused with the file and the reason, and leaves no page, whole or half.
TEST_F(ReportTest, ARefusedReportWritesNothing)
{
    const std::string page = dir.file("report.html");
    writeFile(dir.file("taken.html"), Bytes(3, 't'));
    const FailureCase cases[] = {
        {{"report", dir.file("missing.drs"), "-o", page}, 1,
         "zumel-cli: cannot open " + dir.file("missing.drs") + ": No such file or directory\n"},
        {{"report", archive, "-o", dir.file("taken.html")}, 1,
         "zumel-cli: " + dir.file("taken.html") + ": already exists (--force replaces it)\n"},
        {{"report", archive, "-o", dir.file("none/report.html")}, 1,
         "zumel-cli: cannot write " + dir.file("none/report.html") + ": No such file or directory\n"},
        {{"report", archive, "-o", "-", "--link"}, 2,
         "zumel-cli: report: a page on standard output carries its sounds inside it: --link needs a page file\n"},
        {{"report", archive, "-o", page, "--embed", "nan"}, 2, "zumel-cli: report: --embed takes 0 to 1024 MiB, not \"nan\"\n"},
        {{"report", archive, "-o", page, "--embed", "0x10"}, 2, "--embed takes 0 to 1024 MiB, not \"0x10\""},
        {{"report", archive, "-o", page, "--embed", "1025"}, 2, "--embed takes 0 to 1024 MiB, not \"1025\""},
    };
    expectFailures(cases);
    EXPECT_FALSE(fs::exists(page));
    EXPECT_EQ(readFile(dir.file("taken.html")), Bytes(3, 't'));

    // A disk that fills while the page is written leaves none behind.
    CliResult full = run({"report", archive, "-o", page}, [] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit {100000, 100000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "zumel-cli: cannot write " + page + ": File too large\n");
    EXPECT_FALSE(fs::exists(page));
}

// Past --embed, or with --link, the sounds are files beside the page, as extract writes them, in a
// folder of the page's own that the page names; past --embed the command says so.
TEST_F(ReportTest, SoundsPastTheEmbeddingLimitAreWrittenBesideThePage)
{
    for (const auto& args : {std::vector<std::string> {"--embed", "0"}, std::vector<std::string> {"--link"}}) {
        SCOPED_TRACE(args[0]);
        const std::string page = dir.file("report"); // a page may have any name
        std::vector<std::string> command = {"report", archive, "-o", page, "--force"};
        command.insert(command.end(), args.begin(), args.end());
        CliResult result = run(command);
        ASSERT_EQ(result.status, 0) << result.err;
        std::smatch folder;
        ASSERT_TRUE(std::regex_search(result.out, folder, std::regex("the sounds are in (report_files-[0-9a-f]{6}-[0-9a-f]{8})\n")))
            << result.out;
        const std::regex warned("zumel-cli: warning: the sounds come to [0-9.]+ MiB, more than --embed allows: they are "
                                "written to " + dir.file(folder[1]) + "\n");
        EXPECT_TRUE(args[0] == "--link" ? result.err.empty() : std::regex_match(result.err, warned)) << result.err;
        EXPECT_EQ(readFile(dir.path() / folder[1].str() / "017.wav"), entries[17]);
        EXPECT_EQ(namesIn(dir.path() / folder[1].str()).size(), std::size_t(DRSEntryCount));
        EXPECT_NE(readText(page).find("src=\"" + folder[1].str() + "/017.wav\""), std::string::npos);
        EXPECT_EQ(readText(page).find("data:audio/wav"), std::string::npos);
    }
    // On standard output the page carries its sounds inside it.
    CliResult printed = run({"report", archive, "-o", "-"});
    ASSERT_EQ(printed.status, 0) << printed.err;
    EXPECT_TRUE(printed.out.starts_with("<!DOCTYPE html>") && printed.out.ends_with("</html>\n"));
    EXPECT_NE(printed.out.find("src=\"data:audio/wav;base64,"), std::string::npos);
}

// The folder beside a page holds the sounds its players play and no others: an entry that does not
// decode, and one that decodes but no browser plays (A-law), have no player and no file.
TEST_F(ReportTest, TheSoundsBesideThePageAreTheOnesItsPlayersPlay)
{
    entries[3] = Bytes(3000, 0x5a);
    entries[4] = makeWav({.formatTag = 6, .bitsPerSample = 8, .samples = Bytes(4000, 0x55)});
    write("sounds.drs", makeDrs(entries));
    const std::string page = dir.file("linked.html");
    CliResult result = run({"report", archive, "-o", page, "--link"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string html = readText(page);
    std::smatch folder;
    ASSERT_TRUE(std::regex_search(html, folder, std::regex("src=\"(linked_files-[0-9a-f-]+)/")));
    std::vector<std::string> played;
    const std::regex source("src=\"" + folder[1].str() + "/([0-9]{3}\\.wav)\"");
    for (auto match = std::sregex_iterator(html.begin(), html.end(), source); match != std::sregex_iterator(); ++match)
        played.push_back((*match)[1]);
    std::sort(played.begin(), played.end());
    EXPECT_EQ(namesIn(dir.path() / folder[1].str()), played);
    EXPECT_EQ(played.size(), std::size_t(DRSEntryCount - 2));
    EXPECT_EQ(std::count_if(played.begin(), played.end(), [](const std::string& name) { return name == "003.wav" || name == "004.wav"; }), 0);
}

// A page's sounds are its own: a page of a like name (x.htm beside x.html) keeps its sounds, and a
// page that replaces another removes only the folder that one named.
TEST_F(ReportTest, APageRemovesOnlyTheSoundsOfThePageItReplaces)
{
    std::vector<Bytes> changed = entries;
    changed[3] = makeToneWav(8000, 1, 300);
    const std::string other = write("other.drs", makeDrs(changed));
    auto folderOf = [&](const std::string& page) {
        std::smatch named;
        const std::string html = readText(page);
        EXPECT_TRUE(std::regex_search(html, named, std::regex(R"(src="([^"/]+_files-[^"/]+)/)"))) << page;
        return dir.path() / named[1].str();
    };
    const std::string htm = dir.file("x.htm"), html = dir.file("x.html");
    ASSERT_EQ(run({"report", archive, "-o", htm, "--link"}).status, 0);
    ASSERT_EQ(run({"report", other, "-o", html, "--link"}).status, 0);
    const fs::path htmSounds = folderOf(htm), htmlSounds = folderOf(html);
    EXPECT_NE(htmSounds, htmlSounds);
    EXPECT_EQ(namesIn(htmSounds).size(), std::size_t(DRSEntryCount)) << "x.htm keeps its sounds";

    ASSERT_EQ(run({"report", other, "-o", htm, "--link", "--force"}).status, 0);
    EXPECT_FALSE(fs::exists(htmSounds)) << "the sounds of the page replaced go";
    EXPECT_EQ(readFile(folderOf(htm) / "003.wav"), changed[3]);
    EXPECT_EQ(namesIn(htmlSounds).size(), std::size_t(DRSEntryCount)) << "x.html keeps its sounds";
}

// A sound that starts late, ends long after its last sound, or was clipped and then scaled down is
// flagged, by limits of the command line's choosing.
TEST_F(ReportTest, TimingAndHiddenClippingAreFlagged)
{
    entries[3] = readFile(sox("late.wav", "synth 0.5 sine 440 vol 0.3 pad 1.48 0"));
    entries[4] = readFile(sox("long.wav", "synth 0.5 sine 440 vol 0.3 pad 0 2"));
    // Clipped at full scale, then brought down 6 dB: flat peaks at -6 dBFS, in both directions.
    Signal clipped = sine(22050, 1, 1.0, 220, 2.0);
    for (float& sample : clipped.samples)
        sample = std::clamp(sample, -1.0f, 1.0f) * 0.5f;
    writeAudio(dir.file("scaled.wav"), clipped, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    entries[5] = readFile(dir.file("scaled.wav"));
    entries[6] = readFile(sox("smooth.wav", "synth 1 sine 220 vol 0.5"));
    write("sounds.drs", makeDrs(entries));
    auto flagsOf = [&](const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"check", archive, "--audio", "--json"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::map<int, std::vector<std::string>> flags;
        const nlohmann::json document = nlohmann::json::parse(run(args).out);
        for (const nlohmann::json& warning : document["warnings"])
            flags[warning["index"]].push_back(std::string(warning["flag"]) + ": " + std::string(warning["text"]));
        return flags;
    };
    auto has = [](const std::vector<std::string>& flags, const std::string& kind) {
        return std::any_of(flags.begin(), flags.end(), [&](const std::string& flag) { return flag.starts_with(kind); });
    };
    std::map<int, std::vector<std::string>> flags = flagsOf({});
    EXPECT_TRUE(has(flags[3], "leading-silence: 1.480 s of silence before it starts")) << testing::PrintToString(flags[3]);
    EXPECT_TRUE(has(flags[4], "trailing-silence: 2.000 s of silence after it ends")) << testing::PrintToString(flags[4]);
    EXPECT_TRUE(has(flags[5], "clipped-below-full-scale: clipped below full scale: ")) << testing::PrintToString(flags[5]);
    EXPECT_NE(flags[5].front().find("samples on flat peaks at -6.0 dBFS"), std::string::npos) << flags[5].front();
    EXPECT_FALSE(has(flags[6], "clipped")) << "a smooth wave's crests are no flat peaks";
    // Limits of the user's own.
    flags = flagsOf({"--leading-silence", "2000", "--trailing-silence", "3000"});
    EXPECT_FALSE(has(flags[3], "leading-silence"));
    EXPECT_FALSE(has(flags[4], "trailing-silence"));
}

// check --audio --against judges only what changed, each entry against the one it replaces, and
// with --strict gates the change.
TEST_F(ReportTest, ACheckAgainstABaseJudgesOnlyTheChangeAgainstWhatItReplaces)
{
    const std::string base = write("base.drs", canonical);
    entries[3] = readFile(sox("longer.wav", "synth 2.5 sine 440 vol 0.3"));
    write("sounds.drs", makeDrs(entries));
    CliResult lenient = run({"check", archive, "--audio", "--against", base, "--json"});
    EXPECT_EQ(lenient.status, 0) << lenient.err;
    const nlohmann::json document = nlohmann::json::parse(lenient.out);
    ASSERT_EQ(document["changed"].size(), 1u);
    EXPECT_EQ(document["changed"][0]["index"], 3);
    for (const nlohmann::json& warning : document["warnings"]) {
        EXPECT_EQ(warning["index"], 3) << "only the changed entry is judged";
        if (warning["flag"] == "loudness") {
            EXPECT_TRUE(warning["replaced_lufs"].is_number());
            EXPECT_TRUE(warning["median_lufs"].is_null());
        }
    }
    const std::string text = run({"check", archive, "--audio", "--against", base}).out;
    EXPECT_NE(text.find("entry 003: warning: 2.500 s, "), std::string::npos) << text;
    EXPECT_NE(text.find(" times the "), std::string::npos) << text;
    EXPECT_EQ(run({"check", archive, "--audio", "--against", base, "--strict"}).status, 1);
    EXPECT_EQ(run({"check", base, "--audio", "--against", base, "--strict"}).status, 0) << "nothing changed, nothing flagged";
}

} // namespace
