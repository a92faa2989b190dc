#pragma once

// The foldings: how a character that code page 437 lacks is written with the page's bytes, and
// how texts are compared without regard to case and accents. One table of each, here, for
// every place that folds: the field editor's typed characters, the jump and the find of the
// title picker, folian-admin find and import.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace folian::text {

// The code page 437 bytes `character` is stored as: its own byte when the page holds it
// (printable ASCII as itself), else its folding: a letter without its accent ("ā" "a", "Ø"
// "O"), a ligature or a letter the page lacks spelt out ("Œ" "OE", "þ" "th", "ﬁ" "fi"),
// typographic punctuation as its plain form ("’" and "‘" "'", "“" and "”" "\"", "—" and "–"
// "-", "…" "...", "©" "(C)"), other blanks as a blank. Empty when it has no folding (a control
// character, "€", a character of another script), so nothing can store it.
std::string_view foldToCp437(char32_t character);

// What the code page 437 byte `byte` is compared as, so that matching ignores case and accents:
// a letter as its capital without accent ("é", "É", "e" and "E" are all "E"; "ñ" "N"; "σ" "Σ"),
// "ß" as "SS", "æ" and "Æ" as "AE", "ª" "A", "º" "O", "²" "2", "ⁿ" "N"; the bytes that show blank
// (00h, FFh) as a blank; every other byte as itself. One or two bytes.
std::string_view matchFolding(std::uint8_t byte);

// `cp437` with every byte replaced by its matchFolding.
std::string foldForMatch(std::string_view cp437);
// The same, appended to `out`: a walk over many texts folds into one buffer, allocating nothing
// once the buffer has grown to the longest.
void appendFoldForMatch(std::string& out, std::string_view cp437);
// The length of `cp437` without the bytes at its end compared as a blank (blank, 00h, FFh): the
// folding of what is left ends in no blank.
std::size_t lengthBeforeMatchBlanks(std::string_view cp437);

// The words of `cp437` to match: folded (foldForMatch), then split at the blanks; no word is
// empty and none holds a blank.
std::vector<std::string> matchWords(std::string_view cp437);

// `utf8` in code page 437, every character through foldToCp437. Nothing when it is not UTF-8 or
// a character has no folding; `unfoldable` (when given) is then that character, or 0 for bytes
// that are no UTF-8.
std::optional<std::string> utf8ToCp437(std::string_view utf8, char32_t* unfoldable = nullptr);

}  // namespace folian::text
