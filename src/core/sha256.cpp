#include "core/sha256.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#define ZBK_SHA256_NI 1
#endif

namespace zbk {
namespace {

// The first 32 bits of the fractional parts of the cube roots of the first 64 primes.
constexpr uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// The first 32 bits of the fractional parts of the square roots of the first 8 primes.
constexpr uint32_t H0[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

inline uint32_t load_be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

inline void store_be32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// One round. The caller turns the roles of the eight words instead of moving them, so a round
// writes only d and h. The sums of rotations are nested so each needs one copy of its word, not
// three; majority reuses the last round's a ^ b, which is this round's b ^ c.
inline void one_round(uint32_t a, uint32_t b, uint32_t& d, uint32_t e, uint32_t f, uint32_t g, uint32_t& h,
                      uint32_t& bc, uint32_t kw) {
  const uint32_t t1 = h + std::rotr(e ^ std::rotr(e ^ std::rotr(e, 14), 5), 6) + (g ^ (e & (f ^ g))) + kw;
  const uint32_t ab = a ^ b;
  const uint32_t t2 = std::rotr(a ^ std::rotr(a ^ std::rotr(a, 9), 11), 2) + (b ^ (ab & bc));
  bc = ab;
  d += t1;
  h = t1 + t2;
}

void compress(uint32_t state[8], const uint8_t* block) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i) w[i] = load_be32(block + 4 * i);
  for (int i = 16; i < 64; ++i) {
    const uint32_t x = w[i - 15];
    const uint32_t y = w[i - 2];
    w[i] = w[i - 16] + (std::rotr(x ^ std::rotr(x, 11), 7) ^ (x >> 3)) + w[i - 7] +
           (std::rotr(y ^ std::rotr(y, 2), 17) ^ (y >> 10));
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  uint32_t bc = b ^ c;
  // Eight rounds a turn, so the roles come back to their names: the loop stays a few hundred
  // instructions long and fits the instruction cache beside the caller's code.
  for (int i = 0; i < 64; i += 8) {
    one_round(a, b, d, e, f, g, h, bc, K[i] + w[i]);
    one_round(h, a, c, d, e, f, g, bc, K[i + 1] + w[i + 1]);
    one_round(g, h, b, c, d, e, f, bc, K[i + 2] + w[i + 2]);
    one_round(f, g, a, b, c, d, e, bc, K[i + 3] + w[i + 3]);
    one_round(e, f, h, a, b, c, d, bc, K[i + 4] + w[i + 4]);
    one_round(d, e, g, h, a, b, c, bc, K[i + 5] + w[i + 5]);
    one_round(c, d, f, g, h, a, b, bc, K[i + 6] + w[i + 6]);
    one_round(b, c, e, f, g, h, a, bc, K[i + 7] + w[i + 7]);
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

#ifdef ZBK_SHA256_NI
// The processor's own rounds, where it has them: a short id costs a few dozen instructions
// instead of a few thousand. The state is kept as the instructions want it (ABEF, CDGH).
__attribute__((target("sha,sse4.1,ssse3"))) void compress_ni(uint32_t state[8], const uint8_t* block) {
  const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
  __m128i cdgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
  __m128i abef = _mm_alignr_epi8(tmp, cdgh, 8);
  cdgh = _mm_blend_epi16(cdgh, tmp, 0xF0);
  const __m128i abef_in = abef;
  const __m128i cdgh_in = cdgh;
  // msg[i % 4] holds the four words of the schedule that step i uses, once made.
  __m128i msg[4];
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) {
    if (i < 4) {
      msg[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i)), swap);
    } else {
      __m128i w = _mm_sha256msg1_epu32(msg[i % 4], msg[(i + 1) % 4]);
      w = _mm_add_epi32(w, _mm_alignr_epi8(msg[(i + 3) % 4], msg[(i + 2) % 4], 4));
      msg[i % 4] = _mm_sha256msg2_epu32(w, msg[(i + 3) % 4]);
    }
    __m128i kw = _mm_add_epi32(msg[i % 4], _mm_loadu_si128(reinterpret_cast<const __m128i*>(K + 4 * i)));
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, kw);
    kw = _mm_shuffle_epi32(kw, 0x0E);
    abef = _mm_sha256rnds2_epu32(abef, cdgh, kw);
  }
  abef = _mm_add_epi32(abef, abef_in);
  cdgh = _mm_add_epi32(cdgh, cdgh_in);
  tmp = _mm_shuffle_epi32(abef, 0x1B);
  cdgh = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(tmp, cdgh, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(cdgh, tmp, 8));
}

bool has_sha_ni() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool ssse3_sse41 = (c & (1u << 9)) && (c & (1u << 19));
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return ssse3_sse41 && (b & (1u << 29));
}
#endif

using Compress = void (*)(uint32_t*, const uint8_t*);

Sha256Digest digest_with(Compress compress, const char* data, size_t n) {
  uint32_t state[8];
  std::memcpy(state, H0, sizeof state);
  const auto* p = reinterpret_cast<const uint8_t*>(data);
  const size_t whole = n / 64 * 64;
  for (size_t at = 0; at < whole; at += 64) compress(state, p + at);

  // The rest, the 0x80 marker and the length in bits take one block, or two when fewer than nine
  // bytes are left after the rest.
  uint8_t tail[128] = {};
  const size_t rest = n - whole;
  if (rest > 0) std::memcpy(tail, p + whole, rest);
  tail[rest] = 0x80;
  const size_t tail_size = rest < 56 ? 64 : 128;
  const uint64_t bits = static_cast<uint64_t>(n) * 8;
  store_be32(tail + tail_size - 8, static_cast<uint32_t>(bits >> 32));
  store_be32(tail + tail_size - 4, static_cast<uint32_t>(bits));
  compress(state, tail);
  if (tail_size == 128) compress(state, tail + 64);

  Sha256Digest out;
  for (int i = 0; i < 8; ++i) store_be32(out.data() + 4 * i, state[i]);
  return out;
}

}  // namespace

Sha256Digest sha256(const char* data, size_t n) {
#ifdef ZBK_SHA256_NI
  static const Compress best = has_sha_ni() ? compress_ni : compress;
  return digest_with(best, data, n);
#else
  return digest_with(compress, data, n);
#endif
}

Sha256Digest sha256_portable(const char* data, size_t n) {
  return digest_with(compress, data, n);
}

}  // namespace zbk
