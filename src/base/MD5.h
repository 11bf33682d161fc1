// MD5: the RFC 1321 digest as the principal module seals the commands it queues for a
// workstation agent. The agent checks the seal with its own routine, which digests the
// first N bytes of the text's UTF-16LE form (N = the length in UTF-16 units, so only
// half of the text's bytes); that peer format is kept exactly, and the digest is written
// as 32 upper-case hexadecimal digits.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

using TMD5Digest = std::array<uint8_t, 16>;

// The usual context: initialise, feed any number of bytes, finalise (which also clears
// it). Backed by OpenSSL's EVP digest.
class TMD5Context {
public:
    TMD5Context();
    ~TMD5Context();
    TMD5Context(const TMD5Context&) = delete;
    TMD5Context& operator=(const TMD5Context&) = delete;

    void Update(const void* data, size_t size);
    void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
    TMD5Digest Final();

private:
    void* ctx_;  // EVP_MD_CTX
};

TMD5Digest MD5OfBytes(std::string_view bytes);
// Digest of the first N bytes of the text's UTF-16LE bytes, N = its length in UTF-16
// units (text "AB" digests the two bytes 41 00).
TMD5Digest MD5OfText(std::string_view text);
std::string MD5DigestToHex(const TMD5Digest& digest);
