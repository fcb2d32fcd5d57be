/*
 * Fills a SYSTEM_INFO from sysconf and uname, with the environment override and the kernel's
 * machine name read through one table of names.
 */
#include "platform/base/sysinfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

WORD ArchitectureOf(const char* name) {
  if (std::strcmp(name, "x86") == 0 || (name[0] == 'i' && std::strcmp(name + 2, "86") == 0))
    return PROCESSOR_ARCHITECTURE_INTEL;
  if (std::strcmp(name, "amd64") == 0 || std::strcmp(name, "x86_64") == 0) return PROCESSOR_ARCHITECTURE_AMD64;
  if (std::strcmp(name, "ia64") == 0) return PROCESSOR_ARCHITECTURE_IA64;
  if (std::strcmp(name, "arm64") == 0 || std::strcmp(name, "aarch64") == 0) return PROCESSOR_ARCHITECTURE_ARM64;
  return PROCESSOR_ARCHITECTURE_UNKNOWN;
}

}  // namespace

void GetNativeSystemInfo(SYSTEM_INFO* info) {
  if (info == nullptr) return;
  *info = SYSTEM_INFO{};
  const long page = sysconf(_SC_PAGESIZE);
  const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf gives -1 when it fails, so a 4096-byte page and one processor stand in.
  info->dwPageSize = page > 0 ? DWORD(page) : 4096;
  info->dwNumberOfProcessors = cpus > 0 ? DWORD(cpus) : 1;
  // An empty override counts as unset. A name the table lacks gives UNKNOWN, and the kernel is not
  // asked.
  if (const char* e = std::getenv("ZV_NATIVE_ARCH"); e != nullptr && *e != 0) {
    info->wProcessorArchitecture = ArchitectureOf(e);
    return;
  }
  struct utsname u{};
  info->wProcessorArchitecture = uname(&u) == 0 ? ArchitectureOf(u.machine) : PROCESSOR_ARCHITECTURE_UNKNOWN;
}
