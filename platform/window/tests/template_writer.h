// Dialog templates written by hand for the window system's tests, in the
// plain or the extended layout.
#pragma once

#include <string>
#include <vector>

#include "platform/window/dialog.h"

namespace zv_window_test {

// Writes a dialog template, plain or extended.
class TemplateWriter {
 public:
  explicit TemplateWriter(bool extended = false) : ex_(extended) {}
  void Header(DWORD style, WORD count, short x, short y, short cx, short cy, std::u16string caption,
              WORD points = 8, std::u16string face = u"MS Shell Dlg") {
    if (ex_) {
      W(1);
      W(0xFFFF);
      D(0);  // help id
      D(0);  // extended style
      D(style);
    } else {
      D(style);
      D(0);
    }
    W(count);
    W(WORD(x));
    W(WORD(y));
    W(WORD(cx));
    W(WORD(cy));
    W(0);  // menu
    W(0);  // class
    S(caption);
    if (style & DS_SETFONT) {
      W(points);
      if (ex_) {
        W(400);
        b_.push_back(0);
        b_.push_back(1);
      }
      S(face);
    }
  }
  // An item of a built-in class (atom) or a named class.
  void Item(DWORD style, short x, short y, short cx, short cy, DWORD id, WORD atom, std::u16string cls,
            std::u16string text, std::vector<BYTE> data = {}) {
    while (b_.size() % 4) b_.push_back(0);
    if (ex_) {
      D(0);
      D(0);
      D(style | WS_CHILD | WS_VISIBLE);
    } else {
      D(style | WS_CHILD | WS_VISIBLE);
      D(0);
    }
    W(WORD(x));
    W(WORD(y));
    W(WORD(cx));
    W(WORD(cy));
    if (ex_)
      D(id);
    else
      W(WORD(id));
    if (atom) {
      W(0xFFFF);
      W(atom);
    } else {
      S(cls);
    }
    S(text);
    if (data.empty()) {
      W(0);
    } else {
      W(WORD(ex_ ? data.size() : data.size() + 2));
      b_.insert(b_.end(), data.begin(), data.end());
    }
  }
  const std::vector<BYTE>& Bytes() const { return b_; }
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(b_.data()); }

 private:
  void W(WORD v) {
    b_.push_back(BYTE(v));
    b_.push_back(BYTE(v >> 8));
  }
  void D(DWORD v) {
    W(WORD(v));
    W(WORD(v >> 16));
  }
  void S(const std::u16string& s) {
    for (char16_t c : s) W(c);
    W(0);
  }
  bool ex_;
  std::vector<BYTE> b_;
};

}  // namespace zv_window_test
