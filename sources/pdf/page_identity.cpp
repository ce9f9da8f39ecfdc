#include "pdf/page_identity.hpp"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/at_once.hpp"
#include "common/processor_share.hpp"
#include "common/sha256.hpp"
#include "common/threads.hpp"
#include "pdf/reader.hpp"

namespace tesmira::pdf {
namespace {

// Beyond these limits a file proves nothing; nothing else goes wrong.
struct TooLarge {};

// At most so many slices of a document's pages are digested at once.
constexpr std::size_t MAX_SLICES = 4;
// Shapes take no stream's bytes: a slice of fewer pages than this cost more in starting its
// thread and opening its reader than it saved (20 pages: 5–7 ms on one reader, 9–15 on four).
constexpr std::size_t SHAPES_PER_SLICE = 64;

// SHA-256 of the walk's values, each told apart from the others by its tag or its length.
class TaggedSha256 {
public:
    void add(const void* data, std::size_t size) { sha_.add(data, size); }
    void add(std::string_view text) {
        add_number(text.size());
        add(text.data(), text.size());
    }
    void add_tag(char tag) { add(&tag, 1); }
    void add_number(std::uint64_t value) { add(&value, sizeof value); }
    PageDigest digest() { return sha_.digest(); }

private:
    Sha256 sha_;
};

// A stream's raw bytes, as qpdf pipes them, into a digest.
class DigestPipeline : public Pipeline {
public:
    explicit DigestPipeline(Sha256& sha) : Pipeline("digest", nullptr), sha_(sha) {}
    void write(unsigned char const* data, size_t length) override { sha_.add(data, length); }
    void finish() override {}

private:
    Sha256& sha_;
};

// The digests of streams' raw bytes, qpdf piping them straight into the digest.
class StreamDigests {
public:
    PageDigest of(QPDFObjectHandle stream) {
        Sha256 sha;
        DigestPipeline bytes(sha);
        if (!stream.pipeStreamData(&bytes, nullptr, 0, qpdf_dl_none)) throw std::runtime_error("unreadable stream");
        return sha.digest();
    }
};

// Whether decoded content draws in CMYK: a k or K operator outside strings and comments, or
// "CMYK" in a colour space named inline. A token cut between two writes counts as ended, and
// an inline image's samples are read as content: both can only find more.
class InkScan : public Pipeline {
public:
    InkScan() : Pipeline("ink scan", nullptr) {}
    void write(unsigned char const* data, size_t length) override {
        for (size_t i = 0; i < length; ++i) {
            const char c = char(data[i]);
            if (!skipped(c)) {
                if ((c == 'k' || c == 'K') && !regular(last_[2]) && (i + 1 == length || !regular(char(data[i + 1]))))
                    found_ = true;
                if (c == 'K' && last_[0] == 'C' && last_[1] == 'M' && last_[2] == 'Y') found_ = true;
            }
            last_ = {last_[1], last_[2], c};
        }
    }
    void finish() override {}
    bool found() const { return found_; }

private:
    // Not white space and no delimiter: part of a token.
    static bool regular(char c) {
        return !std::isspace(static_cast<unsigned char>(c)) && !std::strchr("()<>[]{}/%", c);
    }

    // Whether `c` is within a string or a comment, following them as they open and close.
    bool skipped(char c) {
        if (comment_) {
            comment_ = c != '\n' && c != '\r';
            return true;
        }
        if (strings_ > 0) {
            if (escaped_)
                escaped_ = false;
            else if (c == '\\')
                escaped_ = true;
            else if (c == '(')
                ++strings_;
            else if (c == ')')
                --strings_;
            return true;
        }
        if (c == '(') strings_ = 1;
        if (c == '%') comment_ = true;
        return c == '(' || c == '%';
    }

    bool found_ = false, comment_ = false, escaped_ = false;
    int strings_ = 0;  // the depth of nested parentheses
    std::array<char, 3> last_{' ', ' ', ' '};
};

// What a page's graph says of its inks, before it is drawn: whether it names a CMYK, Separation
// or DeviceN colour space anywhere, or its content draws in CMYK. A page without any of it
// prints as it looks; one with it may print differently (the engine decides when it draws).
bool names_inks(const std::string& name) {
    return name == "/DeviceCMYK" || name == "/CMYK" || name == "/Separation" || name == "/DeviceN";
}

// Streams that hold content: page contents, forms (also appearances and soft masks), tiling
// patterns and Type 3 glyphs; not images, fonts, functions, colour profiles or metadata.
bool holds_content(QPDFObjectHandle dictionary) {
    if (dictionary.getKey("/Subtype").isNameAndEquals("/Form") || dictionary.hasKey("/PatternType")) return true;
    for (const char* key : {"/Subtype", "/Type", "/Length1", "/Length2", "/Length3", "/FunctionType", "/N"})
        if (dictionary.hasKey(key)) return false;
    return true;
}

// Whether a walk takes streams by their bytes too, as a proof must, or by their dictionaries
// alone (whose /Length gives their size): the page's shape, which two pages that draw alike
// share, and which takes only the reading of the objects.
enum class StreamBytes { digested, left_out };

// The digests of one document's objects, and what they say of their inks. An object's digest
// is kept for every later use when it refers back to nothing above itself on the way down, so
// that shared resources are digested once.
class GraphDigests {
public:
    struct Digest {
        PageDigest digest{};
        bool inks = false;  // see names_inks
    };

