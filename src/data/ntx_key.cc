/*
 * Turns the text of a key expression into an upper-cased field name and a flag, or into nothing
 * when the text has another form. The whole text is tried as a bare name first and as UPPER(...)
 * second, and both ways end in fieldName, which trims and limits the name.
 */
#include "data/ntx_key.h"

namespace folian::data::ntx {

namespace {

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

char upperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool isNameChar(char c) {
  const char u = upperAscii(c);
  return (u >= 'A' && u <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::optional<std::string> fieldName(std::string_view text) {
  text = trimBlanks(text);
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::string name;
  for (char c : text) {
    if (!isNameChar(c)) return std::nullopt;
    name += upperAscii(c);
  }
  return name;
}

}  // namespace

std::optional<KeyExpression> parseKeyExpression(std::string_view text) {
  text = trimBlanks(text);
  // Coming first, this makes a field called UPPER or UPPER_ID a plain field.
  if (auto name = fieldName(text)) return KeyExpression{*name, false};
  constexpr std::string_view kUpper = "UPPER";
  if (text.size() < kUpper.size()) return std::nullopt;
  for (std::size_t i = 0; i < kUpper.size(); ++i) {
    if (upperAscii(text[i]) != kUpper[i]) return std::nullopt;
  }
  // "upper ( name )" leaves "( name )" here, and fieldName then trims the inside; "UPPERX(A)"
  // fails on the X.
  std::string_view rest = trimBlanks(text.substr(kUpper.size()));
  if (rest.size() < 2 || rest.front() != '(' || rest.back() != ')') return std::nullopt;
  if (auto name = fieldName(rest.substr(1, rest.size() - 2))) return KeyExpression{*name, true};
  return std::nullopt;
}

}  // namespace folian::data::ntx
