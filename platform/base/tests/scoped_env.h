// An environment variable set for a scope and put back as it was at its end
// (also when an assertion leaves the test early): the old value, or unset.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace zv_test {

class ScopedEnv {
 public:
  // Sets `name` to `value`, or unsets it when `value` is null.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() { Set(old_ ? old_->c_str() : nullptr); }

  // Changes the value again inside the scope; the end still restores the
  // value from before the scope.
  void Set(const char* value) const {
    if (value)
      ::setenv(name_.c_str(), value, 1);
    else
      ::unsetenv(name_.c_str());
  }

  // The value from before the scope, if there was one.
  const std::optional<std::string>& Before() const { return old_; }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace zv_test
