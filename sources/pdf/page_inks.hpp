#pragma once
// What a page's graph says of its inks, before it is drawn: whether it names a CMYK, Separation
// or DeviceN colour space anywhere, or its content draws in CMYK. A page without any of it
// prints as it looks; one with it may print differently, which only drawing it tells.
#include <qpdf/QPDFObjectHandle.hh>

#include <string>

namespace tesmira::pdf {

// Whether a name in the graph names inks.
bool names_inks(const std::string& name);

// Whether a stream holds content: page contents, forms (also appearances and soft masks), tiling
// patterns and Type 3 glyphs; not images, fonts, functions, colour profiles or metadata.
bool holds_content(QPDFObjectHandle dictionary);

// Whether a content stream draws in CMYK: a k or K operator outside strings and comments, or
// "CMYK" in a colour space named inline. Content that cannot be decoded counts as drawing in
// CMYK: the hint errs on the side of more memory.
bool draws_in_cmyk(QPDFObjectHandle stream);

}  // namespace tesmira::pdf
