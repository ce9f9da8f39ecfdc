/*
 * Reduces a file name value to its last path component as a display name, cut to 255 characters,
 * with the fallback when nothing is left.
 */
#include "engine/display_names.hpp"

#include <algorithm>

#include "common/name_form.hpp"
#include "common/unicode.hpp"

namespace tesmira::engine {
namespace {

// Counted in decoded code points, not UTF-8 bytes.
constexpr std::size_t MAX_NAME_CHARACTERS = 255;

// The text form of a settings value, as the settings file states it.
std::string text_form(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    // Booleans are written as the settings file writes them, not as JSON's true and false.
    if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
    // Numbers and anything else become their JSON text, so 12 gives "12".
    return value.dump();
}

}  // namespace

std::string display_filename(std::string_view value, const std::string& fallback) {
    std::string text(value.empty() ? std::string_view(fallback) : value);
    // Backslashes become slashes so that one search finds either separator: "a\\b/c.pdf" keeps
    // "c.pdf".
    std::replace(text.begin(), text.end(), '\\', '/');
    // A value ending in a separator leaves nothing, and so ends in the fallback.
    if (auto slash = text.rfind('/'); slash != std::string::npos) text.erase(0, slash + 1);
    std::u32string kept = decode_utf8(remove_category_c(shown_name(text)));
    // The cut is made on code points so that the re-encoded name stays whole UTF-8.
    if (kept.size() > MAX_NAME_CHARACTERS) kept.resize(MAX_NAME_CHARACTERS);
    std::string name = encode_utf8(kept);
    return name.empty() ? fallback : name;
}

std::string display_filename(const Json& value, const std::string& fallback) {
    // A value that is_truthy rejects is treated as empty, so the fallback is used.
    const std::string text = is_truthy(value) ? text_form(value) : std::string();
    return display_filename(std::string_view(text), fallback);
}

}  // namespace tesmira::engine
