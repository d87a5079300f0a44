#pragma once

// Runs the real zumel-cli, in a folder of its own that holds a sample archive.

#include "tests/fixtures/Fixtures.h"

#include <gtest/gtest.h>

struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};

class CliFixture : public ::testing::Test {
protected:
    // Runs zumel-cli with `args`; `inChild` runs in the child just before the program starts.
    CliResult run(const std::vector<std::string>& args, const std::function<void()>& inChild = {});
    std::string write(const std::string& name, const fixtures::Bytes& bytes);
    // The names in `folder`, sorted.
    static std::vector<std::string> namesIn(const std::filesystem::path& folder);

    fixtures::TempDir dir;
    std::vector<fixtures::Bytes> entries = fixtures::sampleEntries();
    fixtures::Bytes canonical = fixtures::makeDrs(entries);
    std::string archive = write("sounds.drs", canonical);
};

// The file's entries are `expected`, back to back under a canonical directory.
void expectCanonical(const fixtures::Bytes& file, const std::vector<fixtures::Bytes>& expected);
