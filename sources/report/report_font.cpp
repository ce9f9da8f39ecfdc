/*
 * Loads the band's Japanese font file into a HarfBuzz face and font, which are used both to
 * measure text and to cut the subset that is embedded. A character that has no glyph is mapped to
 * the geta mark before it is measured, so widths match what will be set.
 */
#include "report/report_font.hpp"

#include <hb-subset.h>
#include <hb.h>

#include <stdexcept>

#include "common/unicode.hpp"
#include "engine/font.hpp"

namespace tesmira::report {
namespace {

constexpr char32_t GETA_MARK = U'〓';

// Lets unique_ptr release each HarfBuzz object with that object's own destroy function.
template <typename T, void (*destroy)(T*)>
struct HbDeleter {
    void operator()(T* object) const { destroy(object); }
};
using Blob = std::unique_ptr<hb_blob_t, HbDeleter<hb_blob_t, hb_blob_destroy>>;
using HbFace = std::unique_ptr<hb_face_t, HbDeleter<hb_face_t, hb_face_destroy>>;
using HbFont = std::unique_ptr<hb_font_t, HbDeleter<hb_font_t, hb_font_destroy>>;
using SubsetInput = std::unique_ptr<hb_subset_input_t, HbDeleter<hb_subset_input_t, hb_subset_input_destroy>>;

}  // namespace

struct ReportFont::Face {
    HbFace face;
    HbFont font;
    // Advances are divided by this value; the constructor replaces the placeholder 1000 with the
    // face's own value.
    double units_per_em = 1000;
};

ReportFont::ReportFont() : face_(std::make_unique<Face>()) {
    const std::string file = engine::BandFont::find_japanese_font_file();
    // The "_or_fail" form gives null when the file cannot be read, so the error can name the file.
    const Blob blob(hb_blob_create_from_file_or_fail(file.c_str()));
    if (!blob) throw std::runtime_error("cannot read the font " + file);
    // The collection's first face, the band's: Noto Sans CJK JP.
    face_->face.reset(hb_face_create(blob.get(), 0));
    // The font keeps HarfBuzz's default scale, which is the face's units per em, so advances come
    // back in font units.
    face_->font.reset(hb_font_create(face_->face.get()));
    face_->units_per_em = double(hb_face_get_upem(face_->face.get()));
}

ReportFont::~ReportFont() = default;

char32_t ReportFont::shown(char32_t c) const {
    hb_codepoint_t glyph = 0;
    // For example, a character the face does not cover comes back as 〓.
    return hb_font_get_nominal_glyph(face_->font.get(), c, &glyph) ? c : GETA_MARK;
}

std::uint32_t ReportFont::glyph(char32_t shown) const {
    hb_codepoint_t glyph = 0;
    // The found flag is ignored: glyph stays 0 when there is no glyph, so callers pass characters
    // already mapped by shown().
    hb_font_get_nominal_glyph(face_->font.get(), shown, &glyph);
    return glyph;
}

double ReportFont::advance(char32_t shown) const {
    // For example, an advance of 1000 on a face of 1000 units per em gives 1 em, so width() at
    // size 10 adds 10 for that character.
    return double(hb_font_get_glyph_h_advance(face_->font.get(), glyph(shown))) / face_->units_per_em;
}

double ReportFont::width(std::string_view utf8, double size) const {
    double ems = 0;
    // Each character goes through shown() first, so a missing one is measured as 〓, as it will be
    // set.
    for (char32_t c : decode_utf8(utf8)) ems += advance(shown(c));
    return ems * size;
}

std::string ReportFont::subset(const std::set<char32_t>& characters) const {
    const SubsetInput input(hb_subset_input_create_or_fail());
    if (!input) throw std::runtime_error("cannot subset the report's font");
    hb_set_t* unicodes = hb_subset_input_unicode_set(input.get());
    for (char32_t c : characters) hb_set_add(unicodes, c);
    // Noto Sans CJK's glyphs are its CIDs: kept, the PDF's character codes name the right glyphs.
    hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_RETAIN_GIDS);
    const HbFace subset(hb_subset_or_fail(face_->face.get(), input.get()));
    if (!subset) throw std::runtime_error("cannot subset the report's font");
    const Blob blob(hb_face_reference_blob(subset.get()));
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob.get(), &length);
    // The bytes are copied into the string before the blob and the subset face are released at
    // return.
    return std::string(data, length);
}

}  // namespace tesmira::report
