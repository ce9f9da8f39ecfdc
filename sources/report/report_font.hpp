#pragma once
// The report's face: Noto Sans CJK JP, the band's face, found the same way (engine/font.hpp).
// Text is measured on the whole face and set in a subset of it that holds only the characters
// the report uses, so that the report embeds kilobytes of the font rather than its 19 MB.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace tesmira::report {

class ReportFont {
public:
    ReportFont();  // refuses, as the band does, when the face is not installed
    ~ReportFont();
    ReportFont(const ReportFont&) = delete;
    ReportFont& operator=(const ReportFont&) = delete;

    // The character set for `c`: itself, or "〓" (the typesetter's mark for a missing glyph)
    // where the face has none, so that no empty box stands in its place.
    char32_t shown(char32_t c) const;
    // The glyph and the advance width (in ems) of a shown character.
    std::uint32_t glyph(char32_t shown) const;
    double advance(char32_t shown) const;
    // The width of UTF-8 text at `size`, in the units of the size.
    double width(std::string_view utf8, double size) const;

    // An OpenType font of only these shown characters (their glyphs keep their numbers, so a
    // glyph set from it is the glyph measured here).
    std::string subset(const std::set<char32_t>& characters) const;

private:
    struct Face;
    std::unique_ptr<Face> face_;
};

}  // namespace tesmira::report
