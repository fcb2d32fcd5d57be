// zvhost escape: one escape of the printer's graphics module, run on a
// printer DC of the printer, and its answer.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/strings.h"
#include "platform/gdi/escape.h"
#include "platform/gdi/gdi.h"

#include "tools/zvhost/host.h"

namespace zvhost {
namespace {

// Sends one chosen escape to a printer DC and prints what comes back. EscapeCommand takes
// --devmode out of the arguments, checks the rest, opens a PrinterDc and calls ExtEscape, directly
// or through Private for the device ID and serial numbers. g_devmode is shared state: it must be
// filled before a PrinterDc is built, because the constructor reads it. Text from the printer goes
// through Shown or a UTF-8 conversion before printing. Bad arguments end with status 1, DC and
// escape failures with 3.
constexpr int kQuerySupport = 8, kPhysSize = 12, kOffset = 13, kCopies = 17, kPassThrough = 19,
              kTechnology = 20, kPrivate = 0x71220;

// A printer DC on the printer, deleted when it goes.
// The DEVMODE of --devmode FILE, when given; else the printer's own.
std::vector<uint8_t> g_devmode;

// Holds the DC for the length of one command branch; callers borrow the handle through get() and
// must not delete it.
class PrinterDc {
 public:
  explicit PrinterDc(const std::string& printer) {
    // An empty g_devmode must become a null pointer here, which makes CreateDCW use the printer's
    // default settings.
    dc_ = CreateDCW(nullptr, ToU16(printer).c_str(), nullptr,
                    g_devmode.empty() ? nullptr : reinterpret_cast<const DEVMODEW*>(g_devmode.data()));
    if (!dc_) Fail(3, "cannot create a printer DC on '" + printer + "': " + Win32Text(GetLastError()));
  }
  ~PrinterDc() { DeleteDC(dc_); }
  HDC get() const { return dc_; }

