#include "binder/write_images.hpp"

#include "binder/image_size.hpp"
#include "binder/png_stream.hpp"
#include "common/descriptor.hpp"
#include "common/errors.hpp"
#include "common/processor_share.hpp"
#include "common/sha256.hpp"
#include "common/threads.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace tesmira::binder {
namespace {

using Object = QPDFObjectHandle;

// Fixed notation; to_chars ignores the locale, unlike printf's decimal point.
std::string fixed(double value, int decimals) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return {text, result.ptr};
}

// The shortest fixed text that reads back as exactly this double.
std::string exact(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return {text, result.ptr};
}

std::string deflate(const std::string& text) {
    uLongf size = compressBound(text.size());
    std::string out(size, '\0');
    if (compress(
            reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()), text.size()) !=
        Z_OK) {
        throw std::runtime_error("cannot compress the page content");
    }
    out.resize(size);
    return out;
}

Object name(const char* text) { return Object::newName(text); }

// An image's IDAT data handed to the writer where it lies, as the writer asks for it: no copy of
// a run's result images is made before the file is written.
class ImageData : public QPDFObjectHandle::StreamDataProvider {
public:
    explicit ImageData(PngStream stream) : stream_(std::move(stream)) {}
    void provideStreamData(QPDFObjGen const&, Pipeline* pipeline) override {
        for (const std::string_view piece : stream_.idat)
            pipeline->write(reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
        pipeline->finish();
    }

private:
    PngStream stream_;
};

void add_page(QPDF& pdf, QPDFPageDocumentHelper& pages, PngStream image, double dpi) {
    const double width = static_cast<double>(std::uint64_t{image.width} * 72) / dpi;
    const double height = static_cast<double>(std::uint64_t{image.height} * 72) / dpi;

    Object page = pdf.makeIndirectObject(Object::newDictionary());
    page.replaceKey("/Type", name("/Page"));
    page.replaceKey("/MediaBox",
                    Object::newArray({Object::newInteger(0),
                                      Object::newInteger(0),
                                      Object::newReal(exact(width)),
                                      Object::newReal(exact(height))}));

    Object xobject = pdf.newStream();
    Object dict = xobject.getDict();
    dict.replaceKey("/Type", name("/XObject"));
    dict.replaceKey("/Subtype", name("/Image"));
    dict.replaceKey("/Width", Object::newInteger(image.width));
    dict.replaceKey("/Height", Object::newInteger(image.height));
    dict.replaceKey("/ColorSpace", name("/DeviceRGB"));
    dict.replaceKey("/BitsPerComponent", Object::newInteger(8));
    Object parms = Object::newDictionary();
    parms.replaceKey("/Predictor", Object::newInteger(15));
    parms.replaceKey("/Colors", Object::newInteger(3));
    parms.replaceKey("/BitsPerComponent", Object::newInteger(8));
    parms.replaceKey("/Columns", Object::newInteger(image.width));
    // The PNG's own zlib data is the encoded stream; the writer must pass it on untouched.
    xobject.replaceStreamData(std::make_shared<ImageData>(std::move(image)), name("/FlateDecode"), parms);
    xobject.setFilterOnWrite(false);

    const std::string text = "q " + fixed(width, 8) + " 0 0 " + fixed(height, 8) + " 0 0 cm /Im0 Do Q\n";
    Object contents = pdf.newStream();
    contents.replaceStreamData(deflate(text), name("/FlateDecode"), Object::newNull());
    contents.setFilterOnWrite(false);

    Object xobjects = Object::newDictionary();
    xobjects.replaceKey("/Im0", xobject);
    Object resources = Object::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", contents);
    pages.addPage(QPDFPageObjectHelper(page), false);
}

// A document with the result PDFs' information and no page yet.
void start_document(QPDF& pdf) {
    pdf.emptyPDF();
    Object info = pdf.makeIndirectObject(Object::newDictionary());
    info.replaceKey("/Title", Object::newUnicodeString("てすみら 検版結果"));
    info.replaceKey("/Creator", Object::newUnicodeString("てすみら インストール版ソラマ検版"));
    pdf.getTrailer().replaceKey("/Info", info);
}

// The header alone decides, before any pixel of an oversized image is decoded.
void check_size(const ImageSize& size, long long max_pixels) {
    if (std::cmp_greater(std::uint64_t{size.width} * size.height, max_pixels))
        throw UserError("出力画像が上限を超えています。");
}

// The file's identifier: a digest of what the pages show, so that the same images give the
// same file. qpdf's own deterministic identifier is an MD5 of the whole file taken as it is
// written, on one thread, which was most of the time of binding a run's result PDF (about 15 of
// 21 ms for 20 pages at 300 dpi); the images are digested here several at once instead.
using FileId = std::array<unsigned char, 16>;

Sha256Digest digest_of(const PngStream& image) {
    Sha256 sha;
    for (const std::string_view piece : image.idat) sha.add(piece.data(), piece.size());
    return sha.digest();
}

// Each image's digest, in slices of the images on threads of their own.
std::vector<Sha256Digest> image_digests(const std::vector<PngStream>& images) {
    std::vector<Sha256Digest> digests(images.size());
    const std::size_t slices =
        std::clamp<std::size_t>(std::size_t(usable_processors()), 1, std::max<std::size_t>(images.size(), 1));
    const auto digest_slice = [&](std::size_t slice) {
        for (std::size_t i = images.size() * slice / slices; i < images.size() * (slice + 1) / slices; ++i)
            digests[i] = digest_of(images[i]);
    };
    std::vector<std::future<void>> others;
    for (std::size_t slice = 1; slice < slices; ++slice)
        others.push_back(started_or_deferred([&digest_slice, slice] { digest_slice(slice); }));
    digest_slice(0);
    for (std::future<void>& other : others) other.get();
    return digests;
}

FileId file_id(const std::vector<PngStream>& images, double dpi) {
    Sha256 sha;
    const std::string resolution = exact(dpi);
    sha.add(resolution.data(), resolution.size() + 1);
    const std::vector<Sha256Digest> digests = image_digests(images);
    for (std::size_t i = 0; i < images.size(); ++i) {
        const std::uint32_t size[2] = {images[i].width, images[i].height};
        sha.add(size, sizeof size);
        sha.add(digests[i].data(), digests[i].size());
    }
    const Sha256Digest whole = sha.digest();
    FileId id{};
    std::copy_n(whole.begin(), id.size(), id.begin());
    return id;
}

// The writer's output into an open file, in writes of BUFFER bytes rather than of each token
// (images' data as they come), with the file's identifier in place of qpdf's static one. Asked
// for a static identifier, and finding no /ID in the document, qpdf writes its fixed string as
// both of the identifier's strings, at the file's end: the identifier, digested meanwhile, is
// waited for only there.
class IdOutput : public Pipeline {
public:
    IdOutput(int descriptor, std::future<FileId> id)
        : Pipeline("result PDF", nullptr), descriptor_(descriptor), id_(std::move(id)) {
        buffer_.reserve(BUFFER);
    }
    void write(unsigned char const* data, size_t length) override {
        // qpdf writes each string of the identifier in one piece.
        if (std::string_view(reinterpret_cast<const char*>(data), length) == STATIC_ID) {
            if (id_text_.empty()) {
                const FileId id = id_.get();
                id_text_ = "<" + hex_digits(id.data(), id.size()) + ">";
            }
            data = reinterpret_cast<const unsigned char*>(id_text_.data());
            ++ids_placed_;
        }
        if (buffer_.size() + length > BUFFER || length >= DIRECT) flush();
        if (length >= DIRECT)
            write_out(data, length);
        else
            buffer_.append(reinterpret_cast<const char*>(data), length);
    }
    // Not here: the writer calls it also from a destructor, where a failure to write cannot leave.
    void finish() override {}
    // Writes what is buffered; the owner calls it once the writer is done.
    void flush() {
        write_out(reinterpret_cast<const unsigned char*>(buffer_.data()), buffer_.size());
        buffer_.clear();
    }
    // Whether the identifier took the static one's place, in both of its strings.
    bool id_placed() const { return ids_placed_ == 2; }

private:
    static constexpr std::size_t BUFFER = std::size_t(1) << 20;
    static constexpr std::size_t DIRECT = std::size_t(64) << 10;  // written without the buffer: images
    // The second string of the identifier that qpdf writes when asked for a static one.
    static constexpr std::string_view STATIC_ID = "<31415926535897932384626433832795>";