    explicit GraphDigests(StreamBytes bytes) : bytes_(bytes) {}

    // The digest of `object`'s value; `object` may be direct or indirect.
    Digest of(QPDFObjectHandle object) {
        TaggedSha256 sha;
        Walk walk;
        add_value(sha, object, walk, 0);
        return {sha.digest(), walk.inks};
    }

private:
    static constexpr std::size_t NOTHING = SIZE_MAX;

    // What the walk below one object found: the lowest object on the path it refers back to,
    // and its inks.
    struct Walk {
        std::size_t lowest = NOTHING;
        bool inks = false;
    };

    // How an object is reached: as any value, or as the /Parent of an annotation or a form field,
    // whose entries the field's widgets inherit (its value, its appearance's font and colour).
    // Reached through /Parent, a dictionary is taken without its /Kids: the other widgets of a
    // field draw nothing on this one.
    enum class Reached { as_value, through_parent };

    // The digest of an indirect object, or where it stands among those being digested. Only
    // whole digests are kept for later uses, not those taken through a /Parent.
    void add_reference(TaggedSha256& sha, QPDFObjectHandle object, Walk& walk, int depth, Reached reached) {
        const QPDFObjGen id = object.getObjGen();
        const bool whole = reached == Reached::as_value;
        if (const auto kept = kept_.find(id); whole && kept != kept_.end()) {
            sha.add_tag('R');
            sha.add(kept->second.digest.data(), kept->second.digest.size());
            walk.inks = walk.inks || kept->second.inks;
            return;
        }
        if (const auto on_path = std::find(path_.begin(), path_.end(), id); on_path != path_.end()) {
            const std::size_t index = std::size_t(on_path - path_.begin());
            sha.add_tag('B');  // back by so many steps, whatever its number
            sha.add_number(path_.size() - index);
            walk.lowest = std::min(walk.lowest, index);
            return;
        }
        if (++objects_ > MAX_DIGEST_OBJECTS) throw TooLarge();
        const std::size_t own = path_.size();
        path_.push_back(id);
        TaggedSha256 inner;
        Walk below;
        add_value(inner, object, below, depth + 1, reached, true);
        path_.pop_back();
        const Digest digest{inner.digest(), below.inks};
        if (below.lowest < own)
            walk.lowest = std::min(walk.lowest, below.lowest);
        else if (whole)
            kept_.emplace(id, digest);
        walk.inks = walk.inks || below.inks;
        sha.add_tag(whole ? 'R' : 'P');
        sha.add(digest.digest.data(), digest.digest.size());
    }

    void add_value(TaggedSha256& sha, QPDFObjectHandle object, Walk& walk, int depth,
                   Reached reached = Reached::as_value, bool resolved = false) {
        if (depth > MAX_DIGEST_DEPTH) throw TooLarge();
        if (!resolved && object.isIndirect()) return add_reference(sha, object, walk, depth, reached);
        if (object.isStream()) {
            sha.add_tag('S');
            add_dictionary(sha, object.getDict(), walk, depth);
            if (bytes_ == StreamBytes::digested) {
                sha.add_tag('D');
                const PageDigest bytes = streams_.of(object);
                sha.add(bytes.data(), bytes.size());
            }
            if (!walk.inks && holds_content(object.getDict())) walk.inks = draws_in_cmyk(object);
        } else if (object.isDictionary()) {
            add_dictionary(sha, object, walk, depth, reached);
        } else if (object.isArray()) {
            sha.add_tag('a');
            sha.add_number(std::uint64_t(object.getArrayNItems()));
            for (QPDFObjectHandle item : object.aitems()) add_value(sha, item, walk, depth + 1);
        } else if (object.isNull()) {
            sha.add_tag('n');
        } else if (object.isBool()) {
            sha.add_tag(object.getBoolValue() ? 't' : 'f');
        } else if (object.isInteger()) {
            sha.add_tag('i');
            sha.add_number(std::uint64_t(object.getIntValue()));
        } else if (object.isReal()) {
            sha.add_tag('r');
            sha.add(object.getRealValue());
        } else if (object.isName()) {
            sha.add_tag('/');
            sha.add(object.getName());
            walk.inks = walk.inks || names_inks(object.getName());
        } else if (object.isString()) {
            sha.add_tag('s');
            sha.add(object.getStringValue());
        } else {
            throw std::runtime_error("an object of no known type");
        }
    }

