#include "pdf/page_identity.hpp"

#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <future>
#include <numeric>
#include <optional>
#include <stdexcept>

#include "common/at_once.hpp"
#include "common/processor_share.hpp"
#include "common/threads.hpp"
#include "pdf/mapped_source.hpp"
#include "pdf/page_comparison.hpp"
#include "pdf/page_graph.hpp"
#include "pdf/page_shapes.hpp"
#include "pdf/reader.hpp"

namespace tesmira::pdf {
namespace {

// A file's shapes in up to so many slices at once, two files at once. Shapes take no stream's
// bytes: a slice of fewer pages than SHAPES_PER_SLICE cost more in starting its thread and
// opening its reader than it saved (20 pages: 5–7 ms on one reader, 9–15 on four).
constexpr std::size_t MAX_SHAPE_SLICES = 4;
constexpr std::size_t SHAPES_PER_SLICE = 64;
// Pages compared in up to so many slices at once, each reading both files.
constexpr std::size_t MAX_COMPARED_SLICES = 8;

// What slices of pages give, in page order; nothing when the files prove nothing.
template <typename T>
using Sliced = std::optional<std::vector<T>>;

// `walk(index, pages of the slice)` for `pages` cut into `slices` runs of consecutive pages, the
// first on this thread, every other on a thread of its own (after the first, when none can
// start): one qpdf reads on one thread only. `walk` gives nothing when the files prove nothing,
// and throws nothing.
template <typename T, typename Walk>
Sliced<T> in_slices(const std::vector<std::size_t>& pages, std::size_t slices, const Walk& walk) {
    const auto slice = [&](std::size_t index) {
        return std::vector<std::size_t>(pages.begin() + std::ptrdiff_t(pages.size() * index / slices),
                                        pages.begin() + std::ptrdiff_t(pages.size() * (index + 1) / slices));
    };
    std::vector<std::future<Sliced<T>>> others;
    for (std::size_t index = 1; index < slices; ++index)
        others.push_back(started_or_deferred([&walk, index, own = slice(index)] { return walk(index, own); }));
    Sliced<T> all = walk(0, slice(0));
    for (auto& other : others) {
        Sliced<T> more = other.get();
        if (all && more)
            all->insert(all->end(), more->begin(), more->end());
        else
            all.reset();
    }
    return all;
}

// What `read()` gives, nothing when the files prove nothing: qpdf warned of something in one of
// `readers` (it repaired it), or the files could not be read or walked.
template <typename Read>
auto proven(std::initializer_list<const Reader*> readers, const Read& read) -> std::optional<decltype(read())> {
    try {
        auto result = read();
        for (const Reader* reader : readers)
            if (reader->qpdf->anyWarnings()) return std::nullopt;
        return result;
    } catch (const GraphTooLarge&) {
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A document opened for its proofs, its every object read once, so that damage anywhere in the
// file is seen; nothing when it cannot be read. Its readers read its bytes where they are mapped.
struct ProvenDocument {
    Reader reader;
    std::size_t pages = 0;
};
std::optional<ProvenDocument> open_document(const std::filesystem::path& pdf) {
    try {
        ProvenDocument document{open_reader(std::make_shared<const MappedFile>(pdf)), 0};
        if (!document.reader.qpdf) return std::nullopt;
        document.reader.qpdf->getAllObjects();
        document.pages = QPDFPageDocumentHelper(*document.reader.qpdf).getAllPages().size();
        return document;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A reader of its own for a slice on a thread of its own; nothing when the file does not open.
std::optional<Reader> own_reader(const ProvenDocument& document) {
    try {
        Reader reader = open_reader(document.reader.source->file());
        if (reader.qpdf) return reader;
    } catch (const std::exception&) {}
    return std::nullopt;
}

// Every page's shape, in slices of SHAPES_PER_SLICE pages or more; the first slice is the
// document's own reader's.
Sliced<PageShape> shapes_of(ProvenDocument& document) {
    std::vector<std::size_t> pages(document.pages);
    std::iota(pages.begin(), pages.end(), std::size_t(0));
    const std::size_t slices = std::clamp<std::size_t>(
        std::size_t(usable_processors()) / 2,
        1,
        std::clamp<std::size_t>((pages.size() + SHAPES_PER_SLICE - 1) / SHAPES_PER_SLICE, 1, MAX_SHAPE_SLICES));
    return in_slices<PageShape>(pages, slices, [&](std::size_t index, const std::vector<std::size_t>& own) {
        std::optional<Reader> other = index == 0 ? std::nullopt : own_reader(document);
        if (index != 0 && !other) return Sliced<PageShape>();
        Reader& reader = index == 0 ? document.reader : *other;
        return proven({&reader}, [&] { return page_shapes(*reader.qpdf, own); });
    });
}

// Whether each of `pages` draws alike in both documents, in slices each reading both files;
// the first slice is the documents' own readers'.
Sliced<bool> compared(ProvenDocument& before, ProvenDocument& after, const std::vector<std::size_t>& pages) {
    const std::size_t slices =
        std::clamp<std::size_t>(std::size_t(usable_processors()), 1, std::min(pages.size(), MAX_COMPARED_SLICES));
    return in_slices<bool>(pages, slices, [&](std::size_t index, const std::vector<std::size_t>& own) {
        if (index == 0)
            return proven({&before.reader, &after.reader},
                          [&] { return pages_alike(before.reader, after.reader, own); });
        std::optional<Reader> old_reader = own_reader(before), new_reader = own_reader(after);
        if (!old_reader || !new_reader) return Sliced<bool>();
        return proven({&*old_reader, &*new_reader}, [&] { return pages_alike(*old_reader, *new_reader, own); });
    });
}

}  // namespace

// Two steps: the pages' shapes first, which take no stream's bytes, then the pages whose shapes
// are alike compared object by object. Pages that draw alike have alike shapes, so no proven
// page is lost. An edited page almost always changes some stream's length, and so its shape,
// and then none of its streams is read.
std::vector<PagePair> page_pairs(const std::filesystem::path& before, const std::filesystem::path& after) {
    struct Opened {
        std::optional<ProvenDocument> document;
        Sliced<PageShape> shapes;
    };
    const auto shapes = [](const std::filesystem::path& pdf) {
        Opened opened{open_document(pdf), std::nullopt};
        if (opened.document) opened.shapes = shapes_of(*opened.document);
        return opened;
    };
    // Named apart, not bound as a structured pair: the lambdas below capture them.
    auto files = at_once([&] { return shapes(before); }, [&] { return shapes(after); });
    Opened& old_file = files.first;
    Opened& new_file = files.second;
    if (!old_file.shapes || !new_file.shapes) return {};
    std::vector<PagePair> pairs(std::min(old_file.shapes->size(), new_file.shapes->size()));
    std::vector<std::size_t> alike;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const PageShape &old_shape = (*old_file.shapes)[i], &new_shape = (*new_file.shapes)[i];
        pairs[i].plates = old_shape.inks || new_shape.inks;
        if (old_shape.digest == new_shape.digest) alike.push_back(i);
    }
    if (alike.empty()) return pairs;
    const Sliced<bool> identical = compared(*old_file.document, *new_file.document, alike);
    if (!identical) return {};
    for (std::size_t k = 0; k < alike.size(); ++k) pairs[alike[k]].identical = (*identical)[k];
    return pairs;
}

}  // namespace tesmira::pdf
