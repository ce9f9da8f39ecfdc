/*
 * Reads one canvas point from the samples files of an old and a new page and turns the pair into
 * one status line. PointSamples::at keeps one opened SampleFile per side and reopens it only when
 * that side's path changes. It converts the file's layout and the bytes at the point into a
 * PointValues. inkValuesText then merges the two sides' channels and formats each one, in percent
 * when both sides are plates. The parts are joined with ideographic spaces.
 */
#include "app/model/ink_values.hpp"

#include <QFile>

#include <cmath>
#include <exception>

#include "common/sample_file.hpp"

namespace tesmira::app {
namespace {

// The process inks by their initials, as on a densitometer.
QString shortName(const QString& channel) {
    static const QStringList long_names{"Cyan", "Magenta", "Yellow", "Black", "Red", "Green", "Blue"};
    static const QStringList short_names{"C", "M", "Y", "K", "R", "G", "B"};
    // A channel outside the list, such as a spot ink, keeps its full name.
    const qsizetype at = long_names.indexOf(channel);
    return at >= 0 ? short_names[at] : channel;
}

std::optional<int> valueOf(const PointValues& point, const QString& channel) {
    const qsizetype at = point.channels.indexOf(channel);
    // A channel that this side lacks gives nothing, which shown() turns into a dash.
    return at >= 0 ? std::optional(point.values[at]) : std::nullopt;
}

// Coverage in whole percent; a colour as it is.
QString shown(std::optional<int> value, bool plates) {
    if (!value) return QStringLiteral("—");
    // Plates are scaled from 0–255 to a rounded percent: 51 gives 20, and 128 gives 50.196, so 50.
    // Colours are shown raw.
    return plates ? QString::number(std::lround(*value * 100.0 / 255.0)) : QString::number(*value);
}

}  // namespace

struct PointSamples::Opened {
    QString path;
    SampleFile file;
    // The SampleFile gets the path in the local file-name encoding; a failure to open throws,
    // which at() catches.
    explicit Opened(const QString& name) : path(name), file(QFile::encodeName(name).toStdString()) {}
};

PointSamples::PointSamples() = default;
PointSamples::~PointSamples() = default;

std::optional<std::pair<PointValues, PointValues>> PointSamples::at(const QString& beforeFile, const QString& afterFile,
                                                                    QPoint point) {
    const auto read = [&](std::unique_ptr<Opened>& opened, const QString& path) -> std::optional<PointValues> {
        try {
            // The open file is reused while the path is unchanged; a failed open clears the cached
            // side so the next call tries again.
            if (!opened || opened->path != path) opened = std::make_unique<Opened>(path);
        } catch (const std::exception&) {
            opened.reset();
            return std::nullopt;
        }
        // No samples at this point leaves the whole pair empty.
        const std::optional<std::vector<std::uint8_t>> samples = opened->file.at(point.x(), point.y());
        if (!samples) return std::nullopt;
        PointValues values;
        // Only a layout whose kind is exactly "plates" counts as inks.
        values.plates = opened->file.layout().kind == "plates";
        for (const std::string& channel : opened->file.layout().channels)
            values.channels.append(QString::fromStdString(channel));
        for (const std::uint8_t sample : *samples) values.values.append(sample);
        return values;
    };
    // Both sides are read even when the first fails, so each side's cache follows its own path.
    std::optional<PointValues> before = read(before_, beforeFile), after = read(after_, afterFile);
    // One side missing gives nothing, never a half line.
    if (!before || !after) return std::nullopt;
    return std::pair(std::move(*before), std::move(*after));
}

QString inkValuesText(const PointValues& before, const PointValues& after) {
    // The old side's channels come first and the new side's extra ones follow in their order, so
    // "C M Y K" against "C M Y K Gold" puts Gold last.
    QStringList channels = before.channels;
    for (const QString& channel : after.channels)
        if (!channels.contains(channel)) channels.append(channel);
    // Percent is used only when both sides are plates; a mixed pair shows raw values with no unit.
    const bool plates = before.plates && after.plates;
    QStringList parts;
    for (const QString& channel : channels) {
        const QString old = shown(valueOf(before, channel), plates), now = shown(valueOf(after, channel), plates);
        const QString unit = plates ? QStringLiteral("%") : QString();
        // Equal texts are shown once: 51 and 77 give "C 20→30%", and an ink on the new side only
        // gives "Gold —→50%".
        parts.append(shortName(channel) + QLatin1Char(' ') + (old == now ? old : old + QStringLiteral("→") + now) +
                     unit);
    }
    return parts.join(QStringLiteral("\u3000"));
}

}  // namespace tesmira::app
