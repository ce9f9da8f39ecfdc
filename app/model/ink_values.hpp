#pragma once
// The ink values under the pointer: what the old and the new page were compared on at one point,
// read from the samples files the views' helper writes beside the views (common/sample_file.hpp):
// the coverage of each ink in percent on a page compared on its plates, else its red, green and
// blue.

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

namespace tesmira {
class SampleFile;
}

namespace tesmira::app {

// One page at one point.
struct PointValues {
    bool plates = false;  // inks, each 0–255 of full coverage; else red, green and blue
    QStringList channels;
    QList<int> values;
};

// Reads points of one page's two samples files, which stay open while the same files are asked.
class PointSamples {
public:
    PointSamples();
    ~PointSamples();

    // The old and the new page at `point` of the views' canvas; nothing outside the page or where
    // a file cannot be read.
    std::optional<std::pair<PointValues, PointValues>> at(const QString& beforeFile, const QString& afterFile,
                                                          QPoint point);

private:
    struct Opened;
    std::unique_ptr<Opened> before_, after_;
};

// One line for the status: "C 20→30%　M 0%　Y 0%　K 100%　Gold 50%" (old → new where they differ;
// an ink on one side only "—" on the other), or "R 255→200　G 0　B 0" for colours.
QString inkValuesText(const PointValues& before, const PointValues& after);

}  // namespace tesmira::app
