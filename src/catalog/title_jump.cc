#include "catalog/title_jump.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "text/fold.h"

namespace folian::catalog {
namespace {

// Whether the folding of a byte can stand at the start of `rest`: one is the start of the other.
bool fitsStart(std::string_view folding, std::string_view rest) {
  const std::size_t n = std::min(folding.size(), rest.size());
  return folding.substr(0, n) == rest.substr(0, n);
}

// beginsWith for a jump folded already.
bool beginsWithFolded(std::string_view title, std::string_view folded) {
  std::size_t matched = 0;
  for (std::size_t i = 0; matched < folded.size(); ++i) {
    if (i >= title.size()) {
      // Past the title its field holds blanks.
      return folded.find_first_not_of(' ', matched) == std::string_view::npos;
    }
    for (const char byte : text::matchFolding(static_cast<std::uint8_t>(title[i]))) {
      if (byte != folded[matched]) return false;
      if (++matched == folded.size()) return true;
    }
  }
  return true;
}

// Titles one after the other from `start`, wrapping round. A table of the bytes a matching title
// may begin with passes most titles over at their first byte.
std::optional<std::size_t> lookThrough(const TitleView& titles, std::string_view folded,
                                       std::size_t start) {
  std::array<bool, 256> mayBegin{};
  for (int byte = 0; byte < 256; ++byte) {
    mayBegin[static_cast<std::size_t>(byte)] =
        fitsStart(text::matchFolding(static_cast<std::uint8_t>(byte)), folded);
  }
  const std::size_t size = titles.size();
  for (std::size_t n = 0, i = start; n < size; ++n, i = i + 1 == size ? 0 : i + 1) {
    const std::string_view title = titles.title(i);
    const auto first = static_cast<std::uint8_t>(title.empty() ? ' ' : title[0]);
    if (mayBegin[first] && beginsWithFolded(title, folded)) return i;
  }
  return std::nullopt;
}

// The titles of a list in title order that may begin with a folded jump text: the runs that
// share a leading byte, narrowed by halving one byte further at a time. Every byte whose folding
// fits the rest of the jump text gives one run (é and E for "E"; Æ for "A" and for "AE...").
class OrderedJump {
 public:
  OrderedJump(const TitleView& titles, bool upper) : titles_(titles), upper_(upper) {}

  // The runs [first, end) of titles that begin with `folded`, in list order.
  std::vector<std::pair<std::size_t, std::size_t>> runs(std::string_view folded) {
    runs_.clear();
    collect(0, titles_.size(), 0, folded);
    std::sort(runs_.begin(), runs_.end());
    return runs_;
  }

 private:
  // The byte at `depth` of title i as the order compares it.
  unsigned keyAt(std::size_t i, std::size_t depth) const {
    const std::string_view title = titles_.title(i);
    const auto byte = static_cast<unsigned char>(depth < title.size() ? title[depth] : ' ');
    return upper_ && byte >= 'a' && byte <= 'z' ? byte - 0x20u : byte;
  }

  // The first title of [first, end) whose byte at `depth` is `key` or more.
  std::size_t firstFrom(std::size_t first, std::size_t end, std::size_t depth, unsigned key) const {
    while (first < end) {
      const std::size_t middle = first + (end - first) / 2;
      if (keyAt(middle, depth) < key) {
        first = middle + 1;
      } else {
        end = middle;
      }
    }
    return first;
  }

  // Titles [first, end) share their first `depth` bytes, whose foldings gave the jump text up
  // to `rest`.
  void collect(std::size_t first, std::size_t end, std::size_t depth, std::string_view rest) {
    if (rest.empty()) {
      runs_.emplace_back(first, end);
      return;
    }
    for (unsigned key = 0; key < 256 && first < end; ++key) {
      if (upper_ && key >= 'a' && key <= 'z') continue;  // never a key byte
      const std::string_view folding = text::matchFolding(static_cast<std::uint8_t>(key));
      if (!fitsStart(folding, rest)) continue;
      first = firstFrom(first, end, depth, key);
      const std::size_t after = firstFrom(first, end, depth, key + 1);
      if (first == after) continue;
      if (folding.size() >= rest.size()) {
        runs_.emplace_back(first, after);
      } else {
        collect(first, after, depth + 1, rest.substr(folding.size()));
      }
      first = after;
    }
  }

  const TitleView& titles_;
  const bool upper_;
  std::vector<std::pair<std::size_t, std::size_t>> runs_;
};

}  // namespace

bool beginsWith(std::string_view title, std::string_view jump) {
  return beginsWithFolded(title, text::foldForMatch(jump));
}

std::optional<std::size_t> jumpTarget(const TitleView& titles, std::string_view jump,
                                      std::size_t start) {
  if (jump.empty() || titles.empty()) return std::nullopt;
  const std::string folded = text::foldForMatch(jump);
  if (titles.order() == TitleList::Order::kNone) return lookThrough(titles, folded, start);
  const auto runs =
      OrderedJump(titles, titles.order() == TitleList::Order::kUpperAscii).runs(folded);
  if (runs.empty()) return std::nullopt;
  for (const auto& [first, end] : runs) {
    if (end > start) return std::max(first, start);
  }
  return runs.front().first;
}

}  // namespace folian::catalog
