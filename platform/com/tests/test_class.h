// A small interface and class for the COM tests (also built into a test module).
#pragma once

#include "platform/com/com.h"

// {6A0F4B9E-2C71-4F0B-8D5E-3B1C9A7E4D21}
inline constexpr IID IID_IZvTestAdder = {0x6A0F4B9E, 0x2C71, 0x4F0B, {0x8D, 0x5E, 0x3B, 0x1C, 0x9A, 0x7E, 0x4D, 0x21}};
// {D3B8E1F2-5A4C-4B6D-9E0F-1A2B3C4D5E6F}
inline constexpr CLSID CLSID_ZvTestAdder = {0xD3B8E1F2, 0x5A4C, 0x4B6D, {0x9E, 0x0F, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F}};
// {D3B8E1F2-5A4C-4B6D-9E0F-1A2B3C4D5E70}: the class the test module serves.
inline constexpr CLSID CLSID_ZvModuleAdder = {0xD3B8E1F2, 0x5A4C, 0x4B6D, {0x9E, 0x0F, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x70}};

struct IZvTestAdder : IUnknown {
  virtual LONG STDMETHODCALLTYPE Add(LONG a, LONG b) = 0;

 protected:
  ~IZvTestAdder() = default;
};
ZV_DECLARE_INTERFACE(IZvTestAdder, IUnknown, IID_IZvTestAdder);
