// Regular expressions for tests, compiled once in a small library: the
// standard <regex> templates cost several seconds of compile time in every
// source that includes them, so test sources use this instead. The syntax is
// the standard library's ECMAScript grammar.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace zv_test {

// One match: group i's text (empty where the group took no part) and whether
// it took part; group 0 is the whole match.
struct RegexMatch {
  std::vector<std::string> groups;
  std::vector<bool> matched;
  size_t position = 0;  // of the whole match in the searched text
  size_t length = 0;
  const std::string& operator[](size_t i) const { return groups.at(i); }
  const std::string& str() const { return groups.at(0); }
};

class Regex {
 public:
  explicit Regex(const std::string& pattern);
  ~Regex();
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;

  // The whole text matches.
  bool FullMatch(const std::string& text, RegexMatch* match = nullptr) const;
  // Some part of the text matches (with `anchored`, a part starting at its
  // first character); the first such part.
  bool Search(const std::string& text, RegexMatch* match = nullptr, bool anchored = false) const;
  // Every match, left to right, none overlapping.
  std::vector<RegexMatch> FindAll(const std::string& text) const;
  // The text with every match replaced by `format` ($1 and so on for groups).
  std::string Replace(const std::string& text, const std::string& format) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// One-off forms.
inline bool RegexFullMatch(const std::string& text, const std::string& pattern) {
  return Regex(pattern).FullMatch(text);
}

}  // namespace zv_test
