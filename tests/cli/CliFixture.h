#pragma once

// Runs the real zumel-cli, in a folder of its own that holds a sample archive.

#include "tests/fixtures/Fixtures.h"

#include <gtest/gtest.h>

#include <span>
#include <sys/ptrace.h>

// The zumel-cli of this build, and its JSON Schema.
const std::string& zumelCli();
const std::string& zumelCliSchema();

struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};

// A command line that must fail: its exit status and a part of what it says on standard error.
struct FailureCase {
    std::vector<std::string> args;
    int status;
    std::string message;
};

class CliFixture : public ::testing::Test {
protected:
    // Runs zumel-cli with `args`; `inChild` runs in the child just before the program starts.
    CliResult run(const std::vector<std::string>& args, const std::function<void()>& inChild = {});
    // The two halves of run: starts the program and returns its process, and, once it has ended
    // with the wait status `status`, says what it said.
    pid_t start(const std::vector<std::string>& args, const std::function<void()>& inChild = {});
    CliResult collect(int status);
    // What a child does to see files as an ordinary user does: where the tests run as root, who
    // passes every permission check, it becomes nobody. The program then runs from a copy nobody
    // can reach, as the build's own may lie in a folder only root may enter.
    std::function<void()> asOrdinaryUser();
    // Runs zumel-cli under ptrace: `onCall` sees every system call on entry and on exit and says
    // how to go on; Refuse, on entry, makes the call fail with EINVAL without running it, as a
    // file system that does not take it answers. Status 126 means this machine lets no process be
    // traced.
    enum class Traced { Continue, Detach, Kill, Refuse };
    CliResult runTraced(const std::vector<std::string>& args,
                        const std::function<Traced(const __ptrace_syscall_info& call)>& onCall);
    // The same with standard output and error on a terminal of their own (a pseudo-terminal), as
    // a person sees them: `err` is what the terminal was sent.
    CliResult runOnTerminal(const std::vector<std::string>& args);
    std::string write(const std::string& name, const fixtures::Bytes& bytes);
    // Runs each case and checks its status, its message, and that the archive is untouched.
    void expectFailures(std::span<const FailureCase> cases);
    // The names in `folder`, sorted.
    static std::vector<std::string> namesIn(const std::filesystem::path& folder);
    // The SHA-256 of the bytes, as sha256sum gives it: a measure of our own hashes.
    std::string sha256Of(const fixtures::Bytes& bytes);

    fixtures::TempDir dir;
    std::string program = zumelCli(); // what start runs
    std::vector<fixtures::Bytes> entries = fixtures::sampleEntries();
    fixtures::Bytes canonical = fixtures::makeDrs(entries);
    std::string archive = write("sounds.drs", canonical);
};

// The file's entries are `expected`, back to back under a canonical directory.
void expectCanonical(const fixtures::Bytes& file, const std::vector<fixtures::Bytes>& expected);
