#pragma once

#include <stdexcept>
#include <string>

// The one failure type of the system. It carries the message the user is shown and, apart, the
// reason in the operating system's words (its errno text) where there is one, and the file the
// failure is about where there is one. The window shows the message, with the reason in its
// details; the command line says what failed, names the file once and adds the reason. The core
// raises it and never catches it; the user interface's top-level handler shows it.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message, std::string reason = {}, std::string file = {})
        : std::runtime_error(message), why(std::move(reason)), about(std::move(file))
    {
    }
    // Empty when the message says all there is to say.
    const std::string& reason() const { return why; }
    // The file the failure is about; empty when it is about none.
    const std::string& file() const { return about; }

private:
    std::string why;
    std::string about;
};

// A save in place that could not keep the file it replaces as the backup asked for: file() is the
// backup. Nothing was written.
class BackupFailure : public Exception {
public:
    using Exception::Exception;
};

// A save that failed after its backup was made anew: the file is as it was, and the backup holds
// it as it is, in place of the one it had. The file is the backup's.
class FailedAfterBackup : public Exception {
public:
    using Exception::Exception;
};
