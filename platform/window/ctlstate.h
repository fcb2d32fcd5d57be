// The state of the controls that keep their own per-window record (internal
// to platform/window): one table per kind, guarded by its own lock, an entry
// made on first use and dropped at WM_NCDESTROY. Window procedures hold the
// lock only while they touch the record, never while they send messages.
#pragma once

#include <map>
#include <mutex>

#include "platform/window/window.h"

namespace zv::win {

template <class T>
class ControlStates {
 public:
  std::mutex& Lock() { return mu_; }
  // The caller holds Lock().
  T& Of(HWND h) { return states_[h]; }
  void Drop(HWND h) {
    std::lock_guard g(mu_);
    states_.erase(h);
  }
  static ControlStates& Table() {
    static auto* t = new ControlStates;  // outlives windows destroyed at exit
    return *t;
  }

 private:
  std::mutex mu_;
  std::map<HWND, T> states_;
};

}  // namespace zv::win
