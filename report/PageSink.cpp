/*
 * Carries a page's markup and embedded sounds to their destination through one virtual write.
 * PageFile collects the pieces in a buffer and hands them to an atomic writer, while standard
 * output takes them directly. For both, finish must come last, as it is where remaining data goes
 * out and late errors surface.
 */
#include "report/PageSink.h"

#include "platform/Exception.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Written out a megabyte at a time.
constexpr std::size_t PageBlock = 1 << 20;

} // namespace

PageSink& PageSink::operator<<(const Html& markup)
{
    write(markup.str());
    return *this;
}

void PageSink::writeBase64(const std::uint8_t* data, std::size_t size)
{
    // Whole groups of three bytes at a time, so that no padding falls in the middle.
    constexpr std::size_t Chunk = 3 * 65536;
    // Four characters for every three bytes, and one more for the zero that EVP_EncodeBlock puts
    // at the end.
    std::string encoded(4 * Chunk / 3 + 1, '\0');
    for (std::size_t at = 0; at < size; at += Chunk) {
        const auto length = static_cast<int>(std::min(Chunk, size - at));
        const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), data + at, length);
        write(std::string_view(encoded.data(), static_cast<std::size_t>(written)));
    }
}

PageFile::PageFile(const std::string& path, AtomicFileWriter::Existing existing)
    : path(path), writer(AtomicFileWriter::Links::Replace, existing)
{
    if (!writer.begin(path))
        writer.raise();
}

void PageFile::write(std::string_view bytes)
{
    buffer += bytes;
    if (buffer.size() >= PageBlock)
        flush();
}

void PageFile::flush()
{
    if (!writer.write(buffer.data(), buffer.size()))
        writer.raise();
    // Reached only after a successful write, since raise throws.
    buffer.clear();
}

void PageFile::finish()
{
    flush();
    if (!writer.commit())
        writer.raise();
}

void PageOnStandardOutput::write(std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }

void PageOnStandardOutput::finish()
{
    // Results of single fwrite calls are not looked at; the stream's error flag stays set and is
    // caught here.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        throw Exception("cannot write the page to standard output: " + std::string(std::strerror(errno)),
                        std::strerror(errno));
}
