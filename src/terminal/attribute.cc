/*
 * Turns a DOS attribute byte into terminal colours, then into a pair number. The depth chosen
 * first is passed to each later step, and pairs must be set up and drawn at the same depth, since
 * it sets the row width of the numbering.
 */
#include "terminal/attribute.h"

namespace folian::terminal {
namespace {

int foregroundCount(ColourDepth depth) {
  return depth == ColourDepth::kSixteen ? 16 : 8;
}

}  // namespace

ColourDepth chooseColourDepth(bool has_colours, int colours, int pairs, bool no_colour) {
  if (no_colour || !has_colours) return ColourDepth::kMonochrome;
  // Sixteen colours take 8 * 16 = 128 pairs; a terminal with 16 colours but only 64 pairs falls
  // through to eight.
  if (colours >= 16 && pairs >= pairsNeeded(ColourDepth::kSixteen)) return ColourDepth::kSixteen;
  if (colours >= 8 && pairs >= pairsNeeded(ColourDepth::kEight)) return ColourDepth::kEight;
  return ColourDepth::kMonochrome;
}

int ansiColour(int dos_colour) {
  // Drops the intensity bit, which terminalStyle adds back as +8 or bold.
  const int c = dos_colour & 7;
  return (c & 2) | ((c & 1) << 2) | ((c & 4) >> 2);
}

TerminalStyle terminalStyle(std::uint8_t attr, ColourDepth depth) {
  const int foreground = attr & 0x0F;
  const int background = (attr >> 4) & 0x07;
  const bool intense = (foreground & 0x08) != 0;
  TerminalStyle style;
  switch (depth) {
    case ColourDepth::kSixteen:
      // For 4Eh, foreground 14 becomes 3 + 8 = 11 and background 4 becomes 1.
      style.foreground = ansiColour(foreground) + (intense ? 8 : 0);
      style.background = ansiColour(background);
      break;
    case ColourDepth::kEight:
      style.foreground = ansiColour(foreground);
      style.background = ansiColour(background);
      style.bold = intense;
      break;
    case ColourDepth::kMonochrome:
      style.reverse = background != 0;
      style.bold = intense;
      break;
  }
  return style;
}

int colourPair(int foreground, int background, ColourDepth depth) {
  if (depth == ColourDepth::kMonochrome) return 0;
  const int white = 7;
  if (foreground == white && background == 0) return 0;
  if (foreground == 0 && background == 0) return white;
  // One row of foregrounds per background: 11 on 1 gives 16 + 11 = 27 at sixteen colours.
  return background * foregroundCount(depth) + foreground;
}

int pairsNeeded(ColourDepth depth) {
  if (depth == ColourDepth::kMonochrome) return 1;
  return 8 * foregroundCount(depth);
}

}  // namespace folian::terminal
