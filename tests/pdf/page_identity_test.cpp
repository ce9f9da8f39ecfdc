// Pages proven to draw alike: the same pages written otherwise are proven, and every difference
// that changes a drawing, also outside the page's own dictionary, keeps them apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "fixtures/no_new_threads.hpp"
#include "fixtures/pdf_builder.hpp"
#include "fixtures/raw_pdf.hpp"
#include "fixtures/temp_folder.hpp"
#include "pdf/page_identity.hpp"

using tesmira::fixtures::RawPdf;
using tesmira::fixtures::TempFolder;
using tesmira::pdf::page_pairs;

namespace {

std::vector<bool> identical_pages(const std::filesystem::path& before, const std::filesystem::path& after) {
    std::vector<bool> identical;
    for (const tesmira::pdf::PagePair& pair : page_pairs(before, after)) identical.push_back(pair.identical);
    return identical;
}

// Two pages inheriting their media box, rotation and (the first) resources from the page
// tree, sharing a font, the first with an annotation pointing back at it, in a document with a
// layer.
RawPdf two_pages() {
    RawPdf pdf;
    pdf.objects = {
        {1, "<< /Type /Catalog /Pages {2} /OCProperties {9} >>"},
        {2, "<< /Type /Pages /Kids [{3} {4}] /Count 2 /MediaBox [0 0 200 200] /Rotate 0 /Resources {5} >>"},
        {3, "<< /Type /Page /Parent {2} /Contents {6} /Annots [{8}] >>"},
        {4, "<< /Type /Page /Parent {2} /Contents {7} /Resources << /Font << /F1 {10} >> /ProcSet [/PDF /Text] >> >>"},
        {5, "<< /Font << /F1 {10} >> /ExtGState << /G {11} >> >>"},
        {6, "<< >>stream\nq /G gs BT /F1 12 Tf 20 20 Td (One) Tj ET Q"},
        {7, "<< >>stream\nBT /F1 12 Tf 20 50 Td (Two) Tj ET"},
        {8, "<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] /P {3} /C [1 0 0] >>"},
        {9, "<< /OCGs [{12}] /D << /ON [{12}] >> >>"},
        {10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        {11, "<< /Type /ExtGState /CA 1 >>"},
        {12, "<< /Type /OCG /Name (Layer) >>"},
    };
    return pdf;
}

RawPdf changed(int name, const std::string& from, const std::string& to) {
    RawPdf pdf = two_pages();
    std::string& body = pdf.objects.at(name);
    const std::size_t at = body.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) body.replace(at, from.size(), to);
    return pdf;
}

void write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(PageIdentity, TheSamePagesWrittenOtherwiseAreProven) {
    TempFolder folder;
    const auto old_pdf = folder.path() / "old.pdf";
    write(old_pdf, two_pages().bytes());

    RawPdf renumbered = two_pages();
    for (int name = 1; name <= 12; ++name) renumbered.numbers[name] = 40 - 3 * name;
    renumbered.order = {12, 7, 3, 9, 1, 4, 11, 5, 2, 10, 8, 6};
    RawPdf reordered = two_pages();
    reordered.objects[5] = "<< /ExtGState << /G {11} >> /Font << /F1 {10} >> >>";
    reordered.objects[4] =
        "<< /Resources << /ProcSet [/PDF /Text] /Font << /F1 {10} >> >> /Contents {7} /Parent {2} /Type /Page >>";
    // The pages one level further down the tree: /Parent leads elsewhere, nothing else changes.
    RawPdf deeper = two_pages();
    deeper.objects[2] = "<< /Type /Pages /Kids [{13}] /Count 2 /MediaBox [0 0 200 200] /Rotate 0 /Resources {5} >>";
    deeper.objects[13] = "<< /Type /Pages /Parent {2} /Kids [{3} {4}] /Count 2 >>";
    deeper.objects[3] = "<< /Type /Page /Parent {13} /Contents {6} /Annots [{8}] >>";
    deeper.objects[4] =
        "<< /Type /Page /Parent {13} /Contents {7} /Resources << /Font << /F1 {10} >> /ProcSet [/PDF /Text] >> >>";

    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"the same bytes", two_pages().bytes()},
        {"renumbered and in another order", renumbered.bytes()},
        {"dictionaries in another key order", reordered.bytes()},
        {"the page tree one level deeper", deeper.bytes()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto new_pdf = folder.path() / "new.pdf";
        write(new_pdf, c.bytes);
        EXPECT_EQ(identical_pages(old_pdf, new_pdf), std::vector<bool>({true, true}));
        const auto with_streams = folder.path() / "object_streams.pdf";
        tesmira::fixtures::write_with_object_streams(new_pdf, with_streams);
        EXPECT_EQ(identical_pages(old_pdf, with_streams), std::vector<bool>({true, true})) << "with object streams";
        std::filesystem::remove(with_streams);
    }
}

