#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillet::backendd {

/// Random bytes from the operating system's generator, as lowercase hex; aborts the process if
/// the generator fails, since a guessable ticket is worse than no server.
std::string RandomHex(size_t bytes);
/// A 64-bit seed from the same generator.
unsigned long long RandomSeed();
/// SHA-256 of the text, lowercase hex. Tickets, sign-in ids and coupon codes are stored only in
/// this form.
std::string Sha256Hex(std::string_view text);

}  // namespace quillet::backendd
