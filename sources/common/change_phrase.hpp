#pragma once
// What changed in words, said one way wherever the operator reads it: in the window's change
// list and in the change report.
#include <string>
#include <string_view>

namespace tesmira {

// From a change's "old_span", "new_span", "old_text" and "new_text": "「1,280」→「1,290」",
// "「週末の」を削除", "「新」を追加", the words under the change in brackets where they are the
// same on both pages, "" where there are none.
std::string change_words_phrase(std::string_view old_span, std::string_view new_span, std::string_view old_text,
                                std::string_view new_text);

}  // namespace tesmira
