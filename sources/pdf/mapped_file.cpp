/*
 * Opens the file read only, maps its whole length privately, and wraps the mapping in a qpdf
 * Buffer of that size. The destructor unmaps it. An empty file gets no mapping and an empty Buffer
 * instead.
 */
#include "pdf/mapped_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "common/descriptor.hpp"

namespace tesmira::pdf {
namespace {

// Takes errno as the failed call left it, so it must be called straight after that call.
[[noreturn]] void fail(const char* what, const std::filesystem::path& path) {
    throw std::filesystem::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

}  // namespace

MappedFile::MappedFile(const std::filesystem::path& path) : path_(path) {
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) fail("cannot open", path);
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) fail("cannot read", path);
    size_ = std::size_t(status.st_size);
    if (size_ > 0) {
        bytes_ = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, file.get(), 0);
        if (bytes_ == MAP_FAILED) {
            bytes_ = nullptr;
            fail("cannot map", path);
        }
    }
    // qpdf takes a buffer it may write to; a buffer input source only reads.
    try {
        buffer_ = size_ > 0 ? std::make_unique<Buffer>(static_cast<unsigned char*>(bytes_), size_)
                            : std::make_unique<Buffer>();
    } catch (...) {
        // A destructor does not run when its constructor throws, so the mapping is released here.
        if (bytes_) ::munmap(bytes_, size_);
        throw;
    }
}

MappedFile::~MappedFile() {
    if (bytes_) ::munmap(bytes_, size_);
}

}  // namespace tesmira::pdf
