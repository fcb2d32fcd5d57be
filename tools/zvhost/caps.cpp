// zvhost caps: what an application learns from a printer DC on a printer.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/gdi/ddi.h"
#include "platform/gdi/gdi.h"
#include "platform/spool/spool.h"
#include "render/zvrender/pdev.h"

#include "tools/zvhost/host.h"

namespace zvhost {
namespace {


// True when the printer's graphics module is zvrender, whose device record
// the tool may then read.
bool DrivenByZvrender(const std::u16string& name) {
  // The driver's file name decides, not the printer's name. With no separator find_last_of gives
  // npos, and npos + 1 wraps to 0, so a bare file name is taken whole. The dot in the compared
  // prefix is part of the test: "C:\drv\ZVRENDER.DLL" lowers to "zvrender.dll" and matches, while
  // "zvrender2.dll" does not.
  Printer pr(name);
  DWORD err;
  auto info = QueryDriverInfo2(pr.get(), err);
  if (err || info.empty()) return false;
  // pDriverPath points into the info buffer, so the path is copied into a string of its own before
  // it is cut up.
  std::u16string path = reinterpret_cast<DRIVER_INFO_2W*>(info.data())->pDriverPath;
  std::u16string file = zv::ToLower(path.substr(path.find_last_of(u"\\/") + 1));
  return file.rfind(u"zvrender.", 0) == 0;
}

void Caps(const std::u16string& name, const std::vector<uint8_t>& devmode) {
  // Clears the error left by earlier calls, so that the code read after a failed CreateDCW belongs
  // to that call.
  SetLastError(0);
  // An empty devmode vector means no --devmode was given; a null pointer then leaves the choice of
  // settings to the printer's own defaults.
  HDC dc = CreateDCW(nullptr, name.c_str(), nullptr,
                     devmode.empty() ? nullptr : reinterpret_cast<const DEVMODEW*>(devmode.data()));
  if (!dc) {
    // Read before anything else runs, since a later call could replace it. Two codes get a message
    // of their own that names the likely cause, and the rest fall through to the system's text.
    // The code below uses dc unchecked, so it relies on Fail not returning.
    DWORD e = GetLastError();
    if (e == ERROR_INVALID_PARAMETER)
      Fail(3, "the graphics module of '" + ToUtf8(name) + "' refused to enable: " +
                  (devmode.empty() ? "the printer's stored DEVMODE (or none) is not one it accepts"
                                   : "it does not accept the DEVMODE") +
                  ", or its spooler hook module (UMDModule) cannot be bound");
    if (e == ERROR_MOD_NOT_FOUND)
      Fail(3, "the graphics module of '" + ToUtf8(name) +
                  "' cannot load a module that the driver INI names (its resource module, ResourceModule)");
    Fail(3, "cannot create a printer DC on '" + ToUtf8(name) + "': " + Win32Text(e));
  }
  GDIINFO gi{};
  DEVINFO di{};
  DHPDEV dhpdev = nullptr;
  // Both calls must succeed for module to be true. Only then are di and dhpdev read further down;
  // otherwise they keep their zero values and the report ends after the GetDeviceCaps table.
  bool module = zv::PrinterDcInfo(dc, &gi, &di) && zv::PrinterDcDriver(dc, &dhpdev, nullptr);
  std::printf("Printer DC on '%s'%s\n", ToUtf8(name).c_str(),
              module ? " (graphics module enabled)" : " (no graphics module: plain spooler jobs)");
  const struct {
    const char* name;
    int index;
  } caps[] = {{"TECHNOLOGY", TECHNOLOGY},       {"HORZSIZE", HORZSIZE},         {"VERTSIZE", VERTSIZE},
              {"HORZRES", HORZRES},             {"VERTRES", VERTRES},           {"LOGPIXELSX", LOGPIXELSX},
              {"LOGPIXELSY", LOGPIXELSY},       {"PHYSICALWIDTH", PHYSICALWIDTH}, {"PHYSICALHEIGHT", PHYSICALHEIGHT},
              {"PHYSICALOFFSETX", PHYSICALOFFSETX}, {"PHYSICALOFFSETY", PHYSICALOFFSETY}, {"BITSPIXEL", BITSPIXEL},
              {"PLANES", PLANES},               {"NUMCOLORS", NUMCOLORS},       {"ASPECTX", ASPECTX},
              {"ASPECTY", ASPECTY},             {"ASPECTXY", ASPECTXY},         {"TEXTCAPS", TEXTCAPS}};
  std::printf("  GetDeviceCaps\n");
  for (auto& c : caps) std::printf("    %-16s %d\n", c.name, GetDeviceCaps(dc, c.index));
  if (module) {
    std::printf("  DEVINFO flGraphicsCaps 0x%X\n", di.flGraphicsCaps);
    const struct {
      FLONG bit;
      const char* name;
    } bits[] = {{GCAPS_BEZIERS, "BEZIERS"},         {GCAPS_GEOMETRICWIDE, "GEOMETRICWIDE"},
                {GCAPS_ALTERNATEFILL, "ALTERNATEFILL"}, {GCAPS_WINDINGFILL, "WINDINGFILL"},
                {GCAPS_HALFTONE, "HALFTONE"},       {GCAPS_COLOR_DITHER, "COLOR_DITHER"},
                {GCAPS_OPAQUERECT, "OPAQUERECT"},   {GCAPS_MONO_DITHER, "MONO_DITHER"},
                {GCAPS_DONTJOURNAL, "DONTJOURNAL"}, {GCAPS_FORCEDITHER, "FORCEDITHER"}};
    std::string names;
    // The space goes in front of each name but the first, so BEZIERS and HALFTONE together give
    // "BEZIERS HALFTONE". Bits outside the table appear only in the hexadecimal value above, and
    // with no known bit set an empty line is printed.
    for (auto& b : bits)
      if (di.flGraphicsCaps & b.bit) names += std::string(names.empty() ? "" : " ") + b.name;
    std::printf("    %s\n", names.c_str());
  }
  // A DHPDEV is an opaque handle whose layout belongs to the module that made it. The cast to
  // RenderPDEV holds only for zvrender, so the driver's file name is checked before the record is
  // touched. The record belongs to the DC and must be read before DeleteDC.
  if (module && DrivenByZvrender(name)) {
    const auto* p = reinterpret_cast<const zvrender::RenderPDEV*>(dhpdev);
    const DWORD mode = p->renderMode;
    // The low 16 bits are compared as one number while the features are single bits tested apart.
    // A low word of exactly 1 prints "GDI banding" and any other value "records", whatever feature
    // bits are set.
    std::printf("  Render mode 0x%X: %s%s%s%s\n", mode, (mode & 0xFFFF) == 1 ? "GDI banding" : "records",
                (mode & zvrender::kModeColour) ? ", colour" : ", monochrome",
                (mode & zvrender::kModeDeviceFonts) ? ", device fonts" : "",
                (mode & zvrender::kModeSelfContainedPages) ? ", self-contained pages" : "");
    std::printf("  Render flags 0x%X\n", p->renderFlags);
    std::printf("  Device fonts: %u\n", p->fonts.count);
    // Bounded by the array's size as well as by the count the record gives, so a count above
    // kMaxDeviceFonts cannot lead past the entries.
    for (DWORD i = 0; i < p->fonts.count && i < zvrender::kMaxDeviceFonts; ++i) {
      const auto& e = p->fonts.entries[i];
      std::printf("    %2u font %u resource %u%s height %u  %s\n", e.index, e.fontId, e.resourceId,
                  e.vertical ? " vertical" : "", e.height, ToUtf8(e.faceName).c_str());
    }
  }
  DeleteDC(dc);
}

void Run(const std::vector<std::string>& args) {
  if (args.empty()) Fail(1, "usage: zvhost caps PRINTER [--devmode FILE]");
  std::vector<uint8_t> devmode;
  // Starts at 1 because args[0] is the printer. A --devmode that comes last has no value, fails
  // the first test and is reported as an unknown argument; if it is given twice, the later file
  // wins.
  for (size_t k = 1; k < args.size(); ++k) {
    if (args[k] == "--devmode" && k + 1 < args.size()) devmode = ReadDevmodeFile(args[++k]);
    else Fail(1, "unknown argument '" + args[k] + "' to caps");
  }
  Caps(ToU16(args[0]), devmode);
}

CommandRegistrar capsCmd{{"caps",
                          "  caps PRINTER [--devmode FILE]\n"
                          "                      create a printer DC (enabling its graphics module) and show its\n"
                          "                      device capabilities, render mode and device fonts (the\n"
                          "                      driver's own capabilities: devcaps)\n",
                          40, true, [](const std::vector<std::string>& a) {
                            // Run returns nothing because its errors end in Fail; getting back
                            // here means success, hence the fixed 0.
                            Run(a);
                            return 0;
                          }}};

}  // namespace
}  // namespace zvhost
