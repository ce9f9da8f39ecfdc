/*
 * Writes sample PDFs for the app tests through the fixture builders, first making every missing
 * folder above the target path so tests can name files in folders not yet created.
 */
#include "model_test_support.hpp"

#include <QDir>
#include <QFileInfo>

#include "fixtures/hostile_pdfs.hpp"
#include "fixtures/pdf_builder.hpp"

namespace tesmira::app::testing {

void writeSamplePdf(const QString& path, int pages, int variant, double width, double height) {
    // absolutePath is the file's folder, so a relative path gets its folder made too.
    QDir().mkpath(QFileInfo(path).absolutePath());
    fixtures::write_sample_pdf(path.toStdString(), pages, variant, width, height);
}

void writeSampleThenEndlessPdf(const QString& path, int plain, int endless, int variant, double width, double height) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    fixtures::write_sample_then_endless_pdf(path.toStdString(), plain, endless, variant, width, height);
}

}  // namespace tesmira::app::testing