    // Keys in their sorted order. A page's /Parent is left out: what the page inherits through
    // the page tree is taken by value. Any other /Parent (of an annotation, a form field) is
    // followed, and a dictionary reached through it is taken without its /Kids.
    void add_dictionary(TaggedSha256& sha, QPDFObjectHandle dictionary, Walk& walk, int depth,
                        Reached reached = Reached::as_value) {
        sha.add_tag('d');
        const bool page_tree =
            dictionary.getKey("/Type").isNameAndEquals("/Page") || dictionary.getKey("/Type").isNameAndEquals("/Pages");
        for (const auto& [key, value] : dictionary.ditems()) {
            if (key == "/Parent" && page_tree) continue;
            if (key == "/Kids" && reached == Reached::through_parent) continue;
            sha.add(key);
            add_value(sha, value, walk, depth + 1, key == "/Parent" ? Reached::through_parent : Reached::as_value);
        }
        sha.add_tag('e');
    }

    // Content that cannot be decoded counts as drawing in CMYK: the hint errs on the side of more memory.
    static bool draws_in_cmyk(QPDFObjectHandle stream) {
        InkScan scan;
        bool filtered = false;
        return !stream.pipeStreamData(&scan, &filtered, 0, qpdf_dl_generalized, true) || !filtered || scan.found();
    }

