#include "video/cell_runs.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace folian::video {

#if defined(__SSE2__)
// The vector paths write cells as pairs of bytes: the character, then the attribute.
static_assert(sizeof(Cell) == 2 && offsetof(Cell, ch) == 0 && offsetof(Cell, attr) == 1);
#endif

void fillCells(Cell* first, std::size_t count, Cell cell) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i cells =
      _mm_set1_epi16(static_cast<short>(cell.ch | static_cast<unsigned>(cell.attr) << 8));
  for (; i + 8 <= count; i += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(first + i), cells);
#endif
  std::fill(first + i, first + count, cell);
}

void writeCells(Cell* first, std::string_view bytes, std::uint8_t attr) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // Interleaving sixteen bytes with the attribute gives sixteen cells as they lie in memory.
  const __m128i attrs = _mm_set1_epi8(static_cast<char>(attr));
  for (; i + 16 <= bytes.size(); i += 16) {
    const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(first + i), _mm_unpacklo_epi8(chars, attrs));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(first + i + 8), _mm_unpackhi_epi8(chars, attrs));
  }
#endif
  for (; i < bytes.size(); ++i) first[i] = Cell{static_cast<std::uint8_t>(bytes[i]), attr};
}

}  // namespace folian::video
