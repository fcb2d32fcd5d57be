/*
 * Answers the status bar's messages from a per-window record of part edges and texts, and moves
 * the bar along an edge of its parent. Creation and sizing only realign the bar; the part messages
 * work on the record under the table's lock. The record is dropped at WM_NCDESTROY.
 */
#include "platform/window/statusbar.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/window/ctlstate.h"

namespace zv::win {
namespace {

struct Bar {
  // Edges and texts keep the same length, one entry per part; a new bar has one empty part that
  // reaches its right edge.
  std::vector<int> edges{-1};
  std::vector<std::u16string> texts{u""};
  bool simple = false;
  std::u16string simpleText;
};

using BarStates = ControlStates<Bar>;

void Align(HWND h) { AlignBarToParent(h, kStatusBarHeight); }

}  // namespace

void AlignBarToParent(HWND h, int height) {
  const DWORD style = DWORD(GetWindowLongPtrW(h, GWL_STYLE));
  HWND parent = GetParent(h);
  if (!parent || (style & CCS_NOPARENTALIGN) || (style & CCS_NORESIZE)) return;
  RECT pr{};
  GetClientRect(parent, &pr);
  // CCS_BOTTOM (3) contains the CCS_TOP bit (1), so both low bits are compared; testing the one
  // bit would put bottom bars at the top.
  const bool top = (style & 0x3) == CCS_TOP;
  // In a parent client 300 wide and 200 high, a bar 22 high goes to (0, 178).
  MoveWindow(h, 0, top ? 0 : pr.bottom - height, pr.right, height, TRUE);
}

LRESULT StatusBarProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      Align(h);
      return 0;
    case WM_SIZE:
      Align(h);
      return 0;
    case WM_NCDESTROY: {
      BarStates::Table().Drop(h);
      return DefWindowProcW(h, msg, wParam, lParam);
    }
  }
  // Fetched before the lock is taken, so the message cases below make no window calls while
  // holding it.
  RECT client{};
  GetClientRect(h, &client);
  std::unique_lock g(BarStates::Table().Lock());
  Bar& b = BarStates::Table().Of(h);
  const size_t part = wParam & 0xFF;
  switch (msg) {
    case SB_SETTEXTW: {
      const std::u16string text = lParam ? std::u16string(reinterpret_cast<LPCWSTR>(lParam)) : u"";
      if (part == 255) {
        b.simpleText = text;
        return TRUE;
      }
      if (part >= b.texts.size()) return FALSE;
      b.texts[part] = text;
      return TRUE;
    }
    case SB_GETTEXTW:
    case SB_GETTEXTLENGTHW: {
      const std::u16string* t = part == 255 ? &b.simpleText : part < b.texts.size() ? &b.texts[part] : nullptr;
      if (!t) return 0;
      if (msg == SB_GETTEXTW && lParam) {
        auto* out = reinterpret_cast<LPWSTR>(lParam);
        std::copy(t->begin(), t->end(), out);
        out[t->size()] = 0;
      }
      return LRESULT(t->size() & 0xFFFF);
    }
    case SB_SETPARTS: {
      if (wParam == 0 || wParam > 256 || !lParam) return FALSE;
      const int* edges = reinterpret_cast<const int*>(lParam);
      b.edges.assign(edges, edges + wParam);
      // Parts that remain keep their texts, and added ones start empty.
      b.texts.resize(wParam);
      return TRUE;
    }
    case SB_GETPARTS: {
      if (lParam) {
        int* out = reinterpret_cast<int*>(lParam);
        for (size_t i = 0; i < b.edges.size() && i < wParam; ++i) out[i] = b.edges[i];
      }
      return LRESULT(b.edges.size());
    }
    case SB_GETRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return FALSE;
      if (b.simple || part == 255) {
        *r = RECT{0, kStatusPartTop, client.right, client.bottom};
        return TRUE;
      }
      if (part >= b.edges.size()) return FALSE;
      // With edges {100, -1} in a bar 300 wide, part 1 runs from 100 to 300. An edge left of its
      // predecessor gives an empty rectangle, not a negative width.
      const int left = part ? (b.edges[part - 1] < 0 ? client.right : b.edges[part - 1]) : 0;
      const int right = b.edges[part] < 0 ? client.right : b.edges[part];
      *r = RECT{left, kStatusPartTop, std::max(left, right), client.bottom};
      return TRUE;
    }
    case SB_SIMPLE:
      b.simple = wParam != 0;
      return 0;
    case SB_ISSIMPLE:
      return b.simple ? TRUE : FALSE;
  }
  g.unlock();
  return DefWindowProcW(h, msg, wParam, lParam);
}

}  // namespace zv::win
