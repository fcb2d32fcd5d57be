// The whole platform layer in one include, for code that speaks the Windows
// interfaces the package was designed against.
#pragma once

#include "platform/base/types.h"
#if __has_include("platform/base/endian.h")
#include "platform/base/endian.h"
#endif
#if __has_include("platform/base/strings.h")
#include "platform/base/strings.h"
#endif
#if __has_include("platform/base/memory.h")
#include "platform/base/memory.h"
#endif
#if __has_include("platform/base/files.h")
#include "platform/base/files.h"
#endif
#if __has_include("platform/base/ini.h")
#include "platform/base/ini.h"
#endif
#if __has_include("platform/base/locale.h")
#include "platform/base/locale.h"
#endif
#if __has_include("platform/sync/sync.h")
#include "platform/sync/sync.h"
#endif
#if __has_include("platform/sync/process.h")
#include "platform/sync/process.h"
#endif
#if __has_include("platform/module/module.h")
#include "platform/module/module.h"
#endif
#if __has_include("platform/module/resource.h")
#include "platform/module/resource.h"
#endif
#if __has_include("platform/com/com.h")
#include "platform/com/com.h"
#endif
#if __has_include("platform/spool/spool.h")
#include "platform/spool/spool.h"
#endif
#if __has_include("platform/registry/registry.h")
#include "platform/registry/registry.h"
#endif
#if __has_include("platform/xml/xml.h")
#include "platform/xml/xml.h"
#endif
#if __has_include("platform/cab/cab.h")
#include "platform/cab/cab.h"
#endif
#if __has_include("platform/gdi/gdi.h")
#include "platform/gdi/gdi.h"
#endif
#if __has_include("platform/window/window.h")
#include "platform/window/window.h"
#endif
