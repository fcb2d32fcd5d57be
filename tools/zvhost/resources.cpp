// zvhost resources: the resources of a module the driver INI names, loaded as
// a data file the way the package's modules load it; lists them, decodes the
// headers of the font metrics and the screen table, or writes one out in a
// form public tools read (a bitmap as a BMP file, an icon group as an .ico).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/module_table.h"
#include "platform/base/strings.h"
#include "platform/module/internal.h"
#include "platform/module/module.h"
#include "platform/module/rescontainer.h"
#include "platform/module/resource.h"
#include "platform/spool/spool.h"

#include "tools/zvhost/host.h"

namespace zvhost {
namespace {

// Finds one module through a printer's INI and lists its resources, or looks one up to decode or
// write out. Parse fills the options and hands them to Run, which loads the module with
// LoadNamedModule and lists when neither an id nor a name is given. Otherwise the resource becomes
// a Bytes view, which the decoders and the file writer read without copying, so the module has to
// stay loaded until Run ends. Code after a Fail call counts on it not returning.
struct ResourceOptions {
  std::u16string printer;
  std::string key;
  int type = -1;
  int id = -1;
  std::u16string name;
  std::string out;
};

// The module of the INI key, as the modules find it: the key's code in the
// module table, the INI's folder and the value, loaded as a data file.
HMODULE LoadNamedModule(const ResourceOptions& o, std::string& where) {
  Printer pr(o.printer);
  const std::string ini = ToUtf8(DataFileOf(pr.get()));
  // Stays -1 until a key matches, which both ends the loop and tells a match from code 0.
  DriverModuleCode code = -1;
  for (int c = 0; c < 1000 && code < 0; ++c)
    if (LPCSTR k = ModuleKeyName(static_cast<DriverModuleCode>(c)); k && zv::EqualsNoCase(ToU16(k), ToU16(o.key)))
      code = static_cast<DriverModuleCode>(c);
  if (code < 0) Fail(1, "resources: " + o.key + " is not a key of the driver INI's module table");
  char path[MAX_PATH] = {};
  if (!GetModulePath(code, path, ini.c_str()))
    Fail(3, "the driver INI " + ini + " names no module under " + o.key + " (or names one outside its folder)");
  where = path;
  // Loading as a data file maps the module without running its entry point or resolving its
  // imports, which is enough for the resource calls.
  HMODULE m = LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!m) Fail(3, "cannot load " + where + " as a data file: " + Win32Text(GetLastError()));
  return m;
}

std::string KeyText(const zv::res::Key& k) { return k.isName ? ToUtf8(k.name) : std::to_string(k.number); }

// Built byte by byte, low byte first, so p needs no alignment: 34 12 gives 0x1234.
uint16_t ResourceU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t ResourceU32(const uint8_t* p) { return ResourceU16(p) | (static_cast<uint32_t>(ResourceU16(p + 2)) << 16); }

// A view that does not own its memory. The bad flag stays set once a number read misses, so a
// decoder can read on and test it once at the end; it is mutable because the readers are const.
struct Bytes {
  const uint8_t* p = nullptr;
  size_t size = 0;
  // Reads that stay inside; a read outside gives 0 and marks the view bad.
  mutable bool bad = false;
  uint8_t u8(size_t at) const { return at < size ? p[at] : (bad = true, 0); }
  uint16_t u16(size_t at) const { return at + 2 <= size ? ResourceU16(p + at) : (bad = true, 0); }
  uint32_t u32(size_t at) const { return at + 4 <= size ? ResourceU32(p + at) : (bad = true, 0); }
  // Stops at a zero byte or the end of the view. An offset outside gives an empty string and,
  // unlike the number reads, leaves bad alone.
  std::string text(size_t at) const {
    std::string s;
    for (size_t i = at; i < size && p[i]; ++i) s += static_cast<char>(p[i]);
    return s;
  }
};

std::string PrintableResource(const std::string& s) {
  std::string out;
  // Unsigned, because a negative char would be widened and print as <FFFFFF80> instead of <80>.
  for (unsigned char c : s) {
    char buf[8];
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      std::snprintf(buf, sizeof buf, "<%02X>", c);
      out += buf;
    }
  }
  return out;
}

