// The driver's DEVMODE as zvrender reads it: a 7,000-byte block of the 220-byte
// public part and the 6,780-byte private part, the 110-byte device block inside
// it, and the printer's 953-byte device-property block. Offsets of the private
// part count from its start (DEVMODE offset 220). All fields little-endian.
#pragma once

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>

#include "platform/base/types.h"

namespace zvrender {

constexpr size_t kDevmodeSize = 7000;
constexpr size_t kPublicSize = 220;
constexpr size_t kPrivateSize = 6780;
constexpr size_t kDeviceBlockOffset = 4876;
constexpr size_t kDeviceBlockSize = 110;
constexpr size_t kDevicePropertySize = 953;
constexpr WORD kDriverVersion = 0x500;
constexpr WORD kSpecVersion = 0x401;
constexpr DWORD kJobForArranger = 0x400;  // private dword +2128
constexpr DWORD DM_COLLATE_FIELD = 0x8000;

// Little-endian field access of a byte block.
inline WORD Word(const BYTE* b, size_t at) {
  WORD v;
  std::memcpy(&v, b + at, 2);
  return v;
}
inline DWORD Dword(const BYTE* b, size_t at) {
  DWORD v;
  std::memcpy(&v, b + at, 4);
  return v;
}
inline void SetWord(BYTE* b, size_t at, WORD v) { std::memcpy(b + at, &v, 2); }
inline void SetDword(BYTE* b, size_t at, DWORD v) { std::memcpy(b + at, &v, 4); }

// Private fields of a whole DEVMODE.
inline WORD PW(const BYTE* dm, size_t p) { return Word(dm, kPublicSize + p); }
inline DWORD PD(const BYTE* dm, size_t p) { return Dword(dm, kPublicSize + p); }
inline void SetPW(BYTE* dm, size_t p, WORD v) { SetWord(dm, kPublicSize + p, v); }
inline void SetPD(BYTE* dm, size_t p, DWORD v) { SetDword(dm, kPublicSize + p, v); }
inline void ClearPW(BYTE* dm, size_t p, WORD bits) { SetPW(dm, p, WORD(PW(dm, p) & ~bits)); }
inline void ClearPD(BYTE* dm, size_t p, DWORD bits) { SetPD(dm, p, PD(dm, p) & ~bits); }
inline void AddPD(BYTE* dm, size_t p, DWORD bits) { SetPD(dm, p, PD(dm, p) | bits); }
inline void AddPW(BYTE* dm, size_t p, WORD bits) { SetPW(dm, p, WORD(PW(dm, p) | bits)); }

inline DEVMODEW* Public(BYTE* dm) { return reinterpret_cast<DEVMODEW*>(dm); }
inline const DEVMODEW* Public(const BYTE* dm) { return reinterpret_cast<const DEVMODEW*>(dm); }

// The five header tests, in their order: 0 when the DEVMODE is the driver's,
// else the number of the first test it fails (1 null, 2 dmDriverVersion,
// 3 dmSpecVersion, 4 dmSize, 5 dmDriverExtra, 6 the private size word).
// Then 7 for a scale (dmScale) or resolution (private word +12) of 0, which
// every size of the page is divided by.
int CheckDevmode(const DEVMODEW* dm);

// Arranger jobs: the fields the job arranger's mode fixes (in place).
void ApplyArrangerDevmode(BYTE* dm);

// The ordered fix-ups of an accepted DEVMODE copy. block: the device block
// copied out of it; network: the printer is a network printer; port: gives the
// printer's port name (false when it cannot be read). False when the fix-ups
// fail (a port that cannot be read when the device block asks for it).
bool FixUpDevmode(BYTE* dm, const BYTE* block, bool network, const std::function<bool(std::u16string*)>& port);

// RenderMode from the DEVMODE: 1 banding, 3 records, 0x20003 records with
// device fonts; bit 16 for colour.
DWORD ComputeRenderMode(const BYTE* dm);
// RenderFlags from the DEVMODE, its device block, the device properties and
// the render mode (bits 0x20000000 and 0x80000000 belong to the document hooks).
DWORD ComputeRenderFlags(const BYTE* dm, const BYTE* block, const BYTE* property, DWORD mode);
// RenderMode bit 18 (self-contained pages).
bool SelfContainedPages(const BYTE* dm, const BYTE* block, DWORD flags);

}  // namespace zvrender
