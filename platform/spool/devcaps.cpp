// DeviceCapabilities through the printer's configuration module (see
// devcaps.h).
#include "platform/spool/devcaps.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/strings.h"
#include "platform/module/module.h"
#include "platform/spool/printerui.h"
#include "platform/spool/spool.h"

namespace {

// Answers capability queries by calling DrvDeviceCapabilities in the configuration module of the
// printer's driver. The wide entry opens the printer, gets the module's name from ConfigFile,
// loads it for the one call and returns the driver's answer. The narrow entry widens the names and
// the DEVMODE, then goes through the wide one.
constexpr int kError = -1;

// The configuration module named by the printer's driver, or empty.
std::u16string ConfigFile(HANDLE printer) {
  DWORD need = 0;
  GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &need);
  // A size of 0 means there is nothing to read; more than 16 MiB (1 << 24 bytes) is refused before
  // allocating.
  if (need == 0 || need > (1u << 24)) return {};
  std::vector<BYTE> buf(need);
  if (!GetPrinterDriverW(printer, nullptr, 2, buf.data(), need, &need)) return {};
  const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(buf.data());
  // pConfigFile can point into buf, so the text is copied into the returned string before buf goes
  // away.
  return info->pConfigFile ? info->pConfigFile : u"";
}

}  // namespace

int DeviceCapabilitiesW(LPCWSTR pDevice, LPCWSTR, WORD fwCapability, LPWSTR pOutput, const DEVMODEW* pDevMode) {
  if (pDevice == nullptr || *pDevice == 0) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return kError;
  }
  std::u16string name = pDevice;
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name.data(), &printer, nullptr)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return kError;
  }
  // These values stand until the export has been called: a missing module name, a failed load and
  // a missing export all give -1 with ERROR_NOT_SUPPORTED.
  int answer = kError;
  DWORD error = ERROR_NOT_SUPPORTED;
  const std::u16string config = ConfigFile(printer);
  if (!config.empty()) {
    if (HMODULE module = LoadLibraryW(config.c_str())) {
      if (auto fn = reinterpret_cast<PFN_DrvDeviceCapabilities>(GetProcAddress(module, "DrvDeviceCapabilities"))) {
        const DWORD r = fn(printer, name.data(), fwCapability, pOutput, const_cast<DEVMODEW*>(pDevMode));
        answer = static_cast<int>(r);
        error = ERROR_SUCCESS;
      }
      FreeLibrary(module);
    }
  }
  ClosePrinter(printer);
  // Set after the clean-up calls, which could otherwise overwrite the thread's last error.
  if (error != ERROR_SUCCESS) SetLastError(error);
  return answer;
}

int DeviceCapabilitiesA(LPCSTR pDevice, LPCSTR pPort, WORD fwCapability, LPSTR pOutput, const DEVMODEA* pDevMode) {
  if (pDevice == nullptr) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return kError;
  }
  const std::u16string device = zv::MbToU16(pDevice);
  const std::u16string port = pPort ? zv::MbToU16(pPort) : u"";
  // A narrow DEVMODE becomes the wide one: the names widened, the fields and
  // the driver's bytes after them as they are.
  std::vector<BYTE> wide;
  const DEVMODEW* dm = nullptr;
  // A structure that ends before dmFields is not converted, and the driver gets a null DEVMODE.
  if (pDevMode != nullptr && pDevMode->dmSize >= offsetof(DEVMODEA, dmFields)) {
    const size_t narrowSize = pDevMode->dmSize;
    const bool withForm = narrowSize >= offsetof(DEVMODEA, dmLogPixels);
    // Each name grows by one byte per character: the usual 156-byte DEVMODEA gives 156 + 32 + 32 =
    // 220.
    const size_t wideSize = narrowSize + CCHDEVICENAME + (withForm ? CCHFORMNAME : 0);
    wide.assign(wideSize + pDevMode->dmDriverExtra, 0);
    auto* w = reinterpret_cast<DEVMODEW*>(wide.data());
    const auto* src = reinterpret_cast<const BYTE*>(pDevMode);
    for (size_t i = 0; i < CCHDEVICENAME; ++i) w->dmDeviceName[i] = static_cast<unsigned char>(pDevMode->dmDeviceName[i]);
    const size_t fixedA = offsetof(DEVMODEA, dmFormName) - offsetof(DEVMODEA, dmSpecVersion);
    // Stops at the form name or at the end of a shorter structure, so this copy reads nothing past
    // dmSize.
    const size_t head = std::min(narrowSize, offsetof(DEVMODEA, dmFormName)) - offsetof(DEVMODEA, dmSpecVersion);
    std::memcpy(reinterpret_cast<BYTE*>(w) + offsetof(DEVMODEW, dmSpecVersion), src + offsetof(DEVMODEA, dmSpecVersion),
                std::min(head, fixedA));
    if (withForm) {
      for (size_t i = 0; i < CCHFORMNAME; ++i) w->dmFormName[i] = static_cast<unsigned char>(pDevMode->dmFormName[i]);
      std::memcpy(reinterpret_cast<BYTE*>(w) + offsetof(DEVMODEW, dmLogPixels), src + offsetof(DEVMODEA, dmLogPixels),
                  narrowSize - offsetof(DEVMODEA, dmLogPixels));
    }
    // The copy above brought over the narrow dmSize. It must be the wide one, because the driver's
    // bytes are found at that offset.
    w->dmSize = static_cast<WORD>(wideSize);
    std::memcpy(wide.data() + wideSize, src + narrowSize, pDevMode->dmDriverExtra);
    dm = w;
  }
  return DeviceCapabilitiesW(device.c_str(), port.c_str(), fwCapability, reinterpret_cast<LPWSTR>(pOutput), dm);
}