    void write_out(unsigned char const* data, size_t length) {
        const std::size_t size = length;
        while (length > 0) {
            const ssize_t written = ::write(descriptor_, data, length);
            if (written < 0 && errno == EINTR) continue;
            if (written < 0) throw std::system_error(errno, std::generic_category(), "cannot write the result PDF");
            data += written;
            length -= std::size_t(written);
        }
        // The caller syncs the file before it publishes it: its pages start for the disk now,
        // so that the sync waits for little (6 ms to 1.6 ms for the bench pair). Where the
        // descriptor allows no such start, the sync does it all.
        ::sync_file_range(descriptor_, off_t(offset_), off_t(size), SYNC_FILE_RANGE_WRITE);
        offset_ += size;
    }

    int descriptor_;
    std::size_t offset_ = 0;  // where the next byte goes in the file
    std::future<FileId> id_;
    std::string id_text_;  // once known
    std::string buffer_;
    int ids_placed_ = 0;
};

// The pages of `images`, in order, written to `descriptor`; the identifier is digested while the
// file is written.
void write_pages(const std::vector<PngStream>& images, int descriptor, double dpi) {
    std::future<FileId> id = started_or_deferred([&images, dpi] { return file_id(images, dpi); });
    QPDF pdf;
    start_document(pdf);
    QPDFPageDocumentHelper pages(pdf);
    for (const PngStream& image : images) add_page(pdf, pages, image, dpi);
    IdOutput output(descriptor, std::move(id));
    QPDFWriter writer(pdf);
    writer.setOutputPipeline(&output);
    writer.setStaticID(true);
    writer.write();
    output.flush();
    if (!output.id_placed()) throw std::logic_error("the result PDF's identifier is not where qpdf writes it");
}

}  // namespace

void write_images(const std::vector<std::filesystem::path>& images, const std::filesystem::path& destination,
                  double dpi, long long max_pixels) {
    std::vector<PngStream> streams;
    for (const std::filesystem::path& path : images) {
        check_size(image_size(path), max_pixels);
        streams.push_back(png_stream(path));
    }
    // The file is created only once every image is read.
    Descriptor out(::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!out.valid())
        throw std::filesystem::filesystem_error(
            "cannot create", destination, std::error_code(errno, std::generic_category()));
    write_pages(streams, out.get(), dpi);
    if (::close(out.release()) != 0)
        throw std::filesystem::filesystem_error(
            "cannot write", destination, std::error_code(errno, std::generic_category()));
}

void write_images(const std::vector<std::string_view>& images, int descriptor, double dpi, long long max_pixels) {
    std::vector<PngStream> streams;
    for (const std::string_view image : images) {
        check_size(image_size_of(image), max_pixels);
        streams.push_back(png_stream_of(image));
    }
    write_pages(streams, descriptor, dpi);
}

}  // namespace tesmira::binder