TEST(PageIdentity, EveryDifferenceThatDrawsKeepsThePagesApart) {
    TempFolder folder;
    const auto old_pdf = folder.path() / "old.pdf";
    write(old_pdf, two_pages().bytes());
    const struct {
        const char* name;
        RawPdf pdf;
        std::vector<bool> identical;
    } cases[] = {
        {"the second page's content", changed(7, "(Two)", "(Tvo)"), {true, false}},
        {"the shared font", changed(10, "/Helvetica", "/Times-Roman"), {false, false}},
        {"the resources the first page inherits", changed(11, "/CA 1", "/CA 0.5"), {false, true}},
        {"the layers shown", changed(9, "/ON", "/OFF"), {false, false}},
        {"the first page's annotation", changed(8, "/C [1 0 0]", "/C [0 0 1]"), {false, true}},
        {"the inherited media box", changed(2, "/MediaBox [0 0 200 200]", "/MediaBox [0 0 200 210]"), {false, false}},
        {"the inherited rotation", changed(2, "/Rotate 0", "/Rotate 90"), {false, false}},
        {"a media box of the second page's own",
         changed(4, "/Type /Page", "/Type /Page /MediaBox [0 0 200 200]"),
         {true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto new_pdf = folder.path() / "new.pdf";
        write(new_pdf, c.pdf.bytes());
        EXPECT_EQ(identical_pages(old_pdf, new_pdf), c.identical);
    }
}

// A text field's widget on the first page without an appearance of its own: MuPDF draws it from
// the field's value and font, which the widget inherits through /Parent, also when /AcroForm does
// not list the field. The field's second widget is on the second page.
RawPdf with_field(const std::string& value, bool listed) {
    RawPdf pdf = two_pages();
    pdf.objects[1] = "<< /Type /Catalog /Pages {2} /OCProperties {9} /AcroForm << /Fields [" +
                     std::string(listed ? "{13}" : "") + "] /DA (/Helv 12 Tf 0 g) >> >>";
    pdf.objects[8] = "<< /Type /Annot /Subtype /Widget /F 4 /Rect [10 10 150 40] /P {3} /Parent {13} >>";
    pdf.objects[4] = "<< /Type /Page /Parent {2} /Contents {7} /Annots [{14}] /Resources << /Font << /F1 {10} >> >> >>";
    pdf.objects[13] = "<< /FT /Tx /T (name) /V (" + value + ") /DA (/Helv 20 Tf 0 0 1 rg) /Kids [{8} {14}] >>";
    pdf.objects[14] = "<< /Type /Annot /Subtype /Widget /F 4 /Rect [10 60 150 90] /P {4} /Parent {13} >>";
    return pdf;
}

TEST(PageIdentity, AWidgetInheritsWhatItDrawsThroughItsParent) {
    TempFolder folder;
    const auto old_pdf = folder.path() / "old.pdf", new_pdf = folder.path() / "new.pdf";
    for (const bool listed : {false, true}) {
        SCOPED_TRACE(listed ? "the field listed in /AcroForm" : "the field reached through its widgets alone");
        write(old_pdf, with_field("One", listed).bytes());
        write(new_pdf, with_field("Two", listed).bytes());
        EXPECT_EQ(identical_pages(old_pdf, new_pdf), std::vector<bool>({false, false})) << "the field's value";
        RawPdf renumbered = with_field("One", listed);
        for (int name = 1; name <= 14; ++name) renumbered.numbers[name] = 50 - 3 * name;
        write(new_pdf, renumbered.bytes());
        EXPECT_EQ(identical_pages(old_pdf, new_pdf), std::vector<bool>({true, true})) << "renumbered";
    }
}

// A document's pages are digested in slices, each on a thread of its own; where the process may
// start no thread, one thread digests every slice and the pages are proven all the same.
TEST(PageIdentity, PagesAreProvenAlsoWhenNoThreadCanStart) {
    if (!tesmira::fixtures::can_forbid_new_threads()) GTEST_SKIP() << "AddressSanitizer holds the address space";
    TempFolder folder;
    RawPdf large = two_pages();
    large.objects[7] += "\n%" + std::string(300 * 1024, 'x');  // a large stream
    const auto old_pdf = folder.path() / "old.pdf", new_pdf = folder.path() / "new.pdf";
    write(old_pdf, large.bytes());
    tesmira::fixtures::write_with_object_streams(old_pdf, new_pdf);
    // The limited run first: the child runs the test up to it, and threads that ended before
    // would leave their stacks for new ones to take.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            tesmira::fixtures::forbid_new_threads();
            const std::vector<bool> identical = identical_pages(old_pdf, new_pdf);
            std::fprintf(stderr, "pages proven: %zu\n", identical.size());
            std::filesystem::remove_all(folder.path());  // std::exit leaves it to no destructor
            std::exit(identical == std::vector<bool>({true, true}) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "");
    EXPECT_EQ(identical_pages(old_pdf, new_pdf), std::vector<bool>({true, true}));
}

// More pages than slices: each page's proof stands at its place, whichever slice took it.
TEST(PageIdentity, ProofsOfManyPagesStandInPageOrder) {
    namespace fx = tesmira::fixtures;
    TempFolder folder;
    fx::Document old_document, new_document;
    for (int page = 1; page <= 11; ++page) {
        fx::Page drawn;
        drawn.content = fx::text(20, 50, 12, "Page " + std::to_string(page));
        old_document.pages.push_back(drawn);
        if (page == 2 || page == 7 || page == 11) drawn.content += fx::fill_rect({10, 10, 12, 12}, 1, 0, 0);
        new_document.pages.push_back(drawn);
    }
    const auto old_pdf = folder.path() / "old.pdf", new_pdf = folder.path() / "new.pdf";
    fx::write_pdf(old_document, old_pdf);
    fx::write_pdf(new_document, new_pdf);
    std::vector<bool> expected(11, true);
    expected[1] = expected[6] = expected[10] = false;
    EXPECT_EQ(identical_pages(old_pdf, new_pdf), expected);
}

// Whatever qpdf had to repair, the renderer may have repaired otherwise: such a file proves nothing.
TEST(PageIdentity, ADamagedFileProvesNothing) {
    TempFolder folder;
    const auto old_pdf = folder.path() / "old.pdf", damaged = folder.path() / "damaged.pdf";
    write(old_pdf, two_pages().bytes());
    std::string bytes = two_pages().bytes();
    const std::size_t offset = bytes.find("startxref\n") + 10;
    bytes.replace(offset, bytes.find('\n', offset) - offset, "99999");  // no cross-reference table there
    write(damaged, bytes);
    EXPECT_EQ(identical_pages(old_pdf, old_pdf), std::vector<bool>({true, true}));
    EXPECT_TRUE(identical_pages(damaged, damaged).empty());
    EXPECT_TRUE(identical_pages(old_pdf, damaged).empty());
    for (const char* other : {"not a PDF at all", ""}) {
        write(damaged, other);
        EXPECT_TRUE(identical_pages(old_pdf, damaged).empty()) << '"' << other << '"';
    }
    EXPECT_TRUE(identical_pages(old_pdf, folder.path() / "missing.pdf").empty());
}

// Whether a page names inks, for its memory: any CMYK, Separation or DeviceN colour space in its
// graph, or content drawing in CMYK, also in a form; RGB and grey pages name none.
TEST(PageIdentity, TellsWhichPagesNameInks) {
    TempFolder folder;
    const auto pdf = folder.path() / "pages.pdf";
    const struct {
        const char* name;
        RawPdf pdf;
        bool inks;
    } cases[] = {
        {"RGB and grey content", changed(7, "BT", "0.5 g 1 0 0 rg 10 10 20 20 re f BT"), false},
        {"a CMYK fill", changed(7, "BT", "0 0 0 1 k 10 10 20 20 re f BT"), true},
        {"a CMYK stroke", changed(7, "BT", "0 0 1 0 K 10 10 m 20 20 l S BT"), true},
        {"an inline CMYK image",
         changed(7, "BT", "q BI /W 1 /H 1 /CS /CMYK /BPC 8 ID \xff\x00\x00\x00\nEI Q BT"),
         true},
        {"a spot colour space in the resources",
         changed(4, "/ProcSet", "/ColorSpace << /S [/Separation /Spot /DeviceCMYK {10}] >> /ProcSet"),
         true},
        {"CMYK inside a form",
         [] {
             RawPdf with_form = changed(4, "/ProcSet", "/XObject << /X {13} >> /ProcSet");
             with_form.objects[13] =
                 "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] >>stream\n0 1 0 0 k 0 0 5 5 re f";
             return with_form;
         }(),
         true},
        {"a word ending in k in its text", changed(7, "(Two)", "(Two k)"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(pdf, c.pdf.bytes());
        const auto pairs = page_pairs(pdf, pdf);
        ASSERT_EQ(pairs.size(), 2u);
        EXPECT_FALSE(pairs[0].plates);
        EXPECT_EQ(pairs[1].plates, c.inks);
    }
}

}  // namespace
