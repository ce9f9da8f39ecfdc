#include "app/model/review_file.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <exception>

#include "common/errors.hpp"
#include "common/files.hpp"
#include "common/json_reading.hpp"

namespace tesmira::app {
namespace {

constexpr qint64 VERSION = 1;
// The worker's "complete" line is at most 32 MiB; with a record per change and its comment a
// review stays well below this.
constexpr std::size_t MAX_REVIEW_BYTES = 64 << 20;

constexpr QFileDevice::Permissions PRIVATE_FOLDER =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

QString text(const Json& value) {
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// The folders below the data folder made as needed and kept private.
bool makePrivateFolders() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty() || !QDir().mkpath(reviewsFolder())) return false;
    for (const QString& folder : {data + QStringLiteral("/tesmira"), reviewsFolder()})
        if (!QFile::setPermissions(folder, PRIVATE_FOLDER)) return false;
    return true;
}

Json document(const Review& review) {
    Json stored = Json::object();
    stored["version"] = VERSION;
    stored["result_folder"] = review.resultFolder.toStdString();
    stored["created_at"] = review.createdAt.toStdString();
    stored["compared_at"] = review.comparedAt;
    stored["before"] = review.before;
    stored["after"] = review.after;
    stored["settings"] = review.settings;
    stored["run"] = review.run;
    stored["marks"] = review.marks;
    return stored;
}

// The file names of a list: none where there is no list, nothing for anything but texts.
std::optional<std::vector<std::string>> names(const Json& list) {
    std::vector<std::string> read;
    if (list.is_null()) return read;
    if (!list.is_array()) return std::nullopt;
    for (const Json& name : list) {
        if (!name.is_string()) return std::nullopt;
        read.push_back(name.get<std::string>());
    }
    return read;
}

[[noreturn]] void refuse(const QString& reason) {
    throw UserError((QStringLiteral("確認の記録を読み込めません（") + reason + QStringLiteral("）。")).toStdString());
}

}  // namespace

QString reviewsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/tesmira/reviews");
}

QString reviewFileOf(const QString& resultFolder) {
    return reviewsFolder() + QLatin1Char('/') + QFileInfo(QDir::cleanPath(resultFolder)).fileName() +
           QStringLiteral(".json");
}

std::optional<QString> writeReview(const QString& path, const Review& review) {
    if (!makePrivateFolders()) return QStringLiteral("フォルダーを作成できません");
    // Texts are as the worker wrote them (names in their written form) or as the operator
    // typed them; a text that is no UTF-8 is replaced, never a reason to lose the marks.
    const std::string bytes = document(review).dump(-1, ' ', false, Json::error_handler_t::replace);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !file.commit())
        return file.errorString();
    return std::nullopt;
}

Review readReview(const QString& path) {
    std::string bytes;
    try {
        bytes = read_regular_file(QFile::encodeName(path).toStdString(), MAX_REVIEW_BYTES);
    } catch (const std::exception& failure) {
        refuse(QString::fromLocal8Bit(failure.what()));
    }
    const Json stored = parse_json(bytes, false);
    if (!stored.is_object()) refuse(QStringLiteral("JSONではありません"));
    const auto field = [&](const char* key) {
        const auto found = stored.find(key);
        return found == stored.end() ? Json() : *found;
    };
    const Json run = field("run"), marks = field("marks"), settings = field("settings");
    const std::optional<std::vector<std::string>> before = names(field("before")), after = names(field("after"));
    if (field("version") != Json(VERSION) || !field("result_folder").is_string() || !run.is_object() ||
        !run.contains("pages") || !run["pages"].is_array() || !marks.is_array() || !settings.is_object() || !before ||
        !after)
        refuse(QStringLiteral("形式が違います"));
    return {text(field("result_folder")),
            text(field("created_at")),
            field("compared_at").is_string() ? field("compared_at").get<std::string>() : std::string(),
            *before,
            *after,
            settings,
            run,
            marks};
}

}  // namespace tesmira::app