 private:
  HDC dc_ = nullptr;
};

// Base 0 lets the prefix choose the base: "16" and "0x10" both give 16, while "010" gives 8.
uint32_t Number(const std::string& text) {
  char* end = nullptr;
  unsigned long v = std::strtoul(text.c_str(), &end, 0);
  // An empty text needs its own test, since *end is then zero as after a good number; the range
  // test matters where unsigned long has 64 bits.
  if (text.empty() || *end || v > 0xFFFFFFFFul) Fail(1, "not a number: " + text);
  return static_cast<uint32_t>(v);
}

// Stops at the first zero byte or after n bytes, so the input needs no terminator. Control bytes
// become hex escapes: 41 0A 42 00 is shown as A\x0AB. Bytes from 0x80 up pass unchanged.
std::string Shown(const unsigned char* b, size_t n) {
  std::string s;
  for (size_t i = 0; i < n && b[i]; ++i) {
    if (b[i] < 0x20 || b[i] == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b[i]);
      s += hex;
    } else {
      s += char(b[i]);
    }
  }
  return s;
}

// The private escape: the size first (sub-code 114), then the data (113).
std::vector<unsigned char> Private(HDC dc, uint32_t function, uint32_t options, const char* what) {
  // The same four words serve both calls; only the sub-code in request[1] changes, so the size and
  // the data are asked for the same function and options.
  uint32_t request[4] = {function, 114, options, 0};
  uint32_t size = 0;
  int r = ExtEscape(dc, kPrivate, sizeof request, reinterpret_cast<const char*>(request), sizeof size,
                    reinterpret_cast<char*>(&size));
  if (r != 1) Fail(3, std::string(what) + ": the escape answered " + std::to_string(r));
  // Checked before the allocation: the size comes from the driver, and zero or more than 1 MiB is
  // refused.
  if (size == 0 || size > (1u << 20)) Fail(3, std::string(what) + ": the escape gave the size " + std::to_string(size));
  std::vector<unsigned char> out(size);
  request[1] = 113;
  r = ExtEscape(dc, kPrivate, sizeof request, reinterpret_cast<const char*>(request), int(out.size()),
                reinterpret_cast<char*>(out.data()));
  if (r != 1) Fail(3, std::string(what) + ": the escape answered " + std::to_string(r));
  return out;
}

void PrintSerial(const std::vector<unsigned char>& out, const char* label) {
  uint32_t n = 0;
  std::memcpy(&n, out.data() + 4, 4);
  if (out.size() < 8 || n > out.size() - 8) Fail(3, std::string(label) + ": the answer's length does not fit");
  // The text begins at byte 8; the count shown is the length word, even where Shown stops earlier
  // at a zero.
  std::printf("%s: %s (%u bytes)\n", label, Shown(out.data() + 8, n).c_str(), n);
}

int EscapeCommand(const std::vector<std::string>& args) {
  // Holds the arguments without the --devmode pair, so the printer, the escape name and its
  // argument sit at 0, 1 and 2 wherever the option stood.
  std::vector<std::string> a;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--devmode" && i + 1 < args.size()) {
      g_devmode = ReadDevmodeFile(fs::u8path(args[++i]));
      continue;
    }
    a.push_back(args[i]);
  }
  if (a.size() < 2 || a.size() > 3)
    Fail(1, "usage: zvhost escape PRINTER query N|physsize|offset|technology|copies N|passthrough FILE|"
            "deviceid [--wide]|serial|stored-serial");
  const std::string& name = a[1];
  // Returns a reference into a, which must therefore not change after this point.
  auto arg = [&](const char* what) -> const std::string& {
    if (a.size() != 3) Fail(1, "usage: zvhost escape PRINTER " + name + " " + what);
    return a[2];
  };
  auto none = [&] {
    if (a.size() != 2) Fail(1, "usage: zvhost escape PRINTER " + name);
  };
  if (name == "query") {
    // The argument is parsed before the DC is opened, so a bad number never touches the printer.
    uint32_t asked = Number(arg("N"));
    PrinterDc dc(a[0]);
    int r = ExtEscape(dc.get(), kQuerySupport, 4, reinterpret_cast<const char*>(&asked), 0, nullptr);
    std::printf("QUERYESCSUPPORT 0x%X: %d (%s)\n", asked, r, r ? "supported" : "not supported");
  } else if (name == "physsize" || name == "offset") {
    none();
    PrinterDc dc(a[0]);
    uint32_t out[2] = {};
    int r = ExtEscape(dc.get(), name == "physsize" ? kPhysSize : kOffset, 0, nullptr, sizeof out,
                      reinterpret_cast<char*>(out));
    if (r <= 0) Fail(3, name + ": the escape answered " + std::to_string(r));
    std::printf("%s: %u x %u pixels\n", name == "physsize" ? "GETPHYSPAGESIZE" : "GETPRINTINGOFFSET", out[0], out[1]);
  } else if (name == "technology") {
    none();
    PrinterDc dc(a[0]);
    char out[10] = {};
    int r = ExtEscape(dc.get(), kTechnology, 0, nullptr, sizeof out, out);
    if (r <= 0) Fail(3, "technology: the escape answered " + std::to_string(r));
    // The size of out bounds the text, so an answer that fills all ten bytes without a zero is
    // still printed correctly.
    std::printf("%s\n", Shown(reinterpret_cast<unsigned char*>(out), sizeof out).c_str());
  } else if (name == "copies") {
    uint32_t n = Number(arg("N"));
    PrinterDc dc(a[0]);
    uint32_t inForce = 0;
    // The result is printed rather than judged; inForce starts at 0 and shows that if the driver
    // writes nothing.
    int r = ExtEscape(dc.get(), kCopies, 4, reinterpret_cast<const char*>(&n), sizeof inForce,
                      reinterpret_cast<char*>(&inForce));
    std::printf("SETCOPYCOUNT %u: result %d, copies in force %u\n", n, r, inForce);
  } else if (name == "passthrough") {
    const std::string& file = arg("FILE");
    const std::vector<uint8_t> read = ReadInputFile(fs::u8path(file), uint64_t(1) << 20);
    const std::string bytes(read.begin(), read.end());
    // The length travels in a 16-bit word, so a longer file could not be described by it.
    if (bytes.size() > 0xFFFF) Fail(2, file + " holds more than 65,535 bytes, the most one escape passes");
    std::string block(2, '\0');
    const uint16_t count = static_cast<uint16_t>(bytes.size());
    // The block is the count followed by the data: 300 bytes give 2C 01 in front on a
    // little-endian machine and a block of 302 bytes.
    std::memcpy(block.data(), &count, 2);
    block += bytes;
    PrinterDc dc(a[0]);
    DOCINFOW di{sizeof(DOCINFOW), u"zvhost escape passthrough", nullptr, nullptr, 0};
    // StartPage runs only after StartDocW succeeded, and the escape is sent inside the open page.
    if (StartDocW(dc.get(), &di) <= 0 || StartPage(dc.get()) <= 0)
      Fail(3, "cannot start a document on '" + a[0] + "': " + Win32Text(GetLastError()));
    int r = ExtEscape(dc.get(), kPassThrough, int(block.size()), block.data(), 0, nullptr);
    // The page and document are closed before the result is judged, so a refused escape does not
    // leave the document open.
    EndPage(dc.get());
    EndDoc(dc.get());
    if (r != int(count) || (count == 0 && r != 0)) Fail(3, "PASSTHROUGH answered " + std::to_string(r));
    std::printf("PASSTHROUGH: %d bytes passed\n", r);
  } else if (name == "deviceid") {
    const bool wide = a.size() == 3;
    if (wide && a[2] != "--wide") Fail(1, "usage: zvhost escape PRINTER deviceid [--wide]");
    PrinterDc dc(a[0]);
    auto out = Private(dc.get(), 0x704, wide ? 1 : 0, "deviceid");
    std::string text;
    if (wide) {
      // The size is in bytes, hence the halving; an odd last byte is left out.
      std::u16string w(reinterpret_cast<const char16_t*>(out.data()), out.size() / 2);
      // Rebuilding from c_str() cuts the text at its first zero unit, so padding behind it is not
      // converted.
      text = ToUtf8(std::u16string(w.c_str()));
    } else {
      text = Shown(out.data(), out.size());
    }
    // The size printed is that of the whole answer, including what follows the end of the text.
    std::printf("Device ID: %s (%zu bytes%s)\n", text.c_str(), out.size(), wide ? ", UTF-16" : "");
  } else if (name == "serial" || name == "stored-serial") {
    none();
    PrinterDc dc(a[0]);
    const bool stored = name == "stored-serial";
    PrintSerial(Private(dc.get(), stored ? 0x712 : 0x701, 0, name.c_str()),
                stored ? "Stored serial number" : "Serial number");
  } else {
    Fail(1, "unknown escape '" + name + "' (query, physsize, offset, technology, copies, passthrough, deviceid, "
            "serial, stored-serial)");
  }
  return 0;
}

CommandRegistrar escapeCmd{{"escape",
                            "  escape PRINTER NAME [ARG] [--devmode FILE]\n"
                            "                      run one escape on a printer DC of the printer: query N,\n"
                            "                      physsize, offset, technology, copies N, passthrough FILE,\n"
                            "                      deviceid [--wide], serial, stored-serial\n",
                            41, true, EscapeCommand}};

}  // namespace
}  // namespace zvhost
