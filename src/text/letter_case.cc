#include "text/letter_case.h"

#include <utility>

namespace folian::text {

namespace {

constexpr std::pair<std::uint8_t, std::uint8_t> kAccentedCapitals[] = {
    {0x81, 0x9A},  // ü Ü
    {0x82, 0x90},  // é É
    {0x84, 0x8E},  // ä Ä
    {0x86, 0x8F},  // å Å
    {0x87, 0x80},  // ç Ç
    {0x91, 0x92},  // æ Æ
    {0x94, 0x99},  // ö Ö
    {0xA4, 0xA5},  // ñ Ñ
};

}  // namespace

std::uint8_t upperCp437(std::uint8_t byte) {
  if (byte >= 'a' && byte <= 'z') return static_cast<std::uint8_t>(byte - 'a' + 'A');
  for (const auto& [small, capital] : kAccentedCapitals) {
    if (byte == small) return capital;
  }
  return byte;
}

}  // namespace folian::text
