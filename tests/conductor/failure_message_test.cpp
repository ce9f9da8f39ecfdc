/*
 * Checks failure_message, which turns a caught exception into the text shown to the user. Failures
 * from running out of space or quota, a read-only file system, or refused permission on the run's
 * own files become Japanese messages naming the folder concerned. The folder is chosen among the
 * run's output root, temporary folder, version folder and report folder, or else is the failing
 * file's parent. Memory exhaustion reported by the standard library, OpenCV or MuPDF becomes one
 * memory message, and other failures keep their own text. The file also checks is_machine_failure,
 * which separates these failures of the machine from failures caused by a file.
 */
#include "conductor/failure_message.hpp"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <functional>
#include <new>
#include <system_error>

#include "pdf/mupdf_document.hpp"
#include "vault/sqlite_database.hpp"

namespace fs = std::filesystem;
using tesmira::conductor::failure_message;
using tesmira::conductor::is_machine_failure;
using tesmira::conductor::RunFolders;

namespace {

// The fields are the output root, the temporary folder, the version folder and the report folder.
// The report folder lies inside the output root, so the deeper folder must win for files under it.
const RunFolders FOLDERS{
    "/home/a/Downloads", "/tmp", fs::path("/home/a/てすみら保存版"), fs::path("/home/a/Downloads/reports")};

// told returns the message for whatever the callable throws, or "no failure", so a case that
// forgets to throw shows up as a mismatch.
std::string told(const std::function<void()>& fail) {
    try {
        fail();
    } catch (const std::exception& failure) {
        return failure_message(failure, FOLDERS);
    }
    return "no failure";
}

// file_error builds a filesystem_error with a single path and an errno in the generic category,
// whose text the messages quote in parentheses.
fs::filesystem_error file_error(int number, const fs::path& path) {
    return fs::filesystem_error("cannot write", path, std::error_code(number, std::generic_category()));
}

}  // namespace

// EACCES is translated for the run's lock file in the output root but not for an ordinary input
// under it, so the choice depends on the failing file, not only on its folder. A file under no
// known folder is named by its parent, /mnt/x. A failure with no path gets the general disk
// message, with its what() text in parentheses.
TEST(FailureMessage, FullDisksUnwritableFoldersAndMemoryAreToldInJapanese) {
    const std::string full = "の空き容量が足りません。（No space left on device）";
    const struct {
        std::string what;
        std::function<void()> fail;
        std::string message;
    } cases[] = {
        {"a staged file in the output root",
         [] { throw file_error(ENOSPC, "/home/a/Downloads/.tesmira-pdf-0123/.tesmira-4567.pdf"); },
         "保存先「/home/a/Downloads」" + full},
        {"a job folder",
         [] { throw file_error(ENOSPC, "/tmp/tesmira-proof-0123/before.pdf"); },
         "一時フォルダー「/tmp」" + full},
        {"a version file",
         [] { throw file_error(EDQUOT, "/home/a/てすみら保存版/0123/versions/4567.pdf"); },
         "保存版フォルダー「/home/a/てすみら保存版」の空き容量が足りません。（Disk quota exceeded）"},
        {"a read-only output root",
         [] { throw file_error(EROFS, "/home/a/Downloads/.tesmira-pdf-0123.lock"); },
         "保存先「/home/a/Downloads」に書き込めません。（Read-only file system）"},
        {"an output root the run may not write",
         [] { throw file_error(EACCES, "/home/a/Downloads/.tesmira-pdf-0123.lock"); },
         "保存先「/home/a/Downloads」に書き込めません。（Permission denied）"},
        {"a change report's file, inside the output root",
         [] { throw file_error(ENOSPC, "/home/a/Downloads/reports/.r.pdf-Ab12Cd"); },
         "レポートの保存先「/home/a/Downloads/reports」" + full},
        {"somewhere else", [] { throw file_error(ENOSPC, "/mnt/x/y.pdf"); }, "「/mnt/x」" + full},
        {"without a path",
         [] { throw std::system_error(ENOSPC, std::generic_category(), "standard output"); },
         "ディスクの空き容量が足りません。（standard output: No space left on device）"},
        {"no memory", [] { throw std::bad_alloc(); }, "メモリが足りないため処理できませんでした。（std::bad_alloc）"},
        {"OpenCV's",
         [] { cv::error(cv::Error::StsNoMem, "Failed to allocate 9 bytes", "f", "a.cpp", 1); },
         "メモリが足りないため処理できませんでした。（Failed to allocate 9 bytes）"},
        {"MuPDF's refusal of one allocation beyond its limit",
         [] {
             // Asking for 2^30 + 1 = 1073741825 bytes is refused by MuPDF. run turns that refusal
             // into a C++ exception carrying MuPDF's text, which failure_message tells as lack of
             // memory.
             tesmira::pdf::MupdfContext mupdf;
             mupdf.run([&] { fz_free(mupdf.get(), fz_malloc(mupdf.get(), (std::size_t(1) << 30) + 1)); });
         },
         "メモリが足りないため処理できませんでした。（malloc of 1073741825 bytes failed）"},
        {"a full history",
         [] { throw tesmira::vault::SqliteError("database or disk is full", SQLITE_FULL); },
         "保存版フォルダー「/home/a/てすみら保存版」の空き容量が足りません。（database or disk is full）"},
        // Failures that are not these keep their own text.
        {"an input that cannot be read, inside the output root",
         [] { throw file_error(EACCES, "/home/a/Downloads/old/a.pdf"); },
         "filesystem error: cannot write: Permission denied [/home/a/Downloads/old/a.pdf]"},
        {"another MuPDF failure", [] { throw tesmira::pdf::MupdfError("cannot find page 9"); }, "cannot find page 9"},
        {"a refusal", [] { throw std::runtime_error("解像度を確認してください。"); }, "解像度を確認してください。"},
    };
    // Each case's label is printed on a mismatch, since the table is otherwise anonymous.
    for (const auto& c : cases) EXPECT_EQ(told(c.fail), c.message) << c.what;
}

