#pragma once
// SHA-256 through OpenSSL, for the digests this program compares (proven pages, archived
// versions, the result PDFs' identifier).
#include <array>
#include <cstddef>
#include <memory>
#include <string>

struct evp_md_ctx_st;

namespace tesmira {

using Sha256Digest = std::array<unsigned char, 32>;

class Sha256 {
public:
    // Throws std::runtime_error when the library offers no SHA-256.
    Sha256();
    void add(const void* data, std::size_t size);
    // The digest of everything added; the object is spent afterwards.
    Sha256Digest digest();

private:
    struct Free {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, Free> context_;
};

// Lowercase hexadecimal digits, two a byte.
std::string hex_digits(const unsigned char* bytes, std::size_t size);

}  // namespace tesmira
