/*
 * Opens a PDF with qpdf, from a path or from a mapped file, and tells whether it is encrypted. An
 * encrypted file leaves the reader without a QPDF, whether it fails for want of a password or
 * opens without one. Every other failure propagates to the caller.
 */
#include "pdf/reader.hpp"

#include <qpdf/QPDFExc.hh>

#include <stdexcept>

#include "pdf/mapped_source.hpp"

namespace tesmira::pdf {
namespace {

// A reader of what `process` gives qpdf to read.
template <typename Process>
Reader opened(Reader reader, const Process& process) {
    auto qpdf = std::make_unique<QPDF>();
    qpdf->setSuppressWarnings(true);
    try {
        process(*qpdf);
    } catch (const QPDFExc& error) {
        // Only a password failure becomes an answer; qpdf's other failures are rethrown.
        if (error.getErrorCode() != qpdf_e_password) throw;
        reader.encrypted = true;
        return reader;
    }
    reader.encrypted = qpdf->isEncrypted();
    if (!reader.encrypted) reader.qpdf = std::move(qpdf);
    return reader;
}

}  // namespace

Reader open_reader(const std::filesystem::path& path) {
    return opened(Reader(), [&](QPDF& qpdf) { qpdf.processFile(path.c_str()); });
}

Reader open_reader(std::shared_ptr<const MappedFile> mapped) {
    Reader reader;
    reader.source = std::make_shared<MappedSource>(std::move(mapped));
    // The source is copied out first because `reader` is moved into `opened`; the lambda then
    // reads this copy.
    auto source = reader.source;
    return opened(std::move(reader), [&](QPDF& qpdf) { qpdf.processInputSource(source); });
}

double user_unit(QPDFPageObjectHelper& page) {
    QPDFObjectHandle unit = page.getObjectHandle().getKey("/UserUnit");
    // A missing /UserUnit means 1.0, while a value that is not a number throws.
    if (unit.isNull()) return 1.0;
    if (!unit.isNumber()) throw std::runtime_error("could not convert /UserUnit to a number: " + unit.unparse());
    return unit.getNumericValue();
}

}  // namespace tesmira::pdf
