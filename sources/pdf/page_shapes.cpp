#include "pdf/page_shapes.hpp"

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string_view>

#include "pdf/page_graph.hpp"
#include "pdf/page_inks.hpp"

namespace tesmira::pdf {
namespace {

// SHA-256 of the walk's values, each told apart from the others by its tag or its length.
class TaggedSha256 {
public:
    void add(const void* data, std::size_t size) { sha_.add(data, size); }
    void add(std::string_view text) {
        add_number(text.size());
        add(text.data(), text.size());
    }
    void add(const Sha256Digest& digest) { add(digest.data(), digest.size()); }
    void add_tag(char tag) { add(&tag, 1); }
    void add_number(std::uint64_t value) { add(&value, sizeof value); }
    Sha256Digest digest() { return sha_.digest(); }

private:
    Sha256 sha_;
};

// The digests of one document's objects, and what they say of their inks. An object's digest
// is kept for every later use when it refers back to nothing above itself on the way down, so
// that shared resources are digested once, and a digest never depends on what was digested
// before it.
class GraphDigests {
public:
    struct Digest {
        Sha256Digest digest{};
        bool inks = false;
    };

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

    // The digest of an indirect object, or where it stands among those being digested. Only
    // whole digests are kept for later uses, not those taken through a /Parent.
    void add_reference(TaggedSha256& sha, QPDFObjectHandle object, Walk& walk, int depth, Reached reached) {
        const QPDFObjGen id = object.getObjGen();
        const bool whole = reached == Reached::as_value;
        if (const auto kept = kept_.find(id); whole && kept != kept_.end()) {
            sha.add_tag('R');
            sha.add(kept->second.digest);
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
        if (++objects_ > MAX_GRAPH_OBJECTS) throw GraphTooLarge();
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
        sha.add(digest.digest);
    }

    void add_value(TaggedSha256& sha, QPDFObjectHandle object, Walk& walk, int depth,
                   Reached reached = Reached::as_value, bool resolved = false) {
        if (depth > MAX_GRAPH_DEPTH) throw GraphTooLarge();
        if (!resolved && object.isIndirect()) return add_reference(sha, object, walk, depth, reached);
        if (object.isStream()) {
            sha.add_tag('S');
            add_dictionary(sha, object.getDict(), walk, depth);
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

    // Keys in their sorted order, those that take part (page_graph.hpp).
    void add_dictionary(TaggedSha256& sha, QPDFObjectHandle dictionary, Walk& walk, int depth,
                        Reached reached = Reached::as_value) {
        sha.add_tag('d');
        for (const auto& [key, value] : dictionary.ditems()) {
            if (!takes_part(key, dictionary, reached)) continue;
            sha.add(key);
            add_value(sha, value, walk, depth + 1, reached_by(key));
        }
        sha.add_tag('e');
    }

    std::map<QPDFObjGen, Digest> kept_;
    std::vector<QPDFObjGen> path_;  // the indirect objects being digested, outermost first
    long long objects_ = 0;
};

}  // namespace

std::vector<PageShape> page_shapes(QPDF& qpdf, const std::vector<std::size_t>& pages) {
    GraphDigests graph;
    QPDFObjectHandle root = qpdf.getRoot();
    TaggedSha256 document;
    for (const char* key : DOCUMENT_WIDE_KEYS) {
        document.add(key);
        document.add(graph.of(root.getKey(key)).digest);
    }
    const Sha256Digest document_digest = document.digest();

    std::vector<QPDFPageObjectHelper> all = QPDFPageDocumentHelper(qpdf).getAllPages();
    std::vector<PageShape> shapes;
    for (const std::size_t i : pages) {
        QPDFPageObjectHelper& page = all.at(i);
        TaggedSha256 sha;
        sha.add(document_digest);
        const GraphDigests::Digest own = graph.of(page.getObjectHandle());
        sha.add(own.digest);
        bool inks = own.inks;
        for (const char* key : INHERITED_KEYS) {
            sha.add(key);
            const GraphDigests::Digest value = graph.of(page.getAttribute(key, false));
            sha.add(value.digest);
            inks = inks || value.inks;
        }
        shapes.push_back({sha.digest(), inks});
    }
    return shapes;
}

}  // namespace tesmira::pdf
