// zvhost devmode and convert-devmode: the spooler's other uses of a printer's
// DEVMODE.  "devmode" writes the printer's stored DEVMODE to a file;
// "convert-devmode" hands a DEVMODE from a file to the configuration module's
// DrvConvertDevMode with CDM_CONVERT (as the spooler does for a DEVMODE of an
// older driver version) and writes what it returns.
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/module/module.h"
#include "platform/spool/spool.h"

#include "tools/zvhost/host.h"

namespace zvhost {
namespace {

constexpr DWORD kCdmConvert = 1;
constexpr size_t kLargestDevmode = 0x20000;
using DrvConvertDevModeFn = BOOL (*)(LPWSTR, PDEVMODEW, PDEVMODEW, LONG*, DWORD);

void WriteOut(const std::string& file, const uint8_t* bytes, size_t size) {
  if (!WriteOutputFile(fs::path(file), std::span<const uint8_t>(bytes, size)))
    Fail(4, "cannot write " + file);
}

int RunDevmode(const std::vector<std::string>& args) {
  NeedArgs("devmode", args, 2);
  Printer pr(ToU16(args[0]));
  DWORD err = 0;
  auto info = Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterW(pr.get(), 2, b, cb, n); }, err);
  if (err) Fail(3, "printer '" + args[0] + "': " + Win32Text(err));
  const auto* pi = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
  if (pi->pDevMode == nullptr) Fail(3, "printer '" + args[0] + "' has no stored DEVMODE");
  const size_t size = size_t(pi->pDevMode->dmSize) + pi->pDevMode->dmDriverExtra;
  WriteOut(args[1], reinterpret_cast<const uint8_t*>(pi->pDevMode), size);
  std::printf("%zu bytes written to %s\n", size, args[1].c_str());
  return 0;
}

int RunConvert(const std::vector<std::string>& args) {
  NeedArgs("convert-devmode", args, 3);
  auto input = zv::ReadWholeFile(fs::path(args[1]), kLargestDevmode);
  if (!input) Fail(2, "cannot read " + args[1]);
  // The DEVMODE is handed over as long as it declares itself; a file that
  // holds less than that is refused rather than read beyond.
  if (input->size() < 72) Fail(2, args[1] + ": too short for a DEVMODE header");
  std::vector<uint8_t> in(input->begin(), input->end());
  const auto* dm = reinterpret_cast<const DEVMODEW*>(in.data());
  const size_t declared = size_t(dm->dmSize) + dm->dmDriverExtra;
  if (declared > in.size())
    Fail(2, args[1] + ": the DEVMODE declares " + std::to_string(declared) + " bytes, the file holds " +
                std::to_string(in.size()));

  HMODULE module = ConfigModule(args[0]);
  auto convert = reinterpret_cast<DrvConvertDevModeFn>(GetProcAddress(module, "DrvConvertDevMode"));
  if (convert == nullptr) {
    FreeLibrary(module);
    Fail(3, "the configuration module has no DrvConvertDevMode");
  }
  std::u16string printer = ToU16(args[0]);
  // First the size the driver wants, then the conversion into a buffer of
  // that size.
  std::vector<uint8_t> out(sizeof(DEVMODEW), 0);
  auto* o = reinterpret_cast<DEVMODEW*>(out.data());
  o->dmSize = sizeof(DEVMODEW);
  LONG need = LONG(out.size());
  BOOL ok = convert(printer.data(), reinterpret_cast<PDEVMODEW>(in.data()), o, &need, kCdmConvert);
  if (!ok && GetLastError() == ERROR_INSUFFICIENT_BUFFER && need >= LONG(sizeof(DEVMODEW)) &&
      size_t(need) <= kLargestDevmode) {
    out.assign(size_t(need), 0);
    o = reinterpret_cast<DEVMODEW*>(out.data());
    o->dmSize = sizeof(DEVMODEW);
    o->dmDriverExtra = WORD(size_t(need) - sizeof(DEVMODEW));
    ok = convert(printer.data(), reinterpret_cast<PDEVMODEW>(in.data()), o, &need, kCdmConvert);
  }
  DWORD e = GetLastError();
  FreeLibrary(module);
  if (!ok) Fail(3, "DrvConvertDevMode failed: " + Win32Text(e));
  const size_t size = size_t(o->dmSize) + o->dmDriverExtra;
  if (size > out.size()) Fail(3, "DrvConvertDevMode gave a DEVMODE larger than its buffer");
  WriteOut(args[2], out.data(), size);
  std::printf("%zu bytes written to %s\n", size, args[2].c_str());
  return 0;
}

CommandRegistrar devmodeCmd{{"devmode",
                             "  devmode PRINTER FILE\n"
                             "                      write the printer's stored DEVMODE to FILE\n",
                             40, true, RunDevmode}};
CommandRegistrar convertCmd{{"convert-devmode",
                             "  convert-devmode PRINTER IN OUT\n"
                             "                      convert the DEVMODE in IN through the printer's\n"
                             "                      configuration module (CDM_CONVERT) and write it to OUT\n",
                             41, true, RunConvert}};

}  // namespace
}  // namespace zvhost
