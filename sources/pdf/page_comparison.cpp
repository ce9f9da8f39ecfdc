#include "pdf/page_comparison.hpp"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "pdf/mapped_source.hpp"
#include "pdf/page_graph.hpp"

namespace tesmira::pdf {
namespace {

// A stream's raw bytes found where they lie in the mapped file, as qpdf reads and pipes them.
class LocatedBytes : public Pipeline {
public:
    explicit LocatedBytes(const MappedSource& source) : Pipeline("located bytes", nullptr), source_(source) {}
    void write(unsigned char const* data, size_t length) override {
        if (!found_) return;
        const std::optional<std::size_t> at = source_.origin(data, length);
        found_ = at && (!start_ || *at == end_);
        if (!found_) return;
        if (!start_) start_ = at;
        end_ = *at + length;
    }
    void finish() override {}
    // The bytes, where each piece lay right after the one before; nothing otherwise.
    std::optional<std::string_view> bytes() const {
        if (!found_) return std::nullopt;
        return start_ ? source_.bytes(*start_, end_ - *start_) : std::string_view();
    }

private:
    const MappedSource& source_;
    bool found_ = true;
    std::optional<std::size_t> start_;
    std::size_t end_ = 0;
};

// A stream's raw bytes, as qpdf pipes them, matched against others.
class MatchedBytes : public Pipeline {
public:
    explicit MatchedBytes(std::string_view expected) : Pipeline("matched bytes", nullptr), expected_(expected) {}
    void write(unsigned char const* data, size_t length) override {
        same_ = same_ && length <= expected_.size() - at_ && std::memcmp(expected_.data() + at_, data, length) == 0;
        if (same_) at_ += length;
    }
    void finish() override {}
    bool same() const { return same_ && at_ == expected_.size(); }

private:
    std::string_view expected_;
    std::size_t at_ = 0;
    bool same_ = true;
};

void pipe_raw(QPDFObjectHandle stream, Pipeline& into) {
    if (!stream.pipeStreamData(&into, nullptr, 0, qpdf_dl_none)) throw std::runtime_error("unreadable stream");
}

// The walk of two documents' graphs in step. A pair of objects proven the same is kept for every
// later use when it refers back to nothing above itself on the way down, so that shared
// resources are compared once.
class GraphComparison {
public:
    explicit GraphComparison(const MappedSource& before_source) : before_source_(before_source) {}

    // Whether `before` (of the first document) and `after` (of the second) are the same values.
    bool same(QPDFObjectHandle before, QPDFObjectHandle after) {
        Walk walk;
        return same_value(before, after, walk, 0);
    }

private:
    static constexpr std::size_t NOTHING = SIZE_MAX;
    using Pair = std::pair<QPDFObjGen, QPDFObjGen>;

    // What the walk below one pair of objects found: the lowest pair on the path it refers back to.
    struct Walk {
        std::size_t lowest = NOTHING;
    };

    // Where `id` stands on one side of the path, NOTHING when it is not on it.
    static std::size_t place(const std::vector<QPDFObjGen>& path, QPDFObjGen id) {
        const auto found = std::find(path.begin(), path.end(), id);
        return found == path.end() ? NOTHING : std::size_t(found - path.begin());
    }

    bool same_reference(QPDFObjectHandle before, QPDFObjectHandle after, Walk& walk, int depth, Reached reached) {
        const Pair ids{before.getObjGen(), after.getObjGen()};
        const bool whole = reached == Reached::as_value;
        if (whole && proven_.contains(ids)) return true;
        const std::size_t before_place = place(before_path_, ids.first), after_place = place(after_path_, ids.second);
        if (before_place != NOTHING || after_place != NOTHING) {
            walk.lowest = std::min(walk.lowest, before_place);
            return before_place == after_place;  // back by as many steps
        }
        if (++objects_ > MAX_GRAPH_OBJECTS) throw GraphTooLarge();
        const std::size_t own = before_path_.size();
        before_path_.push_back(ids.first);
        after_path_.push_back(ids.second);
        Walk below;
        const bool same = same_value(before, after, below, depth + 1, reached, true);
        before_path_.pop_back();
        after_path_.pop_back();
        if (!same) return false;
        if (below.lowest < own)
            walk.lowest = std::min(walk.lowest, below.lowest);
        else if (whole)
            proven_.insert(ids);
        return true;
    }

