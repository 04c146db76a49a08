#pragma once
// Hashing, keyed hashing and signature checks over OpenSSL's libcrypto.
// Digests in text form are lower-case hexadecimal.
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

using TCryptoBytes = std::vector<uint8_t>;

// SHA-256 of the text's bytes exactly as stored (UTF-8, no terminator).
std::string Sha256Hex(std::string_view text);
// Hashes from the stream's current position to its end; the stream is not
// rewound. A read error throws std::runtime_error.
std::string Sha256StreamHex(std::istream& stream);
// Opens the file for reading, refusing while another holder has it locked for
// writing; a file that cannot be opened throws std::runtime_error.
std::string Sha256FileHex(const std::string& fileName);

TCryptoBytes Sha256Bytes(const TCryptoBytes& data);
TCryptoBytes Sha512Bytes(const TCryptoBytes& data);
TCryptoBytes HmacSha256(const TCryptoBytes& key, const TCryptoBytes& message);
// One 32-byte output block; iteration counts below 1 count as 1.
void Pbkdf2HmacSha256(const TCryptoBytes& password, const TCryptoBytes& salt, int iterations,
                      TCryptoBytes& key);
// Pure Ed25519 (no context). Malformed input of any kind gives false; never throws.
bool Ed25519Verify(const TCryptoBytes& signature, const TCryptoBytes& message,
                   const TCryptoBytes& publicKey);

std::string BytesToHexLower(const uint8_t* data, size_t size);

// Standard Base64 with padding; decoding refuses text that is not a whole
// number of padded groups (an empty text decodes to nothing and false).
std::string Base64Encode(std::string_view bytes);
bool Base64Decode(std::string_view text, std::string& bytes);
inline std::string BytesToHexLower(const TCryptoBytes& b) { return BytesToHexLower(b.data(), b.size()); }

}  // namespace varnel
