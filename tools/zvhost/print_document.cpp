// zvhost print PRINTER --document NAME [--record FILE]: a drawing script drawn
// on a printer DC of the printer. With --record the document's stream goes to
// FILE through the capture spooler hook, put in place of the printer's
// UMDModule for this process only (the loader's module substitution); the
// installation is not touched. Without --document the raw form of print runs.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/ini.h"
#include "platform/base/strings.h"
#include "platform/gdi/gdi.h"
#include "platform/module/module.h"
#include "platform/spool/spool.h"
#include "tools/drawscript/drawscript.h"
#include "tools/zvhost/host.h"

namespace zvhost {
namespace {

using SetFileFn = BOOL (*)(const char*);
using ResultFn = BOOL (*)(int*);

fs::path ScriptPath(const std::string& name) {
  std::error_code ec;
  if (fs::is_regular_file(name, ec)) return name;
  fs::path sample = fs::path(ZV_DEFAULT_SAMPLES_DIR) / "documents" / name;
  if (name.find('/') == std::string::npos && fs::is_regular_file(sample, ec)) return sample;
  Fail(2, "no drawing script '" + name + "' (a file, or a document of samples/documents)");
}

// The value of the printer driver INI's UMDModule key.
std::string SpoolHookName(HANDLE printer) {
  DWORD need = 0;
  GetPrinterDriverA(printer, nullptr, 2, nullptr, 0, &need);
  if (!need || need > (1u << 20)) return {};
  std::vector<BYTE> buf(need);
  if (!GetPrinterDriverA(printer, nullptr, 2, buf.data(), need, &need)) return {};
  auto* info = reinterpret_cast<DRIVER_INFO_2A*>(buf.data());
  if (!info->pDataFile) return {};
  char value[260] = {};
  GetPrivateProfileStringA("User Mode Printer Driver Information", "UMDModule", "", value, sizeof value,
                           info->pDataFile);
  return value;
}

int PrintDocument(const std::vector<std::string>& a) {
  std::string printer, document, record;
  std::vector<uint8_t> devmode;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == "--document" && i + 1 < a.size())
      document = a[++i];
    else if (a[i] == "--record" && i + 1 < a.size())
      record = a[++i];
    else if (a[i] == "--devmode" && i + 1 < a.size())
      devmode = ReadDevmodeFile(a[++i]);
    else if (printer.empty() && a[i].rfind("--", 0) != 0)
      printer = a[i];
    else
      Fail(1, "usage: zvhost print PRINTER --document NAME [--devmode FILE] [--record FILE]");
  }
  if (printer.empty() || document.empty()) Fail(1, "usage: zvhost print PRINTER --document NAME [--devmode FILE] [--record FILE]");
  const fs::path path = ScriptPath(document);
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  zv::drawscript::Script script;
  std::string error;
  if (!in || !zv::drawscript::Parse(text.str(), &script, &error)) Fail(2, path.string() + ": " + error);

  HMODULE capture = nullptr;
  std::string hook;
  if (!record.empty()) {
    const fs::path module = fs::path(ZV_DEFAULT_MODULES_DIR) / "zvcapture.so";
    capture = LoadLibraryA(module.c_str());
    auto set = capture ? reinterpret_cast<SetFileFn>(GetProcAddress(capture, "ZvCaptureSetFile")) : nullptr;
    if (!set) Fail(3, "no capture hook module " + module.string());
    if (!set(fs::absolute(record).c_str())) Fail(2, "cannot create " + record);
    {
      Printer pr(ToU16(printer));
      hook = SpoolHookName(pr.get());
    }
    if (hook.empty()) Fail(3, "the driver of '" + printer + "' names no spooler hook (UMDModule)");
    zv::SetModuleSubstitute(hook, module);
  }
  const std::u16string name = ToU16(printer);
  HDC dc = CreateDCW(nullptr, name.c_str(), nullptr,
                     devmode.empty() ? nullptr : reinterpret_cast<const DEVMODEW*>(devmode.data()));
  if (!dc) Fail(3, "cannot open a printer DC on '" + printer + "': " + Win32Text(GetLastError()));
  const bool ok = zv::drawscript::Run(dc, script, ToU16(path.filename().string()), &error);
  DeleteDC(dc);
  if (!record.empty()) zv::SetModuleSubstitute(hook, {});
  if (!ok) Fail(3, path.filename().string() + ": " + error);
  if (capture) {
    int pages = 0;
    const bool written = reinterpret_cast<ResultFn>(GetProcAddress(capture, "ZvCaptureResult"))(&pages);
    FreeLibrary(capture);
    std::error_code ec;
    const auto size = fs::file_size(record, ec);
    if (!written || ec) Fail(3, "the stream could not be written to " + record);
    std::printf("Document '%s': %d page(s), %llu bytes recorded to %s\n", path.filename().c_str(), pages,
                static_cast<unsigned long long>(size), record.c_str());
  } else {
    std::printf("Document '%s': %d page(s) printed on '%s'\n", path.filename().c_str(), script.pages,
                printer.c_str());
  }
  return 0;
}

// Registered ahead of the raw form: with --document this command draws, else
// it hands the arguments to the raw print command.
struct FrontRegistrar {
  FrontRegistrar() {
    Commands().insert(Commands().begin(),
                      Command{"print",
                              "  print PRINTER --document NAME [--devmode FILE] [--record FILE]\n"
                              "                      draw a drawing script (samples/documents/NAME or a file) on a\n"
                              "                      printer DC, with the printer's DEVMODE or the one in FILE;\n"
                              "                      --record writes its stream to FILE instead of printing\n",
                              30, true, [](const std::vector<std::string>& a) {
                                bool doc = false;
                                for (auto& s : a) doc = doc || s == "--document";
                                if (doc) return PrintDocument(a);
                                bool self = true;
                                for (auto& c : Commands()) {
                                  if (std::string(c.name) != "print") continue;
                                  if (self) {
                                    self = false;
                                    continue;
                                  }
                                  return c.run(a);
                                }
                                Fail(1, "unknown command 'print'");
                              }});
  }
} frontRegistrar;

}  // namespace
}  // namespace zvhost
