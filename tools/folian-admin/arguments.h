#pragma once

#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A command line after the command's name: operands, options that stand alone, and options with
// their values.
struct Arguments {
  std::vector<std::string> operands;
  std::set<std::string, std::less<>> flags;
  std::map<std::string, std::string, std::less<>> values;

  bool has(std::string_view flag) const { return flags.contains(flag); }
  std::string value(std::string_view option, std::string fallback = "") const {
    const auto found = values.find(option);
    return found == values.end() ? fallback : found->second;
  }
};

// A command line that asks for what cannot be: said as a usage error (exit status 2).
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
