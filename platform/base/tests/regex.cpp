/*
 * Implements the test regex class over std::regex, whose compiled pattern stays behind a pointer.
 * The matching methods run the standard algorithm and pass a successful result through one helper,
 * which copies it out.
 */
#include "platform/base/tests/regex.h"

#include <regex>

namespace zv_test {

struct Regex::Impl {
  std::regex re;
};

namespace {

// Copies the text of each group, so the result outlives the searched string that the smatch points
// into. Old contents are cleared, which lets callers reuse one RegexMatch.
void Fill(const std::smatch& m, RegexMatch* out) {
  if (!out) return;
  out->groups.clear();
  out->matched.clear();
  for (size_t i = 0; i < m.size(); ++i) {
    out->groups.push_back(m[i].str());
    out->matched.push_back(m[i].matched);
  }
  out->position = size_t(m.position(0));
  out->length = size_t(m.length(0));
}

}  // namespace

Regex::Regex(const std::string& pattern) : impl_(new Impl{std::regex(pattern)}) {}
// Defaulted here because unique_ptr needs the complete Impl to delete it.
Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

bool Regex::FullMatch(const std::string& text, RegexMatch* match) const {
  std::smatch m;
  // On no match the caller's RegexMatch keeps its earlier contents.
  if (!std::regex_match(text, m, impl_->re)) return false;
  Fill(m, match);
  return true;
}

bool Regex::Search(const std::string& text, RegexMatch* match, bool anchored) const {
  std::smatch m;
  const auto flags = anchored ? std::regex_constants::match_continuous : std::regex_constants::match_default;
  if (!std::regex_search(text, m, impl_->re, flags)) return false;
  Fill(m, match);
  return true;
}

std::vector<RegexMatch> Regex::FindAll(const std::string& text) const {
  std::vector<RegexMatch> all;
  for (std::sregex_iterator it(text.begin(), text.end(), impl_->re), end; it != end; ++it) {
    all.emplace_back();
    Fill(*it, &all.back());
  }
  return all;
}

std::string Regex::Replace(const std::string& text, const std::string& format) const {
  return std::regex_replace(text, impl_->re, format);
}

}  // namespace zv_test
