#include "util/Sha256Digest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace {

struct DigestFree {
    void operator()(EVP_MD* md) const { EVP_MD_free(md); }
};

// Fetched once: an implicit fetch on every init costs a lookup per data
// file, which shows on sets of many small files. The system's OpenSSL
// configuration is not read: a digest needs none of it, and reading it
// takes half a MiB of memory.
EVP_MD* FetchSha256() {
    OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
    return EVP_MD_fetch(nullptr, "SHA256", nullptr);
}

const EVP_MD* Sha256() {
    static const std::unique_ptr<EVP_MD, DigestFree> md(FetchSha256());
    return md.get();
}

std::string ToHex(const unsigned char* bytes, std::size_t n) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex(n * 2, '0');
    for (std::size_t i = 0; i < n; ++i) {
        hex[2 * i] = kDigits[bytes[i] >> 4];
        hex[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    return hex;
}

} // namespace

void CSha256Digest::ContextFree::operator()(evp_md_ctx_st* ctx) const {
    EVP_MD_CTX_free(ctx);
}

CSha256Digest::CSha256Digest() : m_ctx(EVP_MD_CTX_new()) {
    Reset();
}

CSha256Digest::~CSha256Digest() = default;
CSha256Digest::CSha256Digest(CSha256Digest&&) noexcept = default;
CSha256Digest& CSha256Digest::operator=(CSha256Digest&&) noexcept = default;

void CSha256Digest::Reset() {
    m_ok = m_ctx != nullptr && Sha256() != nullptr &&
           EVP_DigestInit_ex2(m_ctx.get(), Sha256(), nullptr) == 1;
}

void CSha256Digest::Update(const void* data, std::size_t n) {
    if (m_ok && n > 0) {
        m_ok = EVP_DigestUpdate(m_ctx.get(), data, n) == 1;
    }
}

bool CSha256Digest::Final(uint8_t (&digest)[kDigestSize]) {
    unsigned int length = 0;
    const bool ok =
        m_ok && EVP_DigestFinal_ex(m_ctx.get(), digest, &length) == 1 && length == kDigestSize;
    Reset();
    return ok;
}

std::string CSha256Digest::FinalHex() {
    uint8_t digest[kDigestSize];
    return Final(digest) ? ToHex(digest, sizeof digest) : std::string();
}

std::string CSha256Digest::HexOf(const void* data, std::size_t n) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (Sha256() == nullptr || EVP_Digest(data, n, digest, &length, Sha256(), nullptr) != 1 ||
        length != kDigestSize) {
        return std::string();
    }
    return ToHex(digest, length);
}