// Follows a chain of offsets, each counted from the start of the resource: the extension leads to
// the extended metrics and the driver info, and that leads to the selection string.
void DecodeMetrics(const Bytes& m) {
  // With the variable-pitch bit set, two-byte entries lie between the 58 bytes and the extension.
  // Characters 32-255 make 255 - 32 + 2 = 225 entries, so the extension is at 58 + 450 = 508.
  const size_t ext = (m.u8(26) & 1) ? 58 + 2 * ((m.u8(33) - m.u8(32) + 2) & 0xFF) : 58;
  std::printf("  face            %s\n", m.text(m.u32(44)).c_str());
  std::printf("  device          %s\n", m.text(m.u32(40)).c_str());
  std::printf("  points          %u\n  resolution      %u x %u\n", m.u16(2), m.u16(6), m.u16(4));
  std::printf("  ascent          %u\n  leading         %u internal, %u external\n", m.u16(8), m.u16(10), m.u16(12));
  std::printf("  italic          %u\n  weight          %u\n  character set   %u\n", m.u8(14), m.u16(18), m.u8(20));
  std::printf("  pitch           %s, %u (pitch and family 0x%02X)\n", (m.u8(26) & 1) ? "variable" : "fixed", m.u16(22),
              m.u8(26));
  std::printf("  height          %u\n  widths          average %u, maximum %u\n", m.u16(24), m.u16(28), m.u16(30));
  // The default and break characters are stored relative to the first one: first 32 and stored
  // break 0 print as 32.
  std::printf("  characters      %u-%u, default %u, break %u\n", m.u8(32), m.u8(33), m.u8(32) + m.u8(34),
              m.u8(32) + m.u8(35));
  std::printf("  extension at    %zu\n", ext);
  const uint32_t etm = m.u32(ext + 4), info = m.u32(ext + 24);
  std::printf("  extended metrics at %u: master units %d, scale %d-%d\n", etm, static_cast<int16_t>(m.u16(etm + 12)),
              static_cast<int16_t>(m.u16(etm + 8)), static_cast<int16_t>(m.u16(etm + 10)));
  const uint32_t sel = m.u32(info + 20);
  std::printf("  driver info at  %u: translation table %d\n", info, static_cast<int16_t>(m.u16(info + 12)));
  const size_t n = m.u16(sel + 4);
  std::string cmd;
  // Indexes the bytes directly, so the loop needs its own bound; a string cut short here does not
  // set bad, hence the second test below.
  for (size_t i = 0; i < n && sel + 6 + i < m.size; ++i) cmd += static_cast<char>(m.p[sel + 6 + i]);
  std::printf("  selection at    %u: %s\n", sel, PrintableResource(cmd).c_str());
  if (m.bad || sel + 6 + n > m.size) std::printf("  (offsets lead outside the resource)\n");
}

void DecodeScreens(const Bytes& t) {
  std::printf("  magic           %s\n", PrintableResource(std::string(reinterpret_cast<const char*>(t.p), t.size >= 4 ? 4 : 0)).c_str());
  const size_t p = t.u16(4);
  std::printf("  parameters at   %zu\n  version         %u\n", p, t.u16(6));
  std::printf("  directory       %d (from the parameters)\n", static_cast<int16_t>(t.u16(p)));
  std::printf("  level code      %d\n  option word     0x%04X\n", static_cast<int16_t>(t.u16(p + 16)), t.u32(p + 52));
  // The directory offset is signed and counts from the parameters, so it may point back:
  // parameters at 64 and a stored 0xFFE0 (-32) give 32.
  const size_t sets = p + static_cast<int16_t>(t.u16(p));
  for (int set = 0; set < 2; ++set) {
    const size_t e = sets + 16 * set;
    size_t list = t.u32(e + 8);
    std::printf("  screen set %d    resolution list at %zu\n", set + 1, list);
    // An entry with resolution 0 ends the list after being printed as "other". The limit of 8 and
    // the bad test end the loop when damaged data has no such entry.
    for (int k = 0; k < 8 && !t.bad; ++k, list += 16) {
      const unsigned res = t.u16(list), count = t.u16(list + 2);
      const uint32_t rec = t.u32(list + 4);
      std::printf("    %-5s dpi: %u records at %u:", res ? std::to_string(res).c_str() : "other", count, rec);
      // The count comes from the data, so it is printed as it stands but at most eight records are
      // shown.
      for (unsigned r = 0; r < count && r < 8; ++r) {
        const size_t at = rec + 16 * r;
        std::printf(" [matrix %u, %ux%u, level %u]", t.u32(at + 4), t.u16(at + 10), t.u16(at + 12), t.u8(at + 15));
      }
      std::printf("\n");
      if (!res) break;
    }
  }
  if (t.bad) std::printf("  (offsets lead outside the resource)\n");
}

