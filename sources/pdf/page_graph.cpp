/*
 * Keeps every key except /Kids reached through a /Parent, and /Parent in dictionaries whose /Type
 * is /Page or /Pages.
 */
#include "pdf/page_graph.hpp"

namespace tesmira::pdf {

bool takes_part(const std::string& key, QPDFObjectHandle dictionary, Reached reached) {
    if (key == "/Kids") return reached == Reached::as_value;
    if (key != "/Parent") return true;
    QPDFObjectHandle type = dictionary.getKey("/Type");
    return !type.isNameAndEquals("/Page") && !type.isNameAndEquals("/Pages");
}

}  // namespace tesmira::pdf
