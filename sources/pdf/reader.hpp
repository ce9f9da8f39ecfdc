#pragma once
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <filesystem>
#include <memory>

namespace tesmira::pdf {

class MappedFile;
class MappedSource;

struct Reader {
    std::shared_ptr<MappedSource> source;  // what qpdf reads, when not the file on disk
    std::unique_ptr<QPDF> qpdf;            // empty when the file is encrypted
    bool encrypted = false;                // any encryption at all, also one that opens without a password
};

// Opens a PDF for the checks before rendering. A file that does not open without a
// password counts as encrypted; every other failure is qpdf's own.
Reader open_reader(const std::filesystem::path& path);
// The same, reading the file's bytes where they are mapped (see mapped_file.hpp).
Reader open_reader(std::shared_ptr<const MappedFile> mapped);

// The page's /UserUnit, 1 when absent; a value that is no number is an error.
double user_unit(QPDFPageObjectHelper& page);

}  // namespace tesmira::pdf
