#pragma once

#include <cstdint>
#include <initializer_list>

#include "video/console.h"

namespace folian::video {

// The state the cursor routines own for the whole run.
struct CursorRoutineState {
  std::uint8_t visible = 1;
  std::uint16_t savedShape = 0x0000;
};

// A small emulation of the PC video service (interrupt 10h) over the console's cells and
// cursor: function 01h (set cursor shape from CX), 03h (read shape into CX, position into DX),
// 07h (scroll window down; AL = 0 blanks the window CH,CL-DH,DL in attribute BH without moving
// the cursor). Other interrupts and functions do nothing.
class VideoService {
 public:
  explicit VideoService(Console& console) : console_(console) {}

  // Loads AX, BX, CX, DX (each taken as 16 bits), issues interrupt n and returns AX afterwards
  // as a signed 16-bit value. Called with other than five arguments it issues nothing and returns
  // the argument count.
  int INTERRUPT(std::initializer_list<std::int64_t> arguments);
  // Packs the byte halves (high x 256 + low) and returns INTERRUPT(n, AX, BX, CX, DX).
  int INTR(int INT_NUM, int AH, int AL, int BH, int BL, int CH, int CL, int DH, int DL);

  // Blanks r1,c1 to r2,c2 (corners included) to attribute 07h; the cursor does not move.
  void clearWindow(int r1, int c1, int r2, int c2);
  // Hide the cursor, saving its shape; show it again in the saved shape.
  bool CURSOFF();
  bool CURSON();

  const CursorRoutineState& cursorState() const { return state_; }

  // The register image of one interrupt call.
  struct Registers {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  };

 private:
  // Issues interrupt n and returns every register as the interrupt left it.
  Registers issue(std::uint16_t n, Registers in);
  Registers videoService(Registers in);
  void scrollWindowDown(int lines, std::uint8_t attr, int r1, int c1, int r2, int c2);

  Console& console_;
  CursorRoutineState state_;
};

}  // namespace folian::video