void WriteFile(const std::string& file, const std::vector<uint8_t>& bytes) {
  std::ofstream f(file, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state too, so this test also covers a file that
  // could not be created.
  if (!f) Fail(2, "cannot write " + file);
}

// Fails with 1 for wrong arguments, 2 for an output file and 3 for a module or resource. The
// directory is parsed before the mode is chosen, so an unreadable one fails a lookup as well as a
// listing.
int Run(const ResourceOptions& o) {
  std::string where;
  HMODULE m = LoadNamedModule(o, where);
  // Unloads the module on every return below. It is declared before the views into the module's
  // memory, so it is destroyed after them.
  struct Free {
    HMODULE m;
    ~Free() { FreeLibrary(m); }
  } freeAtEnd{m};
  // The directory, from the module's file through the platform's reader.
  std::vector<uint8_t> blob;
  DWORD err = 0;
  std::string text;
  zv::res::Container c;
  const std::string host = zv::ResolveModulePath(where, {}).string();
  if (!zv::detail::ReadResourceFile(host.empty() ? where : host, blob, err, text) || !c.Parse(blob, text))
    Fail(3, where + ": " + text);

  if (o.id < 0 && o.name.empty()) {
    std::printf("Resources of %s (%s)\n", where.c_str(), o.key.c_str());
    std::printf("  %-8s %-20s %-8s %s\n", "type", "id or name", "language", "size");
    size_t n = 0;
    for (const auto& e : c.entries()) {
      // A type filter is a number, so resources with a named type appear only in an unfiltered
      // list.
      if (o.type >= 0 && (e.type.isName || e.type.number != o.type)) continue;
      std::printf("  %-8s %-20s %-8u %u\n", KeyText(e.type).c_str(), KeyText(e.name).c_str(), e.language, e.size);
      ++n;
    }
    std::printf("  %zu resource%s\n", n, n == 1 ? "" : "s");
    return 0;
  }
  if (o.type < 0) Fail(1, "resources: --id and --name need --type");
  // MAKEINTRESOURCEW carries the number in the low 16 bits of a pointer value, which is why Parse
  // allows no more than 65535.
  LPCWSTR name = o.name.empty() ? MAKEINTRESOURCEW(o.id) : o.name.c_str();
  // Takes the name before the type, and no language: where the list shows one resource in several
  // languages, the choice is left to this call.
  HRSRC r = FindResourceW(m, name, MAKEINTRESOURCEW(o.type));
  if (!r) Fail(3, "no resource of type " + std::to_string(o.type) + " named " +
                      (o.name.empty() ? std::to_string(o.id) : ToUtf8(o.name)) + " in " + where);
  HGLOBAL g = LoadResource(m, r);
  Bytes b{static_cast<const uint8_t*>(g ? LockResource(g) : nullptr), SizeofResource(m, r)};
  if (!b.p) Fail(3, "cannot read the resource: " + Win32Text(GetLastError()));
  std::printf("Type %d %s: %zu bytes\n", o.type, o.name.empty() ? std::to_string(o.id).c_str() : ToUtf8(o.name).c_str(),
              b.size);
  if (o.type == 517) DecodeMetrics(b);
  if (o.type == 525) DecodeScreens(b);
  if (o.out.empty()) return 0;

  std::vector<uint8_t> out;
  if (o.type == 2) {
    // A file header in front of the DIB: the bits follow header and colours.
    if (b.size < 40) Fail(3, "the bitmap is damaged");
    const uint32_t hdr = b.u32(0), bpp = b.u16(14), used = b.u32(32);
    // Up to 8 bits per pixel, a colour count of 0 means the full palette of 2^bpp; above that,
    // only colours the header counts are present.
    const uint32_t colours = bpp <= 8 ? (used ? used : 1u << bpp) : used;
    // A 4-bit bitmap with a 40-byte header and count 0 has 16 colours of 4 bytes, so its bits
    // start at 14 + 40 + 64 = 118.
    const uint32_t total = static_cast<uint32_t>(14 + b.size), bits = 14 + hdr + 4 * colours;
    const uint8_t head[14] = {'B', 'M', static_cast<uint8_t>(total), static_cast<uint8_t>(total >> 8),
                              static_cast<uint8_t>(total >> 16), static_cast<uint8_t>(total >> 24), 0, 0, 0, 0,
                              static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8), 0, 0};
    out.assign(head, head + 14);
    out.insert(out.end(), b.p, b.p + b.size);
  } else if (o.type == 14) {
    // An icon file: the group's entries with file offsets, then the images.
    if (b.size < 6 || b.u16(2) != 1) Fail(3, "the icon group is damaged");
    const size_t count = b.u16(4);
    // Once this holds, all the 14-byte entries can be read without leaving the resource.
    if (b.size < 6 + 14 * count) Fail(3, "the icon group is damaged");
    std::vector<Bytes> images;
    for (size_t i = 0; i < count; ++i) {
      // The last two bytes of a group entry are the number of the image's own icon resource; the
      // file form has a four-byte offset there instead.
      HRSRC ir = FindResourceW(m, MAKEINTRESOURCEW(b.u16(6 + 14 * i + 12)), RT_ICON);
      HGLOBAL ig = ir ? LoadResource(m, ir) : nullptr;
      if (!ig) Fail(3, "the icon group names an icon image that is missing");
      images.push_back({static_cast<const uint8_t*>(LockResource(ig)), SizeofResource(m, ir)});
    }
    out.assign(b.p, b.p + 6);
    // File entries take 16 bytes, so with two icons the first image starts at 6 + 32 = 38; if it
    // has 744 bytes, the second starts at 782.
    uint32_t offset = static_cast<uint32_t>(6 + 16 * count);
    for (size_t i = 0; i < count; ++i) {
      // The first 8 bytes of an entry are the same in both forms. The size is taken from the image
      // found, not from the entry, so that it agrees with the offsets and the bytes appended.
      out.insert(out.end(), b.p + 6 + 14 * i, b.p + 6 + 14 * i + 8);
      const uint32_t size = static_cast<uint32_t>(images[i].size);
      for (uint32_t v : {size, offset})
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
      offset += size;
    }
    // Must keep the order in which the offsets were given out.
    for (const Bytes& im : images) out.insert(out.end(), im.p, im.p + im.size);
  } else {
    out.assign(b.p, b.p + b.size);
  }
  // Reached only after the checks above, so a damaged resource leaves an existing output file as
  // it was.
  WriteFile(o.out, out);
  std::printf("Wrote %s (%zu bytes)\n", o.out.c_str(), out.size());
  return 0;
}