    bool same_value(QPDFObjectHandle before, QPDFObjectHandle after, Walk& walk, int depth,
                    Reached reached = Reached::as_value, bool resolved = false) {
        if (depth > MAX_GRAPH_DEPTH) throw GraphTooLarge();
        if (!resolved && (before.isIndirect() || after.isIndirect()))
            return before.isIndirect() && after.isIndirect() && same_reference(before, after, walk, depth, reached);
        if (before.getTypeCode() != after.getTypeCode()) return false;
        switch (before.getTypeCode()) {
            case ::ot_stream:
                return same_dictionary(before.getDict(), after.getDict(), walk, depth, Reached::as_value) &&
                       same_bytes(before, after);
            case ::ot_dictionary:
                return same_dictionary(before, after, walk, depth, reached);
            case ::ot_array:
                return same_items(before, after, walk, depth);
            case ::ot_null:
                return true;
            case ::ot_boolean:
                return before.getBoolValue() == after.getBoolValue();
            case ::ot_integer:
                return before.getIntValue() == after.getIntValue();
            case ::ot_real:
                return before.getRealValue() == after.getRealValue();
            case ::ot_name:
                return before.getName() == after.getName();
            case ::ot_string:
                return before.getStringValue() == after.getStringValue();
            default:
                throw std::runtime_error("an object of no known type");
        }
    }

    bool same_items(QPDFObjectHandle before, QPDFObjectHandle after, Walk& walk, int depth) {
        const int count = before.getArrayNItems();
        if (after.getArrayNItems() != count) return false;
        for (int i = 0; i < count; ++i)
            if (!same_value(before.getArrayItem(i), after.getArrayItem(i), walk, depth + 1)) return false;
        return true;
    }

    // The keys that take part (page_graph.hpp), in their sorted order.
    bool same_dictionary(QPDFObjectHandle before, QPDFObjectHandle after, Walk& walk, int depth, Reached reached) {
        const std::map<std::string, QPDFObjectHandle> before_items = before.getDictAsMap(),
                                                      after_items = after.getDictAsMap();
        auto b = before_items.begin(), a = after_items.begin();
        while (true) {
            b = std::find_if(
                b, before_items.end(), [&](const auto& item) { return takes_part(item.first, before, reached); });
            a = std::find_if(
                a, after_items.end(), [&](const auto& item) { return takes_part(item.first, after, reached); });
            if (b == before_items.end() || a == after_items.end())
                return b == before_items.end() && a == after_items.end();
            if (b->first != a->first || !same_value(b->second, a->second, walk, depth + 1, reached_by(b->first)))
                return false;
            ++b;
            ++a;
        }
    }

    // Raw bytes: the first stream's found in its file, the second's matched against them as
    // they are read. First bytes that cannot be found there prove nothing: the pages are drawn.
    bool same_bytes(QPDFObjectHandle before, QPDFObjectHandle after) {
        LocatedBytes located(before_source_);
        pipe_raw(before, located);
        const std::optional<std::string_view> expected = located.bytes();
        if (!expected) return false;
        MatchedBytes match(*expected);
        pipe_raw(after, match);
        return match.same();
    }

    std::set<Pair> proven_;
    std::vector<QPDFObjGen> before_path_, after_path_;  // the pairs being compared, outermost first
    const MappedSource& before_source_;
    long long objects_ = 0;
};

}  // namespace

std::vector<bool> pages_alike(Reader& before_reader, Reader& after_reader, const std::vector<std::size_t>& pages) {
    if (!before_reader.source) throw std::logic_error("pages compared from a file not mapped");
    QPDF &before = *before_reader.qpdf, &after = *after_reader.qpdf;
    GraphComparison graphs(*before_reader.source);
    QPDFObjectHandle before_root = before.getRoot(), after_root = after.getRoot();
    const bool document_alike =
        std::all_of(std::begin(DOCUMENT_WIDE_KEYS), std::end(DOCUMENT_WIDE_KEYS), [&](const char* key) {
            return graphs.same(before_root.getKey(key), after_root.getKey(key));
        });
    std::vector<QPDFPageObjectHelper> before_pages = QPDFPageDocumentHelper(before).getAllPages(),
                                      after_pages = QPDFPageDocumentHelper(after).getAllPages();
    std::vector<bool> alike;
    for (const std::size_t i : pages) {
        QPDFPageObjectHelper &old_page = before_pages.at(i), &new_page = after_pages.at(i);
        alike.push_back(document_alike && graphs.same(old_page.getObjectHandle(), new_page.getObjectHandle()) &&
                        std::all_of(std::begin(INHERITED_KEYS), std::end(INHERITED_KEYS), [&](const char* key) {
                            return graphs.same(old_page.getAttribute(key, false), new_page.getAttribute(key, false));
                        }));
    }
    return alike;
}

}  // namespace tesmira::pdf
