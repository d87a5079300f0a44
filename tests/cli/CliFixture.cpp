/*
 * Runs the command-line program in a forked child and hands back its exit status and what it
 * wrote. The parts are start, a wait, and collect: start sends both output streams to files of
 * fixed names in the test's folder, and collect reads and removes them, so one run must be
 * collected before the next starts. run joins the three, runTraced puts a ptrace loop in the place
 * of the wait, and runOnTerminal lets run do the work but turns the streams to a pseudo-terminal.
 * The remaining functions prepare files for the tests and check archives.
 */
#include "tests/cli/CliFixture.h"

#include <fcntl.h>
#include <csignal>
#include <cstdlib>
#include <pty.h>
#include <sys/ptrace.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace fixtures;
namespace fs = std::filesystem;

const std::string& zumelCli()
{
    static const std::string program = builtFile(ZUMEL_CLI);
    return program;
}

const std::string& zumelCliSchema()
{
    static const std::string schema = builtFile(ZUMEL_SCHEMA);
    return schema;
}

namespace {

constexpr uid_t Nobody = 65534;

// zumel-cli copied once into a folder every user may enter.
const std::string& reachableZumelCli()
{
    static const TempDir folder;
    // Made on the first call and shared by the later ones. The folder is static as well, so it
    // lasts as long as the path that points into it.
    static const std::string copy = [] {
        const std::string path = folder.file("zumel-cli");
        fs::copy_file(zumelCli(), path);
        fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                           fs::perms::others_read | fs::perms::others_exec);
        return path;
    }();
    return copy;
}

} // namespace

std::function<void()> CliFixture::asOrdinaryUser()
{
    // An empty function tells start that there is nothing to do in the child.
    if (::geteuid() != 0)
        return {};
    // This changes the member, so later runs of the same test use the copy too.
    program = reachableZumelCli();
    return [] {
        // The group goes first: once the user is no longer root, the process may not change its
        // group.
        if (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
            ::_exit(99);
    };
}

CliResult CliFixture::run(const std::vector<std::string>& args, const std::function<void()>& inChild)
{
    int status = 0;
    ::waitpid(start(args, inChild), &status, 0);
    return collect(status);
}

pid_t CliFixture::start(const std::vector<std::string>& args, const std::function<void()>& inChild)
{
    const std::string out = dir.file("stdout.txt"), err = dir.file("stderr.txt");
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDOUT_FILENO);
        ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
        // This comes after the output files are opened, so a child that gives up its rights can
        // still write to them, and one that redirects the streams again has the last word.
        if (inChild)
            inChild();
        // The pointers lead into program and args, which stay alive in the child until execv
        // replaces it. The first is the program's own path, and a null ends the list.
        std::vector<char*> argv {const_cast<char*>(program.c_str())};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return child;
}

CliResult CliFixture::collect(int status)
{
    const std::string out = dir.file("stdout.txt"), err = dir.file("stderr.txt");
    // A program ended by a signal has no exit status and is reported as -1.
    CliResult result {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readText(out), readText(err)};
    // With both files gone, a test that lists the folder finds only its own files and those the
    // program left.
    fs::remove(out);
    fs::remove(err);
    return result;
}

namespace {

// The call at its entry runs as no call at all (number -1), and at its exit returns -EINVAL.
void refuseCall(pid_t child, const __ptrace_syscall_info& call)
{
#if defined(__x86_64__)
    if (call.op != PTRACE_SYSCALL_INFO_ENTRY)
        return;
    user_regs_struct registers {};
    ::ptrace(PTRACE_GETREGS, child, nullptr, &registers);
    // At the entry stop the kernel takes the call's number from orig_rax, and -1 matches no call.
    registers.orig_rax = static_cast<unsigned long long>(-1);
    ::ptrace(PTRACE_SETREGS, child, nullptr, &registers);
    // The exit stop is waited for here, so onCall is not shown the exit of a call it refused.
    int status = 0;
    ::ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);
    ::waitpid(child, &status, 0);
    ::ptrace(PTRACE_GETREGS, child, nullptr, &registers);
    // The result travels in rax as a negative error number, which the C library turns into errno.
    registers.rax = static_cast<unsigned long long>(-EINVAL);
    ::ptrace(PTRACE_SETREGS, child, nullptr, &registers);
#else
#error "a refused system call is made with the registers of x86-64"
#endif
}

} // namespace