int Parse(const std::vector<std::string>& a) {
  if (a.size() < 2) Fail(1, "usage: zvhost resources PRINTER KEY [--type T] [--id N | --name S] [--out FILE]");
  ResourceOptions o;
  o.printer = ToU16(a[0]);
  o.key = a[1];
  auto number = [](const std::string& s, const char* what) {
    char* end = nullptr;
    // Base 0 also takes hexadecimal, so 0x205 is type 517; a leading 0 means octal.
    const long v = std::strtol(s.c_str(), &end, 0);
    // The empty test is needed because strtol turns an empty string into 0 with nothing left over.
    if (s.empty() || *end || v < 0 || v > 65535) Fail(1, std::string("resources: ") + what + " must be a number 0-65535");
    return static_cast<int>(v);
  };
  for (size_t k = 2; k < a.size(); ++k) {
    if (k + 1 >= a.size()) Fail(1, "resources: " + a[k] + " needs a value");
    // Steps on to the value, so the option is a[k - 1] from here on; an option given twice keeps
    // its last value.
    const std::string& v = a[++k];
    if (a[k - 1] == "--type")
      o.type = number(v, "--type");
    else if (a[k - 1] == "--id")
      o.id = number(v, "--id");
    else if (a[k - 1] == "--name")
      o.name = ToU16(v);
    else if (a[k - 1] == "--out")
      o.out = v;
    else
      Fail(1, "resources: unknown option " + a[k - 1]);
  }
  if (o.id >= 0 && !o.name.empty()) Fail(1, "resources: --id and --name exclude each other");
  // Without this, Run would list the resources and return without writing the file.
  if (!o.out.empty() && o.id < 0 && o.name.empty()) Fail(1, "resources: --out needs --id or --name");
  return Run(o);
}

// The option list here repeats the usage text in Parse, so a new option has to go into both and
// into Parse's loop.
CommandRegistrar resourcesCmd{
    {"resources",
     "  resources PRINTER KEY [--type T] [--id N | --name S] [--out FILE]\n"
     "                      the resources of the module the driver INI names under KEY\n"
     "                      (ResourceModule, UIResourceModule), loaded as a data file;\n"
     "                      one resource: types 517 and 525 decoded, --out writes it\n"
     "                      (a bitmap as a BMP file, an icon group as an .ico file)\n",
     23, true, [](const std::vector<std::string>& a) { return Parse(a); }}};

}  // namespace
}  // namespace zvhost
