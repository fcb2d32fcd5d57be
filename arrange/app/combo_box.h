// The combo box of the main frame's toolbar and of the arranger's dialogs,
// with its two lookups by item data.
#pragma once

#include <string>

#include "platform/window/window.h"

namespace zv::arr {

class COrleskComboBox {
 public:
  explicit COrleskComboBox(HWND combo = nullptr) : combo_(combo) {}
  void Attach(HWND combo) { combo_ = combo; }
  HWND Hwnd() const { return combo_; }
  // Appends an entry; its index, or -1.
  int AddEntry(const std::u16string& text, int data);
  // Selects the first entry whose item data equals the value; when none
  // does, nothing is selected.
  void SelectByData(int value);
  // The selected entry's item data; -1 when nothing is selected.
  int GetSelectedData() const;

 private:
  HWND combo_;
};

}  // namespace zv::arr
