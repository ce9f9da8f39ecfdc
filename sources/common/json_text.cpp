#include "common/json_text.hpp"

#include "common/name_form.hpp"

namespace tesmira {
namespace {

// The value with every text, keys included, in the written form of names: the texts carry
// file names and paths, which are bytes.
Json with_written_texts(const Json& value) {
    if (value.is_string()) return written_name(value.get_ref<const std::string&>());
    if (value.is_array()) {
        Json items = Json::array();
        for (const Json& item : value) items.push_back(with_written_texts(item));
        return items;
    }
    if (!value.is_object()) return value;
    Json fields = Json::object();
    for (const auto& [key, item] : value.items()) fields[written_name(key)] = with_written_texts(item);
    return fields;
}

// JSON without spaces, as the library writes it, with Python's default separators: ", " and
// ": " outside strings. One pass over the text: writing each value apart took 2.4 ms for a run's
// "complete" event of 37 KB.
std::string with_separators(const std::string& tight) {
    std::string out;
    out.reserve(tight.size() + tight.size() / 4);
    bool in_string = false, escaped = false;
    for (const char c : tight) {
        out += c;
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == ',' || c == ':') {
            out += ' ';
        }
    }
    return out;
}

}  // namespace

std::string compact_json(const Json& value) { return with_separators(with_written_texts(value).dump(-1, ' ', false)); }

std::string indented_json(const Json& value) { return with_written_texts(value).dump(2, ' ', false); }

}  // namespace tesmira
