#pragma once
// What a page draws from, as the walks over its object graph take it: its own dictionary and
// everything that it references, resolved recursively; the attributes it inherits through the
// page tree, by value; and the document's optional content, form and output intents. A page's
// /Parent is left out (what it inherits is taken by value); the /Parent of an annotation or a
// form field, whose entries a widget's appearance inherits, is followed, without the parent's
// /Kids. Object numbers never count: a reference stands for what it names, and one back into
// what is being walked counts by how far back it points.
#include <qpdf/QPDFObjectHandle.hh>

#include <string>

namespace tesmira::pdf {

// Beyond these a graph is too deep or too large to walk: the file then proves nothing.
inline constexpr int MAX_GRAPH_DEPTH = 1'000;              // references and nested objects
inline constexpr long long MAX_GRAPH_OBJECTS = 1'000'000;  // objects one walker takes
struct GraphTooLarge {};

// The page attributes inherited through the page tree, and the document's entries that every
// page draws from.
inline constexpr const char* INHERITED_KEYS[] = {"/Resources", "/MediaBox", "/CropBox", "/Rotate"};
inline constexpr const char* DOCUMENT_WIDE_KEYS[] = {"/OCProperties", "/AcroForm", "/OutputIntents"};

// How an object is reached: as any value, or as the /Parent of an annotation or a form field.
enum class Reached { as_value, through_parent };

// Whether a dictionary reached so takes part with `key`: not a page's (or a page tree node's)
// /Parent, and not the /Kids of a field reached through /Parent (the field's other widgets draw
// nothing on this one).
bool takes_part(const std::string& key, QPDFObjectHandle dictionary, Reached reached);

// How the value of `key` is reached.
inline Reached reached_by(const std::string& key) {
    return key == "/Parent" ? Reached::through_parent : Reached::as_value;
}

}  // namespace tesmira::pdf
