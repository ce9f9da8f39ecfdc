#pragma once
// A file's bytes mapped into memory, read only, as qpdf reads them through a buffer. qpdf reads
// a file on disk in pieces of at most 10 KB, each one or two system calls besides a seek and a
// tell; a reader of every stream of two 37 MB files made some 30,000 of them.
//
// The file must not shrink while it is mapped (reading beyond its new end ends the process), so
// only files that this program wrote itself and keeps to itself are mapped: a run's copies.
#include <qpdf/Buffer.hh>

#include <cstddef>
#include <filesystem>
#include <memory>

namespace tesmira::pdf {

class MappedFile {
public:
    // Throws std::filesystem::filesystem_error when the file cannot be opened or mapped.
    explicit MappedFile(const std::filesystem::path& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // A view of the bytes, for qpdf's BufferInputSource; it does not own them.
    Buffer& buffer() const { return *buffer_; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    void* bytes_ = nullptr;  // nothing mapped for an empty file
    std::size_t size_ = 0;
    std::unique_ptr<Buffer> buffer_;
};

}  // namespace tesmira::pdf
