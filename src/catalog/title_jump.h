#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "catalog/title_list.h"

namespace folian::catalog {

// Whether `title` (without its trailing blanks) begins with `jump`, both code page 437, compared
// as text::matchFolding folds them (case and accents do not count) and the title as its field
// holds it, blank-padded: "THE" begins with "the ".
bool beginsWith(std::string_view title, std::string_view jump);

// Where a jump by typing lands: the first title of `titles` that begins with `jump`, from
// position `start` (from 0) on in list order and wrapping round past the end; nothing when no
// title does (or `jump` is empty). In a list that stands in title order (TitleList::Order) the
// titles that may begin so are found by halving, without looking at every title; other lists
// are looked through one title after the other. REQUIRES: start < titles.size() when not empty.
std::optional<std::size_t> jumpTarget(const TitleView& titles, std::string_view jump,
                                      std::size_t start);

}  // namespace folian::catalog
