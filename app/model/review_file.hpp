#pragma once
// The review file of a run: the operator's mark and comment on each change, with what is needed
// to show the run again. One JSON file per run in the user's data folder (never in the result
// folder, which holds only the result PDFs), named after the result folder:
//   $XDG_DATA_HOME/tesmira/reviews/<result folder's name>.json   (folders 0700, file 0600)
// holding, in this order:
//   "version"        1
//   "result_folder"  the absolute path of the published result folder
//   "created_at"     when the run completed, Tokyo time in ISO 8601 with the offset
//   "compared_at"    when the run began, likewise (the change report's 検版日時)
//   "before"         the old PDFs' file names as the run was given them, in the written form of
//                    the worker's texts (the change report names them)
//   "after"          the new PDFs' file names, likewise
//   "settings"       the seven settings as the run was sent them
//   "run"            the fields of the worker's "complete" event as received ("output", "pages",
//                    "files", "pdfs", …; "event" itself left out)
//   "marks"          one record per change, in stepping order: "source_name" and "page" of its
//                    page report, "change" (its place in that report's "changes", from 0),
//                    "mark" ("確認済み", "要修正" or "") and "comment"

#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "common/json.hpp"

namespace tesmira::app {

struct Review {
    QString resultFolder;
    QString createdAt;
    std::string comparedAt;
    std::vector<std::string> before, after;
    Json settings = Json::object();
    Json run = Json::object();
    Json marks = Json::array();
};

// "$XDG_DATA_HOME/tesmira/reviews".
QString reviewsFolder();

// The review file of the result folder `resultFolder` (its name + ".json" in reviewsFolder()).
QString reviewFileOf(const QString& resultFolder);

// Writes the review whole, or leaves the previous file as it was: a new file beside it, synced
// and renamed into place, so that a crash or a kill of the window at any moment loses nothing
// written before. Makes the folders (0700) as needed; the file is 0600. Returns why it failed,
// nothing on success.
std::optional<QString> writeReview(const QString& path, const Review& review);

// Reads a review file. Refuses (UserError) a file that is missing, not a regular file, larger
// than any review, or not a review. A review without "compared_at", "before" or "after" (as
// written before they were kept) reads as one with none.
Review readReview(const QString& path);

}  // namespace tesmira::app
