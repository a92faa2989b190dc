#include "text/control_bytes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace folian::text {

bool isControlByte(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  return value < 0x20 || value == 0x7f;
}

// Sixteen bytes at a time, without a branch until the end: a listing asks it of every byte of
// every field it prints. A byte up to 1Fh is its own minimum with 1Fh; 7Fh is compared alone.
// Where SSE2 is missing, eight at a time: a word has a byte below n (n <= 128) exactly when
// (word - n in every byte) & ~word has a high bit set; a byte 7Fh is a zero byte of
// word ^ 7F..7F.
bool holdsControlByte(std::string_view bytes) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i below = _mm_set1_epi8(0x1f), del = _mm_set1_epi8(0x7f);
  __m128i any = _mm_setzero_si128();
  for (; i + 16 <= bytes.size(); i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
    any = _mm_or_si128(any, _mm_cmpeq_epi8(_mm_min_epu8(chunk, below), chunk));
    any = _mm_or_si128(any, _mm_cmpeq_epi8(chunk, del));
  }
  if (_mm_movemask_epi8(any) != 0) return true;
#endif
  constexpr std::uint64_t kEach = 0x0101010101010101;
  constexpr std::uint64_t kHighBits = 0x80 * kEach;
  const auto hasByteBelow = [](std::uint64_t word, std::uint64_t n) {
    return ((word - n * kEach) & ~word & kHighBits) != 0;
  };
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, sizeof word);
    if (hasByteBelow(word, 0x20) || hasByteBelow(word ^ (0x7f * kEach), 1)) return true;
  }
  return std::any_of(bytes.begin() + static_cast<std::ptrdiff_t>(i), bytes.end(), isControlByte);
}

}  // namespace folian::text
