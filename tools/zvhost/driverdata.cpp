// zvhost driverdata: plays the other program of the driver data interface.
// It builds a DriverDataBlock from the printer's stored DEVMODE (or a DEVMODE
// file), calls ZVDD_GetRange, ZVDD_GetData or ZVDD_SetData of the printer's
// configuration module for one item and prints the answer; after a
// successful set it writes the changed DEVMODE to the --out file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/module/module.h"
#include "platform/spool/spool.h"

#include "tools/zvhost/host.h"

namespace zvhost {
namespace {

namespace le = zv::le;
using ItemFn = LONG (*)(BYTE*, DWORD, INT_PTR);

// The two parts add up to 7000 bytes, the one DEVMODE size that RunDriverData accepts.
constexpr size_t kStdSize = 220, kPrivSize = 6780, kDevmodeSize = kStdSize + kPrivSize;
// The block: the standard part after the private part, as another program
// may lay them out.
constexpr size_t kPriv = 1024, kStd = kPriv + kPrivSize + 64, kBlock = kStd + kStdSize + 64;

// One number inside the value buffer. A size other than 2 is read and written as four bytes.
struct Field {
  size_t off;
  int size;  // 2 or 4
  // Matters for printing alone: a set stores the same low bits either way, while a get shows the
  // word 0xFFFB as -5 when signed and as 65531 when not.
  bool isSigned;
};

// How the value argument of one operation of one item looks.
struct Layout {
  // Value16 passes the number itself as the call's argument; the other kinds pass a pointer to the
  // value buffer.
  enum Kind { Value16, Out16, List, Struct } kind;
  size_t size = 0;
  std::vector<Field> fields{};
  // Zero can stand for "none" because no layout puts the pointer at the start of the value.
  size_t arrayAt = 0;                 // pointer to a u16 array (0: none)
  size_t countAt = 0;                 // count of the array's entries
  int countSize = 2;
  std::vector<std::pair<size_t, uint32_t>> preset{};  // version and size words
};

std::vector<Field> U16s(size_t n, size_t from = 0) {
  std::vector<Field> f;
  for (size_t i = 0; i < n; ++i) f.push_back({from + i * 2, 2, false});
  return f;
}

// Maps an item and an operation to a layout; whatever is neither range nor get is treated as a
// set. A set takes its command line values in the order of the fields listed here, so reordering
// them changes the meaning of the command line.
Layout Of(DWORD id, const std::string& op) {
  const bool range = op == "range", get = op == "get";
  switch (id) {
  case 10: case 50: case 150: case 180: case 210: case 220:
    return range || get ? Layout{Layout::Out16} : Layout{Layout::Value16};
  case 20:
    return get ? Layout{Layout::Out16} : Layout{Layout::Value16};
  case 40: case 60: case 170: case 280:
    if (range) return Layout{Layout::List, 16, {}, 8, 0, 2};
    return get ? Layout{Layout::Out16} : Layout{Layout::Value16};
  case 30:
    // The four words fill bytes 0 to 7, the count sits at 8 and an eight-byte pointer at 10 to 17.
    // That pointer is not aligned, so it has to be stored with memcpy.
    if (range) return Layout{Layout::Struct, 18, U16s(4), 10, 8, 2};
    if (get) return Layout{Layout::Struct, 14, U16s(7)};
    return Layout{Layout::Struct, 6, U16s(3)};
  case 202:
    if (range)
      return Layout{Layout::Struct, 40, {{8, 4, false}, {12, 4, false}, {16, 4, false}, {20, 4, false}}, 32, 24, 4,
                    {{0, 1}, {4, 40}}};
    if (get)
      return Layout{Layout::Struct, 36,
                    {{8, 4, true}, {12, 4, true}, {16, 4, true}, {20, 4, true}, {24, 4, true}, {28, 4, true},
                     {32, 4, false}}, 0, 0, 2, {{0, 1}, {4, 36}}};
    // The fields end at byte 18 while the size word says 20; the last two bytes stay zero.
    return Layout{Layout::Struct, 20, {{8, 4, false}, {12, 4, false}, {16, 2, false}}, 0, 0, 2, {{0, 1}, {4, 20}}};
  case 90:
    if (range) return Layout{Layout::List, 16, {}, 8, 0, 2};
    return Layout{Layout::Struct, 6, {{0, 2, false}, {2, 2, true}, {4, 2, false}}};
  case 120: return Layout{Layout::Struct, 12, U16s(6)};
  case 130:
    if (range) return Layout{Layout::Out16};
    return Layout{Layout::Struct, 6, U16s(3)};
  case 140:
    if (range) return Layout{Layout::Struct, 30, U16s(15)};
    return Layout{Layout::Struct, 6, {{0, 2, false}, {2, 2, true}, {4, 2, true}}};
  case 160: return Layout{Layout::Struct, 8, U16s(4)};
  case 190:
    if (range) return Layout{Layout::Struct, 10, {{0, 2, true}, {2, 2, true}, {4, 2, true}, {6, 2, true}, {8, 2, false}}};
    return Layout{Layout::Struct, 4, {{0, 2, true}, {2, 2, true}}};
  // An item outside the table gets 64 zero bytes and no fields, so a successful get prints an
  // empty line and a set must come without values.
  default: return Layout{Layout::Struct, 64, {}};
  }
}

// Base 0 lets the prefix choose the notation: "0x10" is 16 and "010" is 8. The empty string needs
// its own test, because strtol then stops at the terminator just as it does after a good number.
long ParseNumber(const std::string& s) {
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 0);
  if (s.empty() || *end != 0) Fail(1, "not a number: " + s);
  return v;
}

std::vector<uint8_t> PrinterDevmode(const std::string& printer) {
  Printer pr(ToU16(printer));
  std::vector<uint8_t> d = StoredPrinterDevmode(pr.get(), printer);
  if (d.empty()) Fail(3, "printer '" + printer + "' has no stored DEVMODE");
  return d;
}

int RunDriverData(const std::vector<std::string>& all) {
  std::vector<std::string> args;
  std::string devmodeFile, outFile;
  for (size_t i = 0; i < all.size(); ++i) {
    // Options may stand anywhere among the arguments. One that comes last, without its file name,
    // falls through to the positional arguments and is then refused as not a number.
    if ((all[i] == "--devmode" || all[i] == "--out") && i + 1 < all.size()) {
      std::string& target = all[i] == "--devmode" ? devmodeFile : outFile;
      target = all[++i];
    } else {
      args.push_back(all[i]);
    }
  }
  if (args.size() < 3) Fail(1, "usage: driverdata PRINTER range|get|set ITEM [VALUE...] [--devmode FILE] [--out FILE]");
  const std::string printer = args[0], op = args[1];
  if (op != "range" && op != "get" && op != "set") Fail(1, "driverdata: the operation is range, get or set");
  const DWORD id = DWORD(ParseNumber(args[2]));
  std::vector<long> values;
  for (size_t i = 3; i < args.size(); ++i) values.push_back(ParseNumber(args[i]));
  // The name and its terminator take at most 260 bytes from offset 646, ending at 906, below the
  // private part that starts at 1024.
  if (printer.size() >= 260) Fail(1, "driverdata: the printer name is too long");

  std::vector<uint8_t> dm = devmodeFile.empty() ? PrinterDevmode(printer) : ReadDevmodeFile(fs::path(devmodeFile));
  // The copies below use fixed sizes, so a shorter DEVMODE would be read past its end.
  if (dm.size() != kDevmodeSize)
    Fail(2, "the DEVMODE has " + std::to_string(dm.size()) + " bytes, the driver's has " +
                std::to_string(kDevmodeSize));

  std::vector<uint8_t> block(kBlock, 0);
  // The block finds its parts through these two 16-bit offsets: 7868 for the standard part and
  // 1024 for the private one. A changed layout must keep both below 65536.
  le::put16(block.data(), 130, uint16_t(kStd));
  le::put16(block.data(), 432, uint16_t(kPriv));
  std::memcpy(block.data() + kStd, dm.data(), kStdSize);
  std::memcpy(block.data() + kPriv, dm.data() + kStdSize, kPrivSize);
  std::memcpy(block.data() + 646, printer.c_str(), printer.size() + 1);

  Layout layout = Of(id, op);
  // Out16 layouts leave their size at 0, so the minimum of 16 bytes gives them room for the
  // answer.
  std::vector<uint8_t> value(std::max<size_t>(layout.size, 16), 0);
  std::vector<uint16_t> array(1024, 0);
  INT_PTR argument = 0;
  if (layout.kind == Layout::Value16) {
    if (values.size() != 1) Fail(1, "driverdata: set of item " + std::to_string(id) + " takes one value");
    // The cast keeps the low 16 bits, so -1 is passed as 65535.
    argument = INT_PTR(uint16_t(values[0]));
  } else {
    for (auto [off, v] : layout.preset) le::put32(value.data(), off, v);
    if (op == "set") {
      if (values.size() != layout.fields.size())
        Fail(1, "driverdata: set of item " + std::to_string(id) + " takes " + std::to_string(layout.fields.size()) +
                    " values");
      for (size_t i = 0; i < values.size(); ++i) {
        const Field& f = layout.fields[i];
        if (f.size == 2) le::put16(value.data(), f.off, uint16_t(values[i]));
        else le::put32(value.data(), f.off, uint32_t(values[i]));
      }
    }
    if (layout.arrayAt != 0) {
      uint16_t* p = array.data();
      std::memcpy(value.data() + layout.arrayAt, &p, sizeof p);
    }
    // The address stays good for both calls because the value buffer is not resized after this
    // point.
    argument = reinterpret_cast<INT_PTR>(value.data());
  }

  HMODULE module = ConfigModule(printer);
  const char* name = op == "range" ? "ZVDD_GetRange" : op == "get" ? "ZVDD_GetData" : "ZVDD_SetData";
  auto fn = reinterpret_cast<ItemFn>(GetProcAddress(module, name));
  if (fn == nullptr) {
    // Unload before Fail, which is relied on not to return. The name printed afterwards is this
    // program's own literal, not memory of the module.
    FreeLibrary(module);
    Fail(3, std::string("the configuration module has no ") + name);
  }
  // A list answers its count first; ask again with an array of that size.
  if (layout.kind == Layout::List || layout.arrayAt != 0) {
    // The probe is a copy, so the preset words in the real value survive and the null array
    // pointer stays out of it.
    std::vector<uint8_t> probe = value;
    std::memset(probe.data() + layout.arrayAt, 0, sizeof(void*));
    LONG r = fn(block.data(), id, reinterpret_cast<INT_PTR>(probe.data()));
    if (r == 0) {
      size_t count = layout.countSize == 4 ? le::get32(probe.data(), layout.countAt) : le::get16(probe.data(), layout.countAt);
      // Growing the array past its first 1024 entries can move it, so the pointer in the value is
      // written again. The extra entry keeps the array from being empty when the count is 0. If
      // the probe fails, the first array and its pointer stay in use.
      array.assign(count + 1, 0);
      uint16_t* p = array.data();
      std::memcpy(value.data() + layout.arrayAt, &p, sizeof p);
    }
  }
  const LONG result = fn(block.data(), id, argument);
  // Nothing below calls into the module; the output comes from the value, array and block buffers
  // held here.
  FreeLibrary(module);
  std::printf("result %ld\n", long(result));
  if (result != 0) return 3;

  if (op != "set") {
    if (layout.kind == Layout::Out16) {
      std::printf("%u\n", le::get16(value.data(), 0));
    } else if (layout.kind == Layout::List) {
      size_t count = le::get16(value.data(), 0);
      // List entries are shown as signed, so 65535 prints as -1; the array of a Struct layout is
      // printed unsigned further down.
      for (size_t i = 0; i < count; ++i) std::printf("%s%d", i ? " " : "", int(int16_t(array[i])));
      std::printf("\n");
    } else {
      std::string line;
      for (const Field& f : layout.fields) {
        long v = f.size == 2 ? (f.isSigned ? le::geti16(value.data(), f.off) : le::get16(value.data(), f.off))
                             : (f.isSigned ? long(le::geti32(value.data(), f.off)) : long(le::get32(value.data(), f.off)));
        line += (line.empty() ? "" : " ") + std::to_string(v);
      }
      if (layout.arrayAt != 0) {
        size_t count = layout.countSize == 4 ? le::get32(value.data(), layout.countAt) : le::get16(value.data(), layout.countAt);
        line += " :";
        // The second bound stops the loop at the array's end if the answered count is larger than
        // the array.
        for (size_t i = 0; i < count && i < array.size(); ++i) line += " " + std::to_string(array[i]);
      }
      std::printf("%s\n", line.c_str());
    }
  }
  // Undoes the split made for the block: the standard part goes back to byte 0 and the private
  // part to byte 220. Without --out the changed block is dropped when the function returns.
  if (op == "set" && !outFile.empty()) {
    std::vector<uint8_t> out(kDevmodeSize);
    std::memcpy(out.data(), block.data() + kStd, kStdSize);
    std::memcpy(out.data() + kStdSize, block.data() + kPriv, kPrivSize);
    if (!WriteOutputFile(fs::path(outFile), std::span<const uint8_t>(out.data(), out.size())))
      Fail(4, "cannot write " + outFile);
    std::printf("%zu bytes written to %s\n", out.size(), outFile.c_str());
  }
  return 0;
}

CommandRegistrar driverdataCmd{{"driverdata",
                                "  driverdata PRINTER range|get|set ITEM [VALUE...] [--devmode FILE] [--out FILE]\n"
                                "                      ask about or change one driver data item of the printer's\n"
                                "                      stored DEVMODE (or FILE) through its configuration module;\n"
                                "                      a set writes the changed DEVMODE to the --out file\n",
                                42, true, RunDriverData}};

}  // namespace
}  // namespace zvhost
