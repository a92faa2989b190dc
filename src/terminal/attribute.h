#pragma once

#include <cstdint>

namespace folian::terminal {

// How many colours the terminal can show.
enum class ColourDepth {
  kMonochrome,  // no colours, or NO_COLOR set: bold and reverse only
  kEight,       // 8 colours: high intensity as bold
  kSixteen,     // 16 or more colours: high intensity as the bright colours 8-15
};

// The depth to render with, from what the terminal reports and the environment. `colours` and
// `pairs` are the terminal's counts (0 when it has no colour); `no_colour` is true when NO_COLOR
// is set to a non-empty value.
ColourDepth chooseColourDepth(bool has_colours, int colours, int pairs, bool no_colour);

// A DOS attribute as the terminal draws it. Colours are terminal (ANSI) colour numbers:
// 0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white, +8 bright.
struct TerminalStyle {
  int foreground = 7;
  int background = 0;
  bool bold = false;
  bool reverse = false;
  bool operator==(const TerminalStyle&) const = default;
};

// The terminal colour of a DOS colour 0-7: DOS counts blue as 1 and red as 4, ANSI the other
// way round, so bits 0 and 2 swap.
int ansiColour(int dos_colour);

// The style of attribute `attr`: foreground in bits 0-3 (bit 3 high intensity), background in
// bits 4-6; bit 7 (blink) is not shown. In monochrome, a non-black background shows reversed
// and a high-intensity foreground bold, so the colorbar (70h) is reverse video and a highlighted
// box (e.g. 4Eh) stays apart from plain text; colours are then 7 on 0.
TerminalStyle terminalStyle(std::uint8_t attr, ColourDepth depth);

// The colour-pair number of a foreground/background combination for the depth in use, in
// 0 .. pairsNeeded(depth) - 1. Pair 0 is the terminal's fixed white on black, so white (7) on
// black takes pair 0 and the slot it would have had is black on black.
int colourPair(int foreground, int background, ColourDepth depth);
int pairsNeeded(ColourDepth depth);

}  // namespace folian::terminal