    StreamBytes bytes_;
    StreamDigests streams_;
    std::map<QPDFObjGen, Digest> kept_;
    std::vector<QPDFObjGen> path_;  // the indirect objects being digested, outermost first
    long long objects_ = 0;
};

constexpr const char* INHERITED[] = {"/Resources", "/MediaBox", "/CropBox", "/Rotate"};
constexpr const char* DOCUMENT_WIDE[] = {"/OCProperties", "/AcroForm", "/OutputIntents"};

// The proofs of the pages numbered in `pages` (from 0) of the document.
std::vector<PageProof> proofs_of(QPDF& qpdf, const std::vector<std::size_t>& pages, StreamBytes bytes) {
    GraphDigests graph(bytes);
    QPDFObjectHandle root = qpdf.getRoot();
    TaggedSha256 document;
    for (const char* key : DOCUMENT_WIDE) {
        document.add(key);
        const PageDigest value = graph.of(root.getKey(key)).digest;
        document.add(value.data(), value.size());
    }
    const PageDigest document_digest = document.digest();

    std::vector<QPDFPageObjectHelper> all = QPDFPageDocumentHelper(qpdf).getAllPages();
    std::vector<PageProof> proofs;
    for (const std::size_t i : pages) {
        QPDFPageObjectHelper& page = all.at(i);
        TaggedSha256 sha;
        sha.add(document_digest.data(), document_digest.size());
        const GraphDigests::Digest own = graph.of(page.getObjectHandle());
        sha.add(own.digest.data(), own.digest.size());
        bool inks = own.inks;
        for (const char* key : INHERITED) {
            sha.add(key);
            const GraphDigests::Digest value = graph.of(page.getAttribute(key, false));
            sha.add(value.digest.data(), value.digest.size());
            inks = inks || value.inks;
        }
        proofs.push_back({sha.digest(), inks});
    }
    return proofs;
}

using Proofs = std::optional<std::vector<PageProof>>;  // nothing: the file proves nothing

// The proofs of `pages` as read by `reader`.
Proofs slice_proofs(Reader& reader, const std::vector<std::size_t>& pages, StreamBytes bytes) {
    try {
        std::vector<PageProof> proofs = proofs_of(*reader.qpdf, pages, bytes);
        if (reader.qpdf->anyWarnings()) return std::nullopt;
        return proofs;
    } catch (const TooLarge&) {
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A document opened for its proofs, its every object read once, so that damage anywhere in the
// file is seen; nothing when it cannot be read.
struct ProvenDocument {
    Reader reader;
    std::size_t pages = 0;
};
std::optional<ProvenDocument> open_document(const std::filesystem::path& pdf) {
    try {
        ProvenDocument document{open_reader(pdf), 0};
        if (!document.reader.qpdf) return std::nullopt;
        document.reader.qpdf->getAllObjects();
        document.pages = QPDFPageDocumentHelper(*document.reader.qpdf).getAllPages().size();
        return document;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The proofs of `pages` (in order) of a document opened by open_document, in slices, each read
// by a qpdf of its own on a thread of its own: reading and digesting the streams takes most of
// the time, and one qpdf reads on one thread only. The first slice is the document's reader's.
Proofs proofs_in_slices(const std::filesystem::path& pdf, ProvenDocument& document,
                        const std::vector<std::size_t>& pages, StreamBytes bytes) {
    const std::size_t least = bytes == StreamBytes::digested ? 1 : SHAPES_PER_SLICE;
    const std::size_t slices =
        std::clamp<std::size_t>(std::size_t(usable_processors()) / 2,
                                1,
                                std::clamp<std::size_t>((pages.size() + least - 1) / least, 1, MAX_SLICES));
    const auto slice = [&](std::size_t index) {
        return std::vector<std::size_t>(pages.begin() + std::ptrdiff_t(pages.size() * index / slices),
                                        pages.begin() + std::ptrdiff_t(pages.size() * (index + 1) / slices));
    };
    std::vector<std::future<Proofs>> others;
    for (std::size_t index = 1; index < slices; ++index)
        others.push_back(started_or_deferred([&pdf, bytes, own_pages = slice(index)] {
            try {
                Reader own = open_reader(pdf);
                return own.qpdf ? slice_proofs(own, own_pages, bytes) : Proofs();
            } catch (const std::exception&) {
                return Proofs();
            }
        }));
    Proofs proofs = slice_proofs(document.reader, slice(0), bytes);
    for (auto& other : others) {
        Proofs more = other.get();
        if (proofs && more)
            proofs->insert(proofs->end(), more->begin(), more->end());
        else
            proofs.reset();
    }
    return proofs;
}

std::vector<std::size_t> every_page(std::size_t count) {
    std::vector<std::size_t> pages(count);
    std::iota(pages.begin(), pages.end(), std::size_t(0));
    return pages;
}

}  // namespace

std::vector<PageProof> page_proofs(const std::filesystem::path& pdf) {
    std::optional<ProvenDocument> document = open_document(pdf);
    if (!document) return {};
    Proofs proofs = proofs_in_slices(pdf, *document, every_page(document->pages), StreamBytes::digested);
    return proofs ? std::move(*proofs) : std::vector<PageProof>();
}

// Two steps: the pages' shapes first, which take no stream's bytes, then the proofs of the pages
// whose shapes are alike. Pages that draw alike have alike shapes, so no proven page is lost. An
// edited page almost always changes some stream's length, and so its shape, and then none of its
// streams is read: the bench pair with every page edited took 5–7 ms against 24–36 ms for the
// proofs of every page. Pages alike are walked twice: 300 pages alike took 79–86 ms against
// 50–91 ms, 20 pages of which 17 alike about as long as before (14–30 ms).
std::vector<PagePair> page_pairs(const std::filesystem::path& before, const std::filesystem::path& after) {
    using Opened = std::pair<std::optional<ProvenDocument>, Proofs>;
    const auto shapes = [](const std::filesystem::path& pdf) {
        Opened opened{open_document(pdf), std::nullopt};
        if (opened.first)
            opened.second =
                proofs_in_slices(pdf, *opened.first, every_page(opened.first->pages), StreamBytes::left_out);
        return opened;
    };
    // Named apart, not bound as a structured pair: the lambdas below capture them.
    auto files = at_once([&] { return shapes(before); }, [&] { return shapes(after); });
    Opened& old_file = files.first;
    Opened& new_file = files.second;
    if (!old_file.second || !new_file.second) return {};
    std::vector<PagePair> pairs(std::min(old_file.second->size(), new_file.second->size()));
    std::vector<std::size_t> alike;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        pairs[i].plates = (*old_file.second)[i].plates || (*new_file.second)[i].plates;
        if ((*old_file.second)[i].digest == (*new_file.second)[i].digest) alike.push_back(i);
    }
    if (alike.empty()) return pairs;
    const auto [old_proofs, new_proofs] =
        at_once([&] { return proofs_in_slices(before, *old_file.first, alike, StreamBytes::digested); },
                [&] { return proofs_in_slices(after, *new_file.first, alike, StreamBytes::digested); });
    if (!old_proofs || !new_proofs) return {};
    for (std::size_t k = 0; k < alike.size(); ++k)
        pairs[alike[k]].identical = (*old_proofs)[k].digest == (*new_proofs)[k].digest;
    return pairs;
}

}  // namespace tesmira::pdf
