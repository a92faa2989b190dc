#pragma once

namespace folian::ui {

// The keys that move a menu's colorbar over `count` entries numbered from 1.
struct BarKeys {
  int back;     // one entry back; from the first to the last
  int forward;  // one entry on; from the last to the first
  int first;    // the first entry
  int last;     // the last entry
};

// Moves `position` as `key` says; false (and `position` unchanged) when `key` is not one of them.
inline bool moveBar(int key, int& position, int count, const BarKeys& keys) {
  if (key == keys.first) {
    position = 1;
  } else if (key == keys.last) {
    position = count;
  } else if (key == keys.back) {
    position = position == 1 ? count : position - 1;
  } else if (key == keys.forward) {
    position = position == count ? 1 : position + 1;
  } else {
    return false;
  }
  return true;
}

}  // namespace folian::ui
