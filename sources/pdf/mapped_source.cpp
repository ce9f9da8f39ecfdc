/*
 * Reads through BufferInputSource over the mapped bytes, recording the file offset, destination
 * and length of each latest read. origin() maps a pointer into that destination back to a file
 * offset, and bytes() gives views straight into the mapping, kept alive by the shared file.
 */
#include "pdf/mapped_source.hpp"

#include <algorithm>
#include <cstring>
#include <functional>

namespace tesmira::pdf {

MappedSource::MappedSource(std::shared_ptr<const MappedFile> file)
    : BufferInputSource(file->path().string(), &file->buffer()), file_(std::move(file)) {}

size_t MappedSource::read(char* buffer, size_t length) {
    // Taken before the read moves the position past it.
    const qpdf_offset_t at = tell();
    const size_t read = BufferInputSource::read(buffer, length);
    read_at_ = std::size_t(at);
    read_into_ = buffer;
    read_length_ = read;
    return read;
}

std::optional<std::size_t> MappedSource::origin(const unsigned char* data, std::size_t length) const {
    const auto* start = reinterpret_cast<const char*>(data);
    const std::less_equal<const char*> not_after;
    // std::less_equal orders any two pointers, even ones into unrelated buffers.
    if (!read_into_ || !not_after(read_into_, start) || !not_after(start + length, read_into_ + read_length_))
        return std::nullopt;
    // For example, a read of 100 bytes from offset 5000 into p puts data at p+40 at offset 5040.
    const std::size_t at = read_at_ + std::size_t(start - read_into_);
    const std::string_view there = bytes(at, length);
    if (there.size() != length || std::memcmp(there.data(), start, length) != 0) return std::nullopt;
    return at;
}

std::string_view MappedSource::bytes(std::size_t at, std::size_t length) const {
    const Buffer& buffer = file_->buffer();
    const std::size_t size = buffer.getSize();
    if (at >= size) return {};
    return {reinterpret_cast<const char*>(buffer.getBuffer()) + at, std::min(length, size - at)};
}

}  // namespace tesmira::pdf