// tesmira-compare without --output writes its results into a private folder in the temporary
// folder, which is then both its output root and its temporary folder: a failure in one of its
// temporary items is told as one of the temporary folder.
TEST(FailureMessage, OneFolderForBothIsNamedByTheItemThatFailed) {
    // The same folder is both output root and temporary folder, with no version or report folder
    // to match.
    const RunFolders same{"/tmp", "/tmp", std::nullopt, std::nullopt};
    const auto told_in = [&](const fs::path& path) { return failure_message(file_error(ENOSPC, path), same); };
    const std::string full = "の空き容量が足りません。（No space left on device）";
    // The item directly under the shared folder decides. tesmira-compare- and tesmira-proof- items
    // are the temporary folder's, even with a .tesmira-pdf- folder inside them, while a top-level
    // .tesmira-pdf- folder is the output root's.
    EXPECT_EQ(told_in("/tmp/tesmira-compare-0123/.tesmira-pdf-4567/a.pdf"), "一時フォルダー「/tmp」" + full);
    EXPECT_EQ(told_in("/tmp/tesmira-proof-0123/before.pdf"), "一時フォルダー「/tmp」" + full);
    EXPECT_EQ(told_in("/tmp/.tesmira-pdf-0123/a.pdf"), "保存先「/tmp」" + full);
}

// Among several pairs a pair's refusal is prefixed with its file's name; the machine's failures
// are not the file's and keep the words failure_message gives them.
TEST(FailureMessage, TheMachinesFailuresAreToldApartFromTheFiles) {
    // Memory, a full disk and a read-only folder count as the machine's failures. An unreadable
    // input, a MuPDF error and a plain refusal count as the file's.
    const struct {
        const char* what;
        std::function<void()> fail;
        bool machine;
    } cases[] = {
        {"no memory", [] { throw std::bad_alloc(); }, true},
        {"a full disk", [] { throw file_error(ENOSPC, "/mnt/x/y.pdf"); }, true},
        {"a read-only folder", [] { throw file_error(EROFS, "/mnt/x/y.pdf"); }, true},
        {"an input that cannot be read", [] { throw file_error(EACCES, "/home/a/old/a.pdf"); }, false},
        {"a damaged file", [] { throw tesmira::pdf::MupdfError("cannot find page 9"); }, false},
        {"a refusal", [] { throw std::runtime_error("解像度を確認してください。"); }, false},
    };
    for (const auto& c : cases) {
        try {
            c.fail();
            // A case that does not throw would otherwise pass silently, so it is flagged here.
            ADD_FAILURE() << c.what;
        } catch (const std::exception& failure) {
            EXPECT_EQ(is_machine_failure(failure), c.machine) << c.what;
        }
    }
}
