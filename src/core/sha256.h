// SHA-256 of a byte string in one call, for the short texts hashed on hot paths (receipt ids,
// token digests). The digest is the standard one, byte for byte: file names on disk depend on it.
// No heap and no state between calls, so it is safe from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zbk {

using Sha256Digest = std::array<uint8_t, 32>;

Sha256Digest sha256(const char* data, size_t n);
// The same without the processor's SHA instructions, which sha256() takes where it has them.
Sha256Digest sha256_portable(const char* data, size_t n);

}  // namespace zbk
