#pragma once
// Credentials: access codes from the system's cryptographic random source, stored only as
// SHA-256 digests, compared in constant time.

#include <cstdint>
#include <string>
#include <string_view>

namespace skins::server {

// `bytes` random bytes as lower-case hex (2 × bytes characters); empty if the source fails.
std::string random_hex(std::size_t bytes);

// Digest of a code as stored in the database (32 raw bytes).
std::string code_digest(std::string_view code);

// Equal-length comparison that takes the same time wherever the texts differ.
bool constant_time_equal(std::string_view a, std::string_view b);

// 64-bit mixing for deterministic choices (withdrawal outcomes) that must not depend on the
// order in which requests arrive.
std::uint64_t mix64(std::uint64_t x);

}  // namespace skins::server
