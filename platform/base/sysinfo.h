// The machine's processor architecture, as a native program sees it: the
// architecture of the machine, not of this build.  $ZV_NATIVE_ARCH
// ("x86", "amd64", "ia64", "arm64") overrides what the kernel reports.
#pragma once

#include "platform/base/types.h"

constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr WORD PROCESSOR_ARCHITECTURE_IA64 = 6;
constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
constexpr WORD PROCESSOR_ARCHITECTURE_ARM64 = 12;
constexpr WORD PROCESSOR_ARCHITECTURE_UNKNOWN = 0xFFFF;

struct SYSTEM_INFO {
  WORD wProcessorArchitecture;
  WORD wReserved;
  DWORD dwPageSize;
  DWORD dwNumberOfProcessors;
};

void GetNativeSystemInfo(SYSTEM_INFO* info);
