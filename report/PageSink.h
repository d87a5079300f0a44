#pragma once

// Where a page is written as it is made: a file put in place whole when finished, standard
// output, or memory. Markup goes in as Html; an embedded sound goes in as Base64, written a block
// at a time so that no page-sized buffer is ever needed.

#include "platform/AtomicFile.h"
#include "report/Html.h"

#include <cstdint>
#include <string>

class PageSink {
public:
    virtual ~PageSink() = default;
    PageSink& operator<<(const Html& markup);
    // The bytes in Base64, as a data URI's payload (which needs no escaping).
    void writeBase64(const std::uint8_t* data, std::size_t size);

protected:
    virtual void write(std::string_view bytes) = 0;
};

// The page's file: whole at its name when finished, or not at all.
class PageFile : public PageSink {
public:
    PageFile(const std::string& path, AtomicFileWriter::Existing existing);
    // Puts the page in place; raises Exception naming it when it cannot.
    void finish();

private:
    void write(std::string_view bytes) override;
    void flush();
    std::string path;
    AtomicFileWriter writer;
    std::string buffer;
};

// The page on standard output.
class PageOnStandardOutput : public PageSink {
public:
    // Raises Exception when standard output could not take all of it.
    void finish();

private:
    void write(std::string_view bytes) override;
};

// The page in memory, for tests and the fuzzer.
class PageInMemory : public PageSink {
public:
    const std::string& page() const { return text; }

private:
    void write(std::string_view bytes) override { text += bytes; }
    std::string text;
};
