/*
 * Reads, writes and copies whole files, and manages the files and folders a run creates. Stream
 * reads and writes sit beside POSIX calls on descriptors held in Descriptor objects, and every
 * failure throws std::filesystem::filesystem_error naming the path and the errno reason. New files
 * are first written under a private name beside the target and guarded by NewFile, which unlinks
 * them unless keep() is called after the rename succeeds. write_file_atomically lets that rename
 * replace the target, while publish_file refuses an existing name and syncs both file and folder.
 * TemporaryFolder ties a folder to an OwnerLock and removes it when it goes.
 */
#include "common/files.hpp"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include "common/errors.hpp"

namespace tesmira {

std::string read_text_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::filesystem::filesystem_error("cannot open", path, std::error_code(errno, std::generic_category()));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only bad() counts as a failure, because running into the end of the file is how the read
    // above finishes.
    if (in.bad())
        throw std::filesystem::filesystem_error("cannot read", path, std::error_code(errno, std::generic_category()));
    return text;
}

void write_text_file(const std::filesystem::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::filesystem::filesystem_error(
            "cannot open for writing", path, std::error_code(errno, std::generic_category()));
    out.write(text.data(), std::streamsize(text.size()));
    // close() flushes the stream's buffer, so a write error that appears only at the flush is
    // caught by the check that follows.
    out.close();
    if (!out)
        throw std::filesystem::filesystem_error("cannot write", path, std::error_code(errno, std::generic_category()));
}

}  // namespace tesmira

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/descriptor.hpp"

namespace tesmira {
namespace {

// errno is read when the error is built, so call this straight after the failing system call,
// before anything else can change errno.
[[noreturn]] void fail(const char* what, const std::filesystem::path& path) {
    throw std::filesystem::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

// Writes all `size` bytes to `fd`, the file `path`.
void write_all(int fd, const char* data, std::size_t size, const std::filesystem::path& path) {
    // write() may accept fewer bytes than asked, so the loop resumes from `written`. EINTR retries
    // the same slice, and any other error throws.
    for (std::size_t written = 0; written < size;) {
        const ssize_t w = ::write(fd, data + written, size - written);
        if (w < 0) {
            if (errno == EINTR) continue;
            fail("cannot write", path);
        }
        written += std::size_t(w);
    }
}

// A file of this process's, removed when it goes unless it was kept.
class NewFile {
public:
    explicit NewFile(std::filesystem::path path) : path_(std::move(path)) {}
    ~NewFile() {
        if (!kept_) ::unlink(path_.c_str());
    }
    // The moved-from object is marked kept, so only the new owner unlinks the file; a NewFile
    // returned by value is therefore removed once, not twice.
    NewFile(NewFile&& other) noexcept : path_(std::move(other.path_)), kept_(other.kept_) { other.kept_ = true; }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    void keep() { kept_ = true; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    bool kept_ = false;
};

}  // namespace

TemporaryFolder::TemporaryFolder(std::string_view prefix)
    : path_(new_item_name(std::filesystem::temp_directory_path(), prefix)) {
    owner_.emplace(path_);
    make_folder(path_);
}

// The error_code overload swallows failures, because this destructor may run while an exception
// unwinds. A folder already removed by remove() is skipped.
TemporaryFolder::~TemporaryFolder() {
    if (removed_) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// The throwing remove_all is used here: on failure, removed_ stays false and the owner lock is
// still held, so the destructor tries again.
void TemporaryFolder::remove() {
    std::filesystem::remove_all(path_);
    removed_ = true;
    owner_->release();
}

void rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    // RENAME_NOREPLACE makes the check for an existing `to` and the rename a single kernel step.
    // AT_FDCWD resolves relative paths against the working folder.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
        throw std::filesystem::filesystem_error(
            "cannot rename", from, to, std::error_code(errno, std::generic_category()));
}

void sync_folder(const std::filesystem::path& folder) {
    const Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) fail("cannot open", folder);
    if (::fsync(fd.get()) != 0) fail("cannot sync", folder);
}

namespace {

// Copies what a regular file holds inside the kernel, its bytes never passing through this
// process, as far as the kernel does so; the plain copy after it takes whatever is left and
// tells a failure to read from one to write.
void copy_in_kernel(int in, int out) {
    struct stat status {};
    if (::fstat(in, &status) != 0 || !S_ISREG(status.st_mode)) return;
    for (off_t left = status.st_size; left > 0;) {
        // Passing no offsets advances both files' positions, so the read loop in copy_content
        // resumes where this stopped. A non-regular input, a return of 0 or any error other than
        // EINTR leaves the remaining bytes to that loop.
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t(left), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        left -= n;
    }
}

}  // namespace

void copy_content(const std::filesystem::path& from, const std::filesystem::path& to, bool synced,
                  const std::function<void()>& both_open) {
    const Descriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) fail("cannot open", from);
    Descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.valid()) fail("cannot create", to);
    // At this point `to` already exists, empty, so a caller that tracks it from here can also
    // clean up a copy that fails later.
    if (both_open) both_open();
    copy_in_kernel(in.get(), out.get());
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot read", from);
        }
        // A read of 0 bytes marks the end, whether copy_in_kernel copied all of the file, part of
        // it or none of it.
        if (n == 0) break;
        write_all(out.get(), buffer.data(), std::size_t(n), to);
    }
    if (synced && ::fsync(out.get()) != 0) fail("cannot sync", to);
    // The result of close is checked because a delayed write error can first appear there.
    if (::close(out.release()) != 0) fail("cannot write", to);
}

