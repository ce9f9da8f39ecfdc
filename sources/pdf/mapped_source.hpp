#pragma once
// qpdf's reading of a mapped file (mapped_file.hpp), telling where it read last. qpdf hands a
// stream's raw bytes on as it reads them, so they can be found where they lie in the mapping and
// compared there, without a copy of their own.
#include <qpdf/BufferInputSource.hh>

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "pdf/mapped_file.hpp"

namespace tesmira::pdf {

class MappedSource : public BufferInputSource {
public:
    explicit MappedSource(std::shared_ptr<const MappedFile> file);

    size_t read(char* buffer, size_t length) override;

    // Where in the file the `length` bytes at `data` lie, when they are bytes of the last read
    // and the same as the file's there; nothing otherwise.
    std::optional<std::size_t> origin(const unsigned char* data, std::size_t length) const;

    const std::shared_ptr<const MappedFile>& file() const { return file_; }

    // The file's bytes from `at`, `length` of them; fewer where the file ends before.
    std::string_view bytes(std::size_t at, std::size_t length) const;

private:
    std::shared_ptr<const MappedFile> file_;
    // The last read: where it started in the file, and where its bytes went.
    std::size_t read_at_ = 0, read_length_ = 0;
    const char* read_into_ = nullptr;
};

}  // namespace tesmira::pdf
