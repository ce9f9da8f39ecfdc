/*
 * Checks a document's file name for the vault and computes the file's content digest.
 * canonical_name returns the name's NFC form when its casefolded form ends in ".pdf" and no
 * character is in a control category; otherwise it throws a UserError. digest hashes the file's
 * bytes with SHA-256 and returns them as hex digits.
 */
#include "vault/document_name.hpp"

#include <cerrno>
#include <fstream>
#include <system_error>
#include <vector>

#include "common/errors.hpp"
#include "common/sha256.hpp"
#include "common/unicode.hpp"

namespace tesmira::vault {
namespace {

// Lowers only ASCII A–Z before comparing the last four bytes; names shorter than four bytes never
// match.
bool ends_with_pdf(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return tail == ".pdf";
}

}  // namespace

std::string canonical_name(const std::filesystem::path& path) {
    const std::string name = nfc(path.filename().string());
    bool control = false;
    for (char32_t c : decode_utf8(name)) control = control || is_category_c(c);
    if (!ends_with_pdf(casefold(name)) || control)
        throw UserError("保存版の原稿名は制御文字を含まないPDF名にしてください。");
    return name;
}

std::string digest(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::filesystem::filesystem_error("cannot open", path, std::error_code(errno, std::generic_category()));
    Sha256 sha;
    std::vector<char> chunk(1 << 20);
    // The last read, which hits the end of the file, can be partial; gcount still hashes those
    // bytes before the loop stops.
    while (in) {
        in.read(chunk.data(), std::streamsize(chunk.size()));
        if (in.gcount() > 0) sha.add(chunk.data(), std::size_t(in.gcount()));
    }
    if (in.bad())
        throw std::filesystem::filesystem_error("cannot read", path, std::error_code(errno, std::generic_category()));
    const Sha256Digest hash = sha.digest();
    return hex_digits(hash.data(), hash.size());
}

}  // namespace tesmira::vault