CliResult CliFixture::runTraced(const std::vector<std::string>& args,
                                const std::function<Traced(const __ptrace_syscall_info& call)>& onCall)
{
    // The child stops itself before exec, so the parent can set its options before the program's
    // first call.
    const pid_t child = start(args, [] {
        // LeakSanitizer cannot work in a traced process, and would end it with status 1.
        const char* options = std::getenv("ASAN_OPTIONS");
        ::setenv("ASAN_OPTIONS", (std::string(options ? options : "") + ":detect_leaks=0").c_str(), 1);
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            ::_exit(126);
        ::raise(SIGSTOP);
    });
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child ended without stopping, as with status 126 when tracing is not allowed.
    if (!WIFSTOPPED(status))
        return collect(status);
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    // Each system call stops twice, on entry and on exit.
    for (;;) {
        ::ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);
        if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status))
            break;
        // PTRACE_O_TRACESYSGOOD adds 0x80 to the signal of a system call stop, which tells it from
        // an ordinary SIGTRAP. Other stops are resumed without delivering their signal.
        if (WSTOPSIG(status) != (SIGTRAP | 0x80))
            continue; // the stop of exec: not passed on
        __ptrace_syscall_info call {};
        ::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof call, &call);
        Traced next = onCall(call);
        if (next == Traced::Refuse) {
            refuseCall(child, call);
            next = Traced::Continue;
        }
        if (next == Traced::Kill)
            ::kill(child, SIGKILL);
        if (next == Traced::Detach)
            ::ptrace(PTRACE_DETACH, child, nullptr, nullptr);
        // After Kill or Detach there are no more calls to look at, only the end to wait for.
        if (next != Traced::Continue) {
            ::waitpid(child, &status, 0);
            break;
        }
    }
    return collect(status);
}

CliResult CliFixture::runOnTerminal(const std::vector<std::string>& args)
{
    int terminal = -1, side = -1;
    if (::openpty(&terminal, &side, nullptr, nullptr, nullptr) != 0)
        return {};
    // These redirections replace the files set up by start, so out stays empty and both streams
    // arrive in err.
    CliResult result = run(args, [side] {
        ::dup2(side, STDOUT_FILENO);
        ::dup2(side, STDERR_FILENO);
    });
    ::close(side);
    // The terminal reports the end of what was sent once the program has gone.
    char buffer[4096];
    // With the parent's copy of the side closed and the program gone, read fails once the buffer
    // is empty, and the loop ends.
    for (ssize_t got; (got = ::read(terminal, buffer, sizeof buffer)) > 0;)
        result.err.append(buffer, static_cast<std::size_t>(got));
    ::close(terminal);
    return result;
}

void CliFixture::expectFailures(std::span<const FailureCase> cases)
{
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        CliResult result = run(c.args);
        EXPECT_EQ(result.status, c.status);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(readFile(archive), canonical);
    }
}

// This also runs while the fixture is being built, to make the sample archive, so dir must be
// declared before archive.
std::string CliFixture::write(const std::string& name, const Bytes& bytes)
{
    std::string path = dir.file(name);
    writeFile(path, bytes);
    return path;
}

std::vector<std::string> CliFixture::namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder))
        names.push_back(item.path().filename().string());
    // A directory is listed in no set order, and the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

std::string CliFixture::sha256Of(const Bytes& bytes)
{
    const std::string path = dir.file("hashed.bin");
    writeFile(path, bytes);
    // The digest is the first 64 characters of the tool's line; the file name after it is not
    // read. A failed command gives a shorter string, not one padded with spaces.
    std::string digest(64, ' ');
    FILE* pipe = ::popen(("sha256sum " + path).c_str(), "r");
    const std::size_t read = std::fread(digest.data(), 1, digest.size(), pipe);
    ::pclose(pipe);
    fs::remove(path);
    return digest.substr(0, read);
}

void expectCanonical(const Bytes& file, const std::vector<Bytes>& expected)
{
    EXPECT_EQ(directoryMismatch(file, expected), "");
    for (int i = 0; i < DRSEntryCount; ++i)
        EXPECT_EQ(readRecord(file, i).Id, DRSFirstId + i);
}
