// The DEVMODE checks and fix-ups of zvrender, and its mode words.
#include "render/zvrender/devmode.h"

namespace zvrender {

// Returns 0 for a usable DEVMODE, otherwise the number of the first check that failed. The two
// sizes are compared before any private field is read, so the order of the checks matters.
int CheckDevmode(const DEVMODEW* dm) {
  if (!dm) return 1;
  if (dm->dmDriverVersion != kDriverVersion) return 2;
  if (dm->dmSpecVersion != kSpecVersion) return 3;
  if (dm->dmSize != kPublicSize) return 4;
  if (dm->dmDriverExtra != kPrivateSize) return 5;
  const BYTE* b = reinterpret_cast<const BYTE*>(dm);
  if (PW(b, 0) != kPrivateSize) return 6;
  if (dm->dmScale == 0 || PW(b, 12) == 0) return 7;
  return 0;
}

// Forces the private settings to fixed values for arranger jobs. FixUpDevmode calls it before its
// later steps, which therefore test the values written here.
void ApplyArrangerDevmode(BYTE* dm) {
  DEVMODEW* pub = Public(dm);
  AddPD(dm, 2096, 0x2);
  ClearPW(dm, 18, 0x1);
  ClearPD(dm, 2892, 0x1);
  SetPW(dm, 30, WORD(pub->dmPaperWidth));
  SetPW(dm, 32, WORD(pub->dmPaperLength));
  SetPW(dm, 28, 1);
  SetPW(dm, 62, 0);
  SetPW(dm, 2896, 1);
  // The two blocks adjoin, covering private offsets 180 to 1987. Words 916 and 1820 lie inside
  // them, so the later tests on those words fail for arranger jobs.
  std::memset(dm + kPublicSize + 180, 0, 904);
  std::memset(dm + kPublicSize + 1084, 0, 904);
  ClearPW(dm, 18, WORD((1u << 4) | (1u << 7) | (1u << 14)));
  ClearPW(dm, 2230, 1u << 4);
  ClearPW(dm, 60, WORD((1u << 0) | (1u << 8)));
  ClearPD(dm, 2096, (1u << 4) | (1u << 11));
  AddPD(dm, 2124, 0x20);
  ClearPW(dm, 58, 0x1);
  ClearPD(dm, 2120, (1u << 1) | (1u << 3));
  pub->dmFields |= DM_COLLATE_FIELD;
  pub->dmCopies = 1;
  pub->dmCollate = 0;
  for (size_t p : {54, 56, 2140, 2142, 50, 52}) SetPW(dm, p, 0);
  SetPW(dm, 2232, 1);
  SetPW(dm, 6, 2);
  SetPW(dm, 2166, 2);
  SetPW(dm, 2192, 2);
  for (size_t p : {2208, 2224, 2228}) SetPW(dm, p, 1);
  SetPW(dm, 2194, 4);
  SetPW(dm, 2210, 5);
  SetPW(dm, 2226, 3);
  // SelfContainedPages tests this same pair, so clearing the bit here keeps that condition from
  // holding.
  if ((PW(dm, 18) & (1u << 3)) && PW(dm, 42) == 2) ClearPW(dm, 18, 1u << 3);
  ClearPW(dm, 18, 1u << 1);
  // Clears bits 6, 8 and 9 and sets bit 5 in one write: 0x0340 becomes 0x0020.
  SetPW(dm, 2230, WORD((PW(dm, 2230) & ~((1u << 6) | (1u << 8) | (1u << 9))) | (1u << 5)));
  ClearPW(dm, 60, 1u << 12);
  ClearPD(dm, 2096, 1u << 28);
  // Each pass zeroes six words, such as 2180 to 2190. The loops stop short of 2192, 2194 and their
  // counterparts, which were set above and must survive.
  for (size_t first : {2180, 2196, 2212})
    for (size_t p = first; p <= first + 10; p += 2) SetPW(dm, p, 0);
  SetPW(dm, 2174, 1);
  SetPW(dm, 2176, 3);
  SetPW(dm, 2154, 0);
}

// Changes the DEVMODE in place, step by step, with later steps seeing what earlier ones wrote. It
// returns false only when the port name is needed and can't be had, and by then the earlier
// changes have been made.
bool FixUpDevmode(BYTE* dm, const BYTE* block, bool network, const std::function<bool(std::u16string*)>& port) {
  DEVMODEW* pub = Public(dm);
  const bool jobForArranger = (PD(dm, 2128) & kJobForArranger) != 0;
  // 1. Monochrome on a device that keeps colour data apart.
  if ((Word(block, 58) & (1u << 5)) && pub->dmColor == 1) {
    for (size_t p : {1004, 1005, 1006}) dm[kPublicSize + p] = 0;
  }
  // 2. Arranger jobs.
  if (jobForArranger) ApplyArrangerDevmode(dm);
  // 3. Colour choice.
  const bool arrangerColour = (Word(block, 58) & (1u << 5)) && !(block[56] & (1u << 3)) && jobForArranger;
  // Either the device flag or an arranger job on a suitable device opens this choice. Bit 16 of
  // 2120 ends up set only for a job switched to colour here; a job that was already colour, or
  // that must stay as it is, has it cleared.
  if ((Dword(block, 98) & (1u << 13)) || arrangerColour) {
    if (pub->dmColor == 2) {
      ClearPD(dm, 2120, 1u << 16);
    } else if (PW(dm, 62) != 0 || (PD(dm, 72) == 0 && (dm[kPublicSize + 2892] & 1)) ||
               ((PW(dm, 2230) & (1u << 10)) && !arrangerColour)) {
      ClearPD(dm, 2120, 1u << 16);
    } else {
      pub->dmColor = 2;
      AddPD(dm, 2120, 1u << 16);
      if (PW(dm, 1820) != 0) SetPD(dm, 1908, 0);
    }
    ClearPW(dm, 2230, WORD((1u << 8) | (1u << 9)));
  }
  // 4. Journaling off.
  if ((PD(dm, 2096) & (1u << 11)) ||
      (network && (PW(dm, 916) != 0 || PW(dm, 1820) != 0 || (PD(dm, 2120) & (1u << 1)))))
    AddPD(dm, 2096, 0x2);
  // 5.
  if (PW(dm, 62) == 2 || (PD(dm, 72) == 0 && (dm[kPublicSize + 2892] & 1) && PW(dm, 2896) == 2))
    ClearPW(dm, 58, 1u << 2);
  // 6.
  if (Dword(block, 98) & (1u << 16)) {
    // Arranger jobs skip both tests, because ApplyArrangerDevmode has set word 2154 to 0.
    if (PW(dm, 2154) == 2) {
      AddPD(dm, 2124, 0x20);
      ClearPW(dm, 18, 1u << 14);
      pub->dmFields |= DM_COLLATE_FIELD;
    }
    if ((PW(dm, 2154) == 1 || PW(dm, 2154) == 2) && !(block[56] & (1u << 3))) {
      // If word 6 is 2, a zero here makes ComputeRenderMode choose 0x20003 instead of 3.
      SetPW(dm, 2232, 0);
      SetPW(dm, 2, 1);
      SetPW(dm, 2166, 2);
    }
  }
  // 7.
  if (PW(dm, 60) & 0x8000) {
    AddPW(dm, 18, 1u << 14);
    AddPD(dm, 2096, 0x20);
  }
  // 8. The memory-device port: records mode with device fonts.
  if (block[98] & (1u << 7)) {
    std::u16string name;
    if (!port(&name) || name.empty()) return false;
    if (name == u"ZAVRO\\USBMemory:") {
      // Words 6 and 2232 together select mode 0x20003. Coming last, these writes override the 1
      // that an arranger job put into word 2232.
      SetPW(dm, 6, 2);
      SetPW(dm, 2, 1);
      SetPW(dm, 2166, 2);
      SetPW(dm, 2232, 0);
      SetPW(dm, 2164, 0);
    }
  }
  return true;
}

// Word 6 equal to 0 gives 1; 2 with word 2232 at zero gives 0x20003; the rest give 3. Colour adds
// 0x10000, so the second case becomes 0x30003. FixUpDevmode can alter these inputs, so the mode
// has to be computed after it.
DWORD ComputeRenderMode(const BYTE* dm) {
  WORD w = PW(dm, 6);
  DWORD mode = w == 0 ? 1 : (w == 2 && PW(dm, 2232) == 0) ? 0x20003 : 3;
  if (Public(dm)->dmColor == 2) mode |= 0x10000;
  return mode;
}

// The mode argument is the result of ComputeRenderMode, whose 0x20000 bit is a condition for flag
// 0x20. The 0x20000 set in the result is a separate flag, for device fonts.
DWORD ComputeRenderFlags(const BYTE* dm, const BYTE* block, const BYTE* property, DWORD mode) {
  const BYTE* p = dm + kPublicSize;
  DWORD f = 0;
  if (p[2230] & 0x2) f |= 0x4;
  if (p[58] & 0x2) f |= 0x8;
  if ((p[58] & 0x4) && !(PD(dm, 2128) & kJobForArranger)) f |= 0x10;
  if ((p[58] & 0x1) && (mode & 0x20000)) f |= 0x20;
  if (p[18] & 0x1) f |= 0x40;
  if (p[18] & 0x10) f |= 0x100;
  if (p[18] & 0x8) f |= 0x1000;
  if (p[18] & 0x2) f |= 0x2000;
  // Inverted: the flag is set when the device bit is clear, and SelfContainedPages relies on that
  // sense.
  if (!(block[56] & 0x8)) f |= 0x4000;
  if (block[60] & 0x4) f |= 0x10000;
  // With bit 10 of word 94 set, the job's own setting decides; otherwise the device's word at
  // offset 4 does.
  bool deviceFonts = (Word(block, 94) & (1u << 10)) ? (PD(dm, 2124) & (1u << 9)) != 0 : Word(block, 4) == 0x404;
  if (deviceFonts) f |= 0x20000;
  if (Word(property, 807) & (1u << 9)) f |= 0x40000;
  return f;
}

// Any one of four conditions is enough. Bit 2 of word 18 doesn't count alone: it needs flag 0x4000
// to be clear, or both the device bit and bit 9 of 2120. The flags must come from
// ComputeRenderFlags for the same job.
bool SelfContainedPages(const BYTE* dm, const BYTE* block, DWORD flags) {
  WORD w18 = PW(dm, 18);
  return (w18 & (1u << 11)) || ((w18 & (1u << 3)) && PW(dm, 42) == 2) || (!(flags & 0x4000) && (w18 & (1u << 2))) ||
         ((Word(block, 94) & (1u << 13)) && (w18 & (1u << 2)) && (PD(dm, 2120) & (1u << 9)));
}

}  // namespace zvrender
