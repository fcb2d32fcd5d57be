// Fuzzes the graphics module's escapes with blocks from applications: the
// escape number (one of the module's or any), the output size, which blocks
// are missing, and the input block's bytes (the custom escape's offsets and
// paths, the private escape's request). The blocks are allocated at exactly
// their sizes, so a read or write outside them is caught by the sanitizers.
// The driver folder holds the echo module and a scripted serial-number
// library; a copy of the echo module outside it must never be loaded. The
// input is also parsed as a TraceMode text.
#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/output_stream.h"
#include "platform/base/files.h"
#include "platform/base/memory.h"
#include "platform/module/module.h"
#include "render/zvrender/devmode.h"
#include "render/zvrender/escape.h"
#include "render/zvrender/trace.h"

namespace {

using namespace zvrender;

BOOL Swallow(HANDLE, LPVOID, DWORD size, LPDWORD written) {
  *written = size;
  return TRUE;
}

std::filesystem::path g_outside;

RenderPDEV* Pdev() {
  static RenderPDEV* p = [] {
    auto* pdev = static_cast<RenderPDEV*>(GlobalAlloc(GPTR, sizeof(RenderPDEV)));
    const std::filesystem::path folder = zv::MapPath(std::string_view("C:\\fuzz\\driver"));
    const std::filesystem::path outside = zv::MapPath(std::string_view("C:\\fuzz\\outside"));
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(outside);
    auto copy = [](const char* from, const std::filesystem::path& to) {
      std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    };
    copy(ZV_FUZZ_CUSTOM, folder / "zvcustomecho.so");
    copy(ZV_FUZZ_GSN, folder / "zvgsntest.so");
    g_outside = outside / "zvcustomecho.so";
    copy(ZV_FUZZ_CUSTOM, g_outside);
    std::ofstream(folder / "TEST.INI") << "[User Mode Printer Driver Information]\n"
                                       << "DeviceID=MFG:ZAVRO;CMD:RKP,VKX;MDL:ZV-P4500;\n"
                                       << "SmallQKAPIModule=zvgsntest.dll\n";
    // The modules stay loaded for the whole run (the escapes' loads and frees
    // only count references): the fuzzer's coverage counters of a module must
    // not go away with it.
    LoadLibraryA("C:\\fuzz\\driver\\zvcustomecho.so");
    LoadLibraryA("C:\\fuzz\\driver\\zvgsntest.so");
    std::strcpy(pdev->iniPath, "C:\\fuzz\\driver\\TEST.INI");
    std::strcpy(pdev->printerName, "ZV Fuzz Printer");
    std::memcpy(pdev->devmode + kDeviceBlockOffset + 6, "ZV-P4500", 8);
    pdev->page.physicalWidth = 4960;
    pdev->page.physicalHeight = 7016;
    pdev->page.scaleX = pdev->page.scaleY = 1000;
    pdev->page.copies = 1;
    pdev->page.maximumCopies = 999;
    OutputStreamOptions o{};
    o.callback = &Swallow;
    OutputStreamCreate(&o, &pdev->stream);
    static int user;
    pdev->stream->callbackUser = &user;
    return pdev;
  }();
  return p;
}

constexpr ULONG kEscapes[] = {kEscQuerySupport, kEscPhysPageSize, kEscPrintingOffset, kEscSetCopyCount,
                              kEscPassThrough,  kEscTechnology,   kEscPrivate,        kEscCustom};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::string text(reinterpret_cast<const char*>(data), size);
    (void)ParseTraceMode(text.c_str());
  }
  if (size < 8) return 0;
  RenderPDEV* p = Pdev();
  SURFOBJ so{};
  so.dhpdev = reinterpret_cast<DHPDEV>(p);

  const size_t pick = data[0] % (sizeof kEscapes / sizeof kEscapes[0] + 1);
  ULONG esc;
  if (pick < sizeof kEscapes / sizeof kEscapes[0]) {
    esc = kEscapes[pick];
  } else {
    std::memcpy(&esc, data + 1, 4);
  }
  const ULONG outSize = ULONG(data[5]) | ULONG(data[6]) << 8;
  const uint8_t flags = data[7];
  std::vector<uint8_t> in(data + 8, data + size);
  std::vector<uint8_t> out(outSize);
  const size_t sessions = OpenCustomSessions();
  ULONG r = Escape(flags & 4 ? nullptr : &so, esc, ULONG(in.size()), flags & 1 || in.empty() ? nullptr : in.data(),
                   outSize, flags & 2 || out.empty() ? nullptr : out.data());

  // Answers are the escape's own codes.
  const int32_t v = int32_t(r);
  switch (esc) {
    case kEscQuerySupport:
    case kEscPhysPageSize:
    case kEscPrintingOffset:
    case kEscTechnology:
      if (r > 1) std::abort();
      break;
    case kEscSetCopyCount:
      if (r != 0 || p->page.copies == 0 || p->page.copies > p->page.maximumCopies) std::abort();
      break;
    case kEscPassThrough:
      if (r > in.size()) std::abort();
      break;
    case kEscPrivate:
      if (!(v == 1 || (v <= -1 && v >= -5) || v == -7 || v == -50 || v <= -20)) std::abort();
      break;
    default:
      break;
  }
  // The copy outside the driver's folder is never loaded.
  if (void* h = dlopen(g_outside.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
    dlclose(h);
    std::abort();
  }
  if (OpenCustomSessions() != sessions) CloseCustomSessions();
  return 0;
}
