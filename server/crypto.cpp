/*
 * Makes random hex codes, digests and compares them, and mixes integers, with OpenSSL behind all
 * but the mixing. A code is digested before it is stored or checked, so both sides of a comparison
 * are raw digests of equal length.
 */
#include "server/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <vector>

namespace skins::server {

std::string random_hex(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1) return {};
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes * 2);
    for (unsigned char b : raw) {
        // High half first: the byte 0xA7 becomes "a7".
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

std::string code_digest(std::string_view code) {
    // Looked up once, and one context per thread: every request with credentials digests.
    static EVP_MD* const fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    const EVP_MD* md = fetched ? fetched : EVP_sha256();
    struct Context {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        ~Context() { EVP_MD_CTX_free(ctx); }
    };
    thread_local Context context;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Initialising resets the thread's context, so nothing of an earlier code carries over. If any
    // step fails, the one-shot call digests the code afresh.
    if (!context.ctx || EVP_DigestInit_ex(context.ctx, md, nullptr) != 1 ||
        EVP_DigestUpdate(context.ctx, code.data(), code.size()) != 1 || EVP_DigestFinal_ex(context.ctx, digest, &length) != 1)
        EVP_Digest(code.data(), code.size(), digest, &length, md, nullptr);
    return std::string(reinterpret_cast<const char*>(digest), length);
}

bool constant_time_equal(std::string_view a, std::string_view b) {
    // Only the length can end the comparison early; where the bytes differ does not show in the
    // time.
    if (a.size() != b.size()) return false;
    if (a.empty()) return true;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::uint64_t mix64(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

}  // namespace skins::server
