/*
 * Produces random values and digests through OpenSSL, written as lowercase hex with two characters
 * per byte; RandomSeed alone answers a plain number. Both random functions draw through
 * FillRandom, which either fills the whole buffer or ends the process, so callers have no failure
 * to handle.
 */
#include "server/backend/Crypto.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace quillet::backendd {

namespace {

std::string Hex(const unsigned char* data, size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(size * 2, '0');
    for (size_t i = 0; i < size; ++i) {
        // High four bits first: byte 175 gives 10 and 15, written "af".
        out[2 * i] = kDigits[data[i] >> 4];
        out[2 * i + 1] = kDigits[data[i] & 15];
    }
    return out;
}

void FillRandom(unsigned char* data, size_t size) {
    if (RAND_bytes(data, static_cast<int>(size)) != 1) {
        std::fputs("quillet-backendd: the random generator failed\n", stderr);
        std::abort();
    }
}

}  // namespace

std::string RandomHex(size_t bytes) {
    std::vector<unsigned char> buffer(bytes);
    FillRandom(buffer.data(), buffer.size());
    return Hex(buffer.data(), buffer.size());
}

unsigned long long RandomSeed() {
    unsigned long long seed = 0;
    FillRandom(reinterpret_cast<unsigned char*>(&seed), sizeof seed);
    return seed;
}

std::string Sha256Hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    // A SHA-256 digest is 32 bytes, so the text has 64 characters.
    return Hex(digest, length);
}

}  // namespace quillet::backendd