namespace {

// A new private file beside `path` holding `bytes`, created exclusively (O_EXCL: a name that
// exists, a planted link among them, is never opened), optionally forced to disk.
NewFile private_file_beside(const std::filesystem::path& path, std::string_view bytes, bool synced) {
    // For "/a/report.pdf" the template is "/a/.report.pdf-XXXXXX". mkostemp replaces the X's
    // inside `name` itself, which is why NewFile is given `name` afterwards.
    std::string name = (path.parent_path() / ("." + path.filename().string() + "-XXXXXX")).string();
    Descriptor out(::mkostemp(name.data(), O_CLOEXEC));
    if (!out.valid()) fail("cannot create a file beside", path);
    // Guarding the file straight after it is created means a throw from writing, syncing or
    // closing unlinks the partial file.
    NewFile written(name);
    write_all(out.get(), bytes.data(), bytes.size(), name);
    if (synced && ::fsync(out.get()) != 0) fail("cannot sync", name);
    if (::close(out.release()) != 0) fail("cannot write", name);
    return written;
}

}  // namespace

void write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
    // The private file is not synced here, unlike in publish_file. If rename throws, `written`
    // still unlinks it.
    NewFile written(private_file_beside(path, bytes, false));
    if (::rename(written.path().c_str(), path.c_str()) != 0)
        throw std::filesystem::filesystem_error(
            "cannot rename", written.path(), path, std::error_code(errno, std::generic_category()));
    written.keep();
}

void publish_file(const std::filesystem::path& path, std::string_view bytes) {
    NewFile written(private_file_beside(path, bytes, true));
    rename_no_replace(written.path(), path);
    written.keep();
    // The folder sync makes the new name durable. For a bare name such as "out.pdf", parent_path()
    // is empty, so the working folder "." is synced instead.
    sync_folder(path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path());
}

std::string read_regular_file(const std::filesystem::path& path, std::size_t max_bytes) {
    const auto failure = [&](const char* what, int code) {
        return std::filesystem::filesystem_error(what, path, std::error_code(code, std::generic_category()));
    };
    // Non-blocking, so that opening a FIFO without a writer returns at once.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file.valid()) throw failure("cannot open", errno);
    const int fd = file.get();
    struct stat info {};
    if (::fstat(fd, &info) != 0) throw failure("cannot read attributes", errno);
    // A folder is reported with EISDIR rather than the EINVAL that the other non-regular files
    // get.
    if (S_ISDIR(info.st_mode)) throw failure("cannot read", EISDIR);
    if (!S_ISREG(info.st_mode)) throw failure("not a regular file", EINVAL);
    const std::string too_large = "larger than " + std::to_string(max_bytes) + " bytes";
    if (std::uintmax_t(info.st_size) > max_bytes) throw failure(too_large.c_str(), EFBIG);
    // Read to the end, in case the file grew since it was measured.
    std::string bytes(max_bytes + 1, '\0');
    std::size_t size = 0;
    // The buffer holds one byte more than the limit, so a file that grew past it is caught. With
    // max_bytes 10, reading an 11th byte makes size 11, and the check below throws EFBIG.
    while (size < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + size, bytes.size() - size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw failure("cannot read", errno);
        if (n == 0) break;
        size += std::size_t(n);
    }
    if (size > max_bytes) throw failure(too_large.c_str(), EFBIG);
    bytes.resize(size);
    return bytes;
}

void make_folder(const std::filesystem::path& path, unsigned mode) {
    // The kernel applies the process umask to `mode`. An existing name fails with EEXIST.
    if (::mkdir(path.c_str(), mode_t(mode)) != 0) fail("cannot create folder", path);
}

std::filesystem::path absolute_path(const std::filesystem::path& path) {
    // An empty path names the working folder, as it does for the shell.
    return path.empty() ? std::filesystem::current_path() : std::filesystem::absolute(path);
}

std::filesystem::path resolved(const std::filesystem::path& path) {
    // weakly_canonical resolves links along the part of the path that exists and normalizes the
    // rest lexically.
    return std::filesystem::weakly_canonical(absolute_path(path));
}

std::filesystem::path output_root_folder(const std::filesystem::path& output_root) {
    std::filesystem::path root = resolved(output_root);
    // A missing path also fails here, since is_directory is false for it.
    if (!std::filesystem::is_directory(root)) throw UserError("ダウンロードフォルダーが見つかりません。");
    return root;
}

}  // namespace tesmira
