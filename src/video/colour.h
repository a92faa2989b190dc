#pragma once

#include <cstdint>
#include <string_view>

namespace folian::video {

// The two colours in force: the standard one for ordinary output and the enhanced one for
// field-editor entries.
struct Colour {
  std::uint8_t standard = 0x07;
  std::uint8_t enhanced = 0x70;
  bool operator==(const Colour&) const = default;
};

// Applies a colour setting such as "gr+/n", "bg/n,n/w" or ",w+/b" to `previous`: each pair given
// replaces its attribute, a pair left out keeps its value. Letters: n black, b blue, g green,
// bg cyan, r red, rb magenta, gr brown, w white; "+" after the foreground for high intensity.
// Case does not matter; a pair that cannot be read keeps its previous value.
Colour applyColourSetting(Colour previous, std::string_view setting);

}  // namespace folian::video
