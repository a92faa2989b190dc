#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/table.h"

namespace folian::catalog {

// The titles a title picker lists, in order, each with the number of the record it was read
// from. Titles are kept without their trailing blanks, one after the other in blocks of a fixed
// size that are never moved once filled, so a list of a million titles costs little more than
// their bytes and eight bytes a title, and growing it never copies what it holds.
class TitleList {
 public:
  // The order the titles stand in, as a jump may search them: by their bytes, or by their bytes
  // with a-z as capitals (an index keyed on the titles in upper case), each title compared as
  // its field holds it, blank-padded; or neither (entry order).
  enum class Order { kNone, kBytes, kUpperAscii };

  std::size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  // Title i (from 0) without its trailing blanks.
  std::string_view title(std::size_t i) const;
  std::uint32_t record(std::size_t i) const { return records_[i]; }

  // Makes room for `titles` titles at once (`bytes`, their bytes, is not needed: the blocks
  // take them as they come).
  void reserve(std::size_t titles, std::size_t bytes = 0);
  // Adds a title (its trailing blanks are dropped) read from `record`.
  void add(std::string_view title, std::uint32_t record);

  // The order every title added so far stands in (bytes when both hold).
  Order order() const {
    return bytesOrdered_ ? Order::kBytes : upperOrdered_ ? Order::kUpperAscii : Order::kNone;
  }

 private:
  // Bytes a block holds; a title never straddles two blocks.
  static constexpr std::size_t kBlockBytes = 64 * 1024;

  std::vector<std::string> blocks_;  // each reserved to kBlockBytes when made
  // End of title i in the bytes of all blocks laid end to end (block k from k * kBlockBytes).
  std::vector<std::uint32_t> ends_;
  std::vector<std::uint32_t> records_;
  bool bytesOrdered_ = true;
  bool upperOrdered_ = true;
};

// The titles of a TitleList as a list of their own: all of them, or those at some of its
// positions (a find's), in the list's order.
class TitleView {
 public:
  explicit TitleView(const TitleList& titles) : titles_(&titles) {}
  // The titles at `positions` (from 0, ascending) of `titles`.
  TitleView(const TitleList& titles, std::vector<std::uint32_t> positions)
      : titles_(&titles), positions_(std::move(positions)), all_(false) {}

  std::size_t size() const { return all_ ? titles_->size() : positions_.size(); }
  bool empty() const { return size() == 0; }
  // Title i (from 0) of the view, without its trailing blanks, and where the TitleList has it.
  std::string_view title(std::size_t i) const { return titles_->title(position(i)); }
  std::uint32_t record(std::size_t i) const { return titles_->record(position(i)); }
  std::size_t position(std::size_t i) const { return all_ ? i : positions_[i]; }
  // Positions ascending keep the list's order.
  TitleList::Order order() const { return titles_->order(); }

 private:
  const TitleList* titles_;
  std::vector<std::uint32_t> positions_;
  bool all_ = true;
};

// The titles of the records of the type `TYPEREC` in the open table's order: from the first
// record whose TYPE matches it (the "=" comparison) for as long as TYPE keeps matching; for "*"
// every record from the first. Leaves the table at end-of-file or on the first record of
// another type.
TitleList readTitles(data::Table& table, std::string_view TYPEREC);

}  // namespace folian::catalog
