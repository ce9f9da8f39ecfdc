/*
 * Builds one display phrase for a change. The spans decide the form: both spans give old→new, one
 * span gives a removal or an addition, and no span falls back to quoting the unchanged text.
 */
#include "common/change_phrase.hpp"

namespace tesmira {
namespace {

std::string quoted(std::string_view words) { return "「" + std::string(words) + "」"; }

}  // namespace

std::string change_words_phrase(std::string_view old_span, std::string_view new_span, std::string_view old_text,
                                std::string_view new_text) {
    if (!old_span.empty() && !new_span.empty()) return quoted(old_span) + "→" + quoted(new_span);
    if (!old_span.empty()) return quoted(old_span) + "を削除";
    if (!new_span.empty()) return quoted(new_span) + "を追加";
    // new_text is preferred when both texts are set; if both are empty, the result is "".
    const std::string_view words = new_text.empty() ? old_text : new_text;
    return words.empty() ? std::string() : quoted(words);
}

}  // namespace tesmira
