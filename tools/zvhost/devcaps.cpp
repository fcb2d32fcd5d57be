// zvhost devcaps: what a printer's driver tells an application about the
// printer (DeviceCapabilities through the spooler's client), decoded.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/spool/devcaps.h"
#include "platform/spool/printerui.h"

#include "tools/zvhost/host.h"

namespace zvhost {
namespace {

// How the entries of a capability are laid out.
enum class Shape { kValue, kWords, kNames64, kNames24, kPairs, kDwords, kString32, kFields, kExtent };

// One row of the table: the name accepted on the command line, the DC_ number passed to the
// driver, and the shape that decides both the buffer size and the printed form.
struct Capability {
  const char* name;
  WORD number;
  Shape shape;
};

// The order here is the order in which "all" prints. A new row needs a shape that matches the
// entry layout of its capability, since EntrySize sizes the buffer from it and Show steps through
// the entries by the same size.
const Capability kCapabilities[] = {
    {"fields", DC_FIELDS, Shape::kFields},         {"papers", DC_PAPERS, Shape::kWords},
    {"papersize", DC_PAPERSIZE, Shape::kPairs},    {"minextent", DC_MINEXTENT, Shape::kExtent},
    {"maxextent", DC_MAXEXTENT, Shape::kExtent},   {"bins", DC_BINS, Shape::kWords},
    {"duplex", DC_DUPLEX, Shape::kValue},          {"size", DC_SIZE, Shape::kValue},
    {"extra", DC_EXTRA, Shape::kValue},            {"version", DC_VERSION, Shape::kValue},
    {"driver", DC_DRIVER, Shape::kValue},          {"binnames", DC_BINNAMES, Shape::kNames24},
    {"resolutions", DC_ENUMRESOLUTIONS, Shape::kPairs}, {"filedependencies", DC_FILEDEPENDENCIES, Shape::kValue},
    {"truetype", DC_TRUETYPE, Shape::kValue},      {"papernames", DC_PAPERNAMES, Shape::kNames64},
    {"orientation", DC_ORIENTATION, Shape::kValue}, {"copies", DC_COPIES, Shape::kValue},
    {"binadjust", DC_BINADJUST, Shape::kValue},    {"collate", DC_COLLATE, Shape::kValue},
    {"personality", DC_PERSONALITY, Shape::kString32}, {"printrate", DC_PRINTRATE, Shape::kValue},
    {"printrateunit", DC_PRINTRATEUNIT, Shape::kValue}, {"printermem", DC_PRINTERMEM, Shape::kValue},
    {"mediaready", DC_MEDIAREADY, Shape::kNames64}, {"staple", DC_STAPLE, Shape::kValue},
    {"printrateppm", DC_PRINTRATEPPM, Shape::kValue}, {"colordevice", DC_COLORDEVICE, Shape::kValue},
    {"nup", DC_NUP, Shape::kDwords},               {"mediatypenames", DC_MEDIATYPENAMES, Shape::kNames64},
    {"mediatypes", DC_MEDIATYPES, Shape::kDwords},
};

// Bytes per entry. Names are UTF-16, so 64 characters take 128 bytes and 24 take 48; a pair is two
// 32-bit numbers. The shapes that fall to 0 (value, fields, extent) have their answer in the
// return value itself, and the 0 tells Show to skip the second call.
size_t EntrySize(Shape s) {
  switch (s) {
  case Shape::kWords: return 2;
  case Shape::kNames64: return 128;
  case Shape::kNames24: return 48;
  case Shape::kPairs: return 8;
  case Shape::kDwords: return 4;
  case Shape::kString32: return 64;
  default: return 0;
  }
}

// Stops at the terminator or after chars units, whichever comes first, because a name that fills
// its field has no terminator. A 24-unit bin name is thus read to its end without running into the
// next entry.
std::string Name(const uint8_t* at, size_t chars) {
  std::u16string s;
  for (size_t i = 0; i < chars; ++i) {
    char16_t c = static_cast<char16_t>(at[2 * i] | (at[2 * i + 1] << 8));
    if (c == 0) break;
    s += c;
  }
  return zv::ToUtf8(s);
}

// Built from single bytes, so at needs no alignment. The top byte is widened to unsigned before
// the shift; as an int, a value of 0x80 or more would be shifted into the sign bit.
uint32_t U32(const uint8_t* at) { return at[0] | (at[1] << 8) | (at[2] << 16) | (uint32_t(at[3]) << 24); }

// Asks one capability the two-step way and prints it; false on GDI_ERROR.
bool Show(const std::u16string& printer, const Capability& c, const DEVMODEW* dm, std::vector<uint8_t>* raw) {
  // With a null output the call returns the number of entries, or the value itself for the
  // capabilities without entries.
  const int count = DeviceCapabilitiesW(printer.c_str(), nullptr, c.number, nullptr, dm);
  std::printf("%s (%u):", c.name, c.number);
  if (count == -1) {
    const DWORD e = GetLastError();
    std::printf(" GDI_ERROR (error %u: %s)\n", e, Win32Text(e).c_str());
    return false;
  }
  const size_t size = EntrySize(c.shape);
  std::vector<uint8_t> out;
  // A count of 0 leaves out empty and saves the second call. Three paper names, for instance, need
  // 3 * 128 = 384 bytes.
  if (size != 0 && count > 0) {
    out.assign(size_t(count) * size, 0);
    const int filled = DeviceCapabilitiesW(printer.c_str(), nullptr, c.number, reinterpret_cast<LPWSTR>(out.data()), dm);
    if (filled == -1) {
      // Kept in a variable first, since printf and Win32Text may change the thread's last error.
      const DWORD e = GetLastError();
      std::printf(" GDI_ERROR on the fill (error %u: %s)\n", e, Win32Text(e).c_str());
      return false;
    }
  }
  // Capabilities answered by the return value alone hand back an empty vector here.
  if (raw) *raw = out;
  switch (c.shape) {
  case Shape::kValue: std::printf(" %d\n", count); break;
  case Shape::kExtent:
    // The width is in the low word and the length in the high one: 0x0B9A0834 gives width 0x0834 =
    // 2100 and length 0x0B9A = 2970, that is 210 x 297 mm.
    std::printf(" 0x%08X (width %u, length %u, 0.1 mm)\n", unsigned(count), unsigned(count) & 0xFFFF,
                unsigned(count) >> 16);
    break;
  case Shape::kFields: {
    static const struct {
      DWORD bit;
      const char* name;
    } bits[] = {{DM_ORIENTATION, "ORIENTATION"}, {DM_PAPERSIZE, "PAPERSIZE"},   {DM_PAPERLENGTH, "PAPERLENGTH"},
                {DM_PAPERWIDTH, "PAPERWIDTH"},   {DM_COPIES, "COPIES"},         {DM_DEFAULTSOURCE, "DEFAULTSOURCE"},
                {DM_PRINTQUALITY, "PRINTQUALITY"}, {DM_COLOR, "COLOR"},         {DM_DUPLEX, "DUPLEX"},
                {DM_COLLATE, "COLLATE"}};
    // The whole mask comes first, so bits without a name in the table can still be seen; 0x3
    // prints as "0x3 ORIENTATION PAPERSIZE".
    std::printf(" 0x%X", unsigned(count));
    for (auto& b : bits)
      if (unsigned(count) & b.bit) std::printf(" %s", b.name);
    std::printf("\n");
    break;
  }
  case Shape::kString32:
    std::printf(" %d\n", count);
    if (!out.empty()) std::printf("  %s\n", Name(out.data(), 32).c_str());
    break;
  default:
    std::printf(" %d\n", count);
    for (int i = 0; i < count && !out.empty(); ++i) {
      const uint8_t* e = out.data() + size_t(i) * size;
      switch (c.shape) {
      case Shape::kWords: std::printf("  %u\n", e[0] | (e[1] << 8)); break;
      case Shape::kNames64: std::printf("  %s\n", Name(e, 64).c_str()); break;
      case Shape::kNames24: std::printf("  %s\n", Name(e, 24).c_str()); break;
      case Shape::kPairs: std::printf("  %u x %u\n", U32(e), U32(e + 4)); break;
      case Shape::kDwords: std::printf("  %u\n", U32(e)); break;
      default: break;
      }
    }
  }
  return true;
}

// Reads the options, resolves CAP to rows of the table and shows them one after another. Exit code
// 3 means that at least one query failed, so "all" gives 3 as soon as the driver does not support
// one of the capabilities.
int RunDevCaps(const std::vector<std::string>& args) {
  const char* usage = "usage: zvhost devcaps PRINTER CAP [--devmode FILE] [--out FILE]";
  if (args.size() < 2) Fail(1, usage);
  std::vector<uint8_t> devmode;
  std::string out;
  for (size_t k = 2; k < args.size(); ++k) {
    // An option given last, without its value, fails the k + 1 test and is reported as an unknown
    // argument.
    if (args[k] == "--devmode" && k + 1 < args.size()) devmode = ReadDevmodeFile(args[++k]);
    else if (args[k] == "--out" && k + 1 < args.size()) out = args[++k];
    else Fail(1, "unknown argument '" + args[k] + "' to devcaps\n" + usage);
  }
  std::vector<const Capability*> chosen;
  const std::string& cap = args[1];
  if (cap == "all") {
    // The pointers refer to the static table, so they stay valid for the whole run.
    for (const Capability& c : kCapabilities) chosen.push_back(&c);
  } else {
    char* end = nullptr;
    const unsigned long number = std::strtoul(cap.c_str(), &end, 0);
    // A number counts when strtoul used up the whole text, so "2" and "0x2" both pick the row
    // whose number is 2. For a name such as "bins" parsing stops at the first letter and the
    // comparison with c.name decides.
    for (const Capability& c : kCapabilities)
      if (cap == c.name || (end && *end == 0 && !cap.empty() && number == c.number)) chosen.push_back(&c);
    if (chosen.empty()) {
      std::string names;
      for (const Capability& c : kCapabilities) names += std::string(" ") + c.name;
      Fail(1, "unknown capability '" + cap + "'; a number 1-35 or one of:" + names + " all");
    }
  }
  // raw is replaced by each Show that gets it, so a file can hold the entries of a single
  // capability.
  if (!out.empty() && chosen.size() != 1) Fail(1, "--out takes one capability, not 'all'");
  const auto* dm = devmode.empty() ? nullptr : reinterpret_cast<const DEVMODEW*>(devmode.data());
  const std::u16string printer = zv::ToU16(args[0]);
  bool ok = true;
  std::vector<uint8_t> raw;
  // Show stands left of the && on purpose: the other way round, the first failure would keep the
  // remaining capabilities from being asked.
  for (const Capability* c : chosen) ok = Show(printer, *c, dm, out.empty() ? nullptr : &raw) && ok;
  // The file is opened after the query succeeded, so a failed query leaves an existing file as it
  // was.
  if (!out.empty() && ok) {
    FILE* f = std::fopen(out.c_str(), "wb");
    // An empty raw passes without a write, which leaves a file of 0 bytes for the capabilities
    // that have no entries.
    if (!f || (!raw.empty() && std::fwrite(raw.data(), 1, raw.size(), f) != raw.size())) {
      if (f) std::fclose(f);
      Fail(2, "cannot write " + out);
    }
    std::fclose(f);
  }
  return ok ? 0 : 3;
}

CommandRegistrar devcapsCmd{{"devcaps",
                             "  devcaps PRINTER CAP [--devmode FILE] [--out FILE]\n"
                             "                      what the printer's driver reports to an application\n"
                             "                      (DeviceCapabilities): CAP a number or a name (papers,\n"
                             "                      papernames, papersize, bins, binnames, resolutions, fields,\n"
                             "                      mediaready, personality, ... or all); --out writes the raw\n"
                             "                      entries; see caps for what a printer DC reports\n",
                             41, true, [](const std::vector<std::string>& a) { return RunDevCaps(a); }}};

}  // namespace
}  // namespace zvhost
