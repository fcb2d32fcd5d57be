/*
 * Answers the escapes of a print surface: page measures, copy count, raw data for the stream,
 * serial number, device ID and calls into custom modules. Escape turns null blocks into zero
 * lengths, offers the request to CustomEscape and handles what that declines in its own switch,
 * where PrivateEscape serves the serial and device ID requests. A serial number fetched through
 * the library is also written to the settings store, from which QueryStoredSerial answers later.
 * Custom sessions live in a process-wide map behind one mutex, and a session is out of the map
 * while its module runs.
 */
#include "render/zvrender/escape.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/audf.h"
#include "platform/base/strings.h"
#include "platform/module/module.h"
#include "render/spoolstream/writer.h"
#include "render/zvrender/devmode.h"
#include "render/zvrender/modeldata.h"
#include "render/zvrender/stream_sink.h"
#include "render/zvrender/trace.h"

namespace zvrender {

namespace {

// Copies bytes instead of casting, because offsets in a caller's block need not be aligned. There
// is no bounds check here: the caller must have proved that the whole value lies inside the block.
uint32_t Get32(const void* block, size_t at) {
  uint32_t v;
  std::memcpy(&v, static_cast<const BYTE*>(block) + at, 4);
  return v;
}
uint64_t Get64(const void* block, size_t at) {
  uint64_t v;
  std::memcpy(&v, static_cast<const BYTE*>(block) + at, 8);
  return v;
}
void Put32(void* block, size_t at, uint32_t v) { std::memcpy(static_cast<BYTE*>(block) + at, &v, 4); }
void Put64(void* block, size_t at, uint64_t v) { std::memcpy(static_cast<BYTE*>(block) + at, &v, 8); }

// Negative results travel as their 32-bit pattern, so -50 reaches the caller as 0xFFFFFFCE.
ULONG Result(int32_t r) { return static_cast<ULONG>(r); }

// value x scale / 100 (signed) / 10 (unsigned).
uint32_t Scaled(DWORD value, DWORD scale) {
  // The scale is in tenths of a percent, so 1000 leaves the value as it is: 4960 at 500 gives
  // 2480000, then 24800, then 2480. Multiplying unsigned keeps a wrapping product well defined.
  int32_t product = static_cast<int32_t>(static_cast<uint32_t>(value) * static_cast<uint32_t>(scale));
  return static_cast<uint32_t>(product / 100) / 10u;
}

// ---- The serial-number library ---------------------------------------------------

using GsnInitialize = int32_t (*)();
using GsnRelease = int32_t (*)();
using GsnGetSerialNumber = int32_t (*)(const char* printer, unsigned char* buffer, uint32_t* length);

// Asks the library twice: once without a buffer for the length, then with the caller's block. The
// data answer has 1 in byte 0, the length at 4 and the serial bytes from 8.
int32_t QuerySerialNumber(RenderPDEV* p, uint32_t sub, ULONG cjOut, BYTE* out) {
  char path[260];
  if (!GetModulePathFromIni(kCodeSmallQKAPIModule, p->iniPath, path)) return kPrivNotAvailable;
  HMODULE gsn = LoadLibraryA(path);
  if (!gsn) return kPrivNotAvailable;
  auto init = reinterpret_cast<GsnInitialize>(GetProcAddress(gsn, "GSNInitialize"));
  auto release = reinterpret_cast<GsnRelease>(GetProcAddress(gsn, "GSNRelease"));
  auto get = reinterpret_cast<GsnGetSerialNumber>(GetProcAddress(gsn, "GSNGetSerialNumber"));
  int32_t result;
  // GSNRelease may be missing, so it is tested again before its call at the end; the other two are
  // required.
  if (!init || !get) {
    FreeLibrary(gsn);
    return kPrivNotAvailable;
  }
  if (sub != kSubData && sub != kSubSize) {
    FreeLibrary(gsn);
    return kPrivUnknownSubCode;
  }
  // Room for the 8-byte head is proved here, so the later cjOut - 8 cannot wrap below zero.
  if (cjOut < (sub == kSubData ? 8u : 4u)) {
    FreeLibrary(gsn);
    return kPrivOutputTooSmall;
  }
  std::memset(out, 0, cjOut);
  if (init() == -6) {
    FreeLibrary(gsn);
    return kPrivOutputTooSmall;
  }
  uint32_t needed = 0;
  // With a null buffer, -4 is the expected answer and needed then holds the length. Any other
  // result means there is no length to work with.
  int32_t first = get(p->printerName, nullptr, &needed);
  if (first == -4) {
    if (sub == kSubSize) {
      // The size reported includes the 8-byte head, so the caller can allocate exactly this much
      // for the data request.
      Put32(out, 0, needed + 8u);
      result = kPrivOk;
    } else {
      uint32_t room = cjOut - 8u;
      if (room < needed) {
        result = kPrivOutputTooSmall;
      } else {
        uint32_t length = room;
        result = MapGsnResult(get(p->printerName, out + 8, &length));
        if (result == kPrivOk && length > room) {
          // The library claims more than it was given room for.
          std::memset(out + 8, 0, room);
          result = kPrivOutputTooSmall;
        }
        if (result == kPrivOk) {
          // The result is not looked at: a failed store does not spoil an answer that is already
          // in the caller's block.
          StoreSerialData(p, out + 8, length);
          out[0] = 1;
          Put32(out, 4, length);
        }
      }
    }
  } else {
    // A 0 for the length request must not go through MapGsnResult, which would turn it into 1, the
    // success code, with no data delivered.
    result = first == 0 ? -20 : MapGsnResult(first);
  }
  // Must come before FreeLibrary, since the function lives in that module.
  if (release) release();
  FreeLibrary(gsn);
  return result;
}

// Gives the same answer layout as QuerySerialNumber, but from the settings store and without
// loading the library.
int32_t QueryStoredSerial(RenderPDEV* p, uint32_t sub, ULONG cjOut, BYTE* out) {
  DWORD size = 0;
  if (!ReadSerialData(p, nullptr, &size)) return kPrivNotAvailable;
  if (sub == kSubSize) {
    if (cjOut < 4) return kPrivOutputTooSmall;
    Put32(out, 0, size + 8u);
    return kPrivOk;
  }
  if (sub != kSubData) return kPrivUnknownSubCode;
  // Added in 64 bits: in 32 bits a size of 0xFFFFFFFC plus 8 would wrap to 4 and pass the check.
  if (static_cast<uint64_t>(cjOut) < static_cast<uint64_t>(size) + 8u) return kPrivOutputTooSmall;
  // Goes in as the room available and comes back as the bytes read, so a value that has grown
  // since the size was asked fails instead of overrunning the block.
  DWORD got = size;
  if (!ReadSerialData(p, out + 8, &got)) return kPrivNotAvailable;
  out[0] = 1;
  out[1] = out[2] = out[3] = 0;
  Put32(out, 4, got);
  return kPrivOk;
}

// Reports the device ID as a terminated string, in UTF-16 when kOptWide is set. An empty ID is
// still a valid answer made of the terminator alone.
int32_t QueryDeviceId(RenderPDEV* p, uint32_t sub, uint32_t options, ULONG cjOut, BYTE* out) {
  std::memset(out, 0, cjOut);
  char id[kDeviceIdMax + 1];
  DeviceIdOf(p->iniPath, id);
  const bool wide = options & kOptWide;
  std::u16string wideId;
  if (wide) {
    WCHAR buffer[kDeviceIdMax + 1] = {};
    // An empty ID skips the conversion; 1 stands for the terminator, and the zeroed buffer already
    // holds it.
    int n = id[0] ? MultiByteToWideChar(CP_ACP, 0, id, -1, buffer, kDeviceIdMax + 1) : 1;
    if (n <= 0) return kPrivNotAvailable;
    wideId.assign(buffer);
  }
  // In bytes with the terminator: a three-character ID needs 4, or 8 when wide.
  const uint32_t size = wide ? static_cast<uint32_t>(wideId.size() + 1) * 2u : static_cast<uint32_t>(std::strlen(id) + 1);
  if (sub == kSubSize) {
    if (cjOut < 4) return kPrivOutputTooSmall;
    Put32(out, 0, size);
    return kPrivOk;
  }
  if (sub != kSubData) return kPrivUnknownSubCode;
  if (cjOut < size) return kPrivOutputTooSmall;
  if (wide)
    std::memcpy(out, wideId.c_str(), size);
  else
    std::memcpy(out, id, size);
  return kPrivOk;
}

int32_t PrivateEscape(RenderPDEV* p, ULONG cjIn, const BYTE* in, ULONG cjOut, BYTE* out) {
  if (!p || !in || cjIn < 16) return kPrivBadRequest;
  const uint32_t function = Get32(in, 0), sub = Get32(in, 4), options = Get32(in, 8);
  // This pair may come without an output block, but the switch has no case for it, so it ends as
  // kPrivUnknownFunction.
  const bool noOutputAsked = function == kFnNoOutput && sub == kSubNoOutput;
  if (!noOutputAsked && (!out || cjOut == 0)) return kPrivBadRequest;
  switch (function) {
    case kFnSerialNumber:
      return QuerySerialNumber(p, sub, cjOut, out);
    case kFnDeviceId:
      return QueryDeviceId(p, sub, options, cjOut, out);
    case kFnStoredSerial:
      return QueryStoredSerial(p, sub, cjOut, out);
    default:
      return kPrivUnknownFunction;
  }
}

// ---- Custom escape "ZVCF" ----------------------------------------------------------
// Sessions are kept in a table of this process and handed to the caller as
// ids (never as addresses); the caller keeps its chain of sessions in its
// blocks as before.

using CustomEntry = ULONG (*)(ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);

// One loaded module and its entry point. The session owns the module handle, which is freed when
// the session is not kept or by CloseCustomSessions.
struct Session {
  uint64_t link = 0;  // the next session of the caller's chain (an id)
  HMODULE module = nullptr;
  CustomEntry entry = nullptr;
  bool keep = false;
};

// A function-local static is built on first use, so it does not depend on the start-up order of
// other globals. Hold this lock for every access to Sessions.
std::mutex& SessionLock() {
  static std::mutex m;
  return m;
}
std::map<uint64_t, Session>& Sessions() {
  static std::map<uint64_t, Session> s;
  return s;
}
// Ids start at 1 because a slot holding 0 means that it names no session.
uint64_t NextSessionId() {
  static uint64_t next = 0;
  return ++next;  // under SessionLock; never 0
}

// Covers the five 8-byte fields read from the request at 0, 8, 16, 24 and 32.
constexpr size_t kRequestMin = 40;
// Covers the two 8-byte fields, slot offset and slot size, read from the output after the module's
// call.
constexpr size_t kAnswerMin = 16;

// The module file of a request: a plain file name (no folder, drive or
// "..") in the driver INI's folder. Empty when refused.
std::u16string CustomModulePath(const RenderPDEV* p, const BYTE* in, uint64_t cjIn, uint64_t pathOffset) {
  // The first test keeps the subtraction from wrapping; the second asks for at least one UTF-16
  // unit.
  if (pathOffset >= cjIn || (cjIn - pathOffset) < 2) return {};
  std::u16string name;
  for (uint64_t at = pathOffset; at + 2 <= cjIn; at += 2) {
    char16_t c;
    std::memcpy(&c, in + at, 2);
    if (c == 0) {
      if (name.empty() || name == u"." || name == u"..") return {};
      const char* ini = p->iniPath;
      const char* slash = std::strrchr(ini, '\\');
      if (!slash) return {};
      std::u16string folder = zv::ToU16(std::string(ini, slash + 1));
      // Leaves one of the 260 places for the terminator.
      if (folder.size() + name.size() >= 260) return {};
      return folder + name;
    }
    // Refusing separators and the drive colon, together with the "." and ".." test above, keeps
    // the result a file directly in the INI's folder.
    if (c == u'\\' || c == u'/' || c == u':') return {};
    name.push_back(c);
  }
  return {};  // no terminator inside the block
}

// Whether the call is the custom escape's; *result then holds its answer.
bool CustomEscape(RenderPDEV* p, ULONG iEsc, ULONG cjIn, BYTE* in, ULONG cjOut, BYTE* out, ULONG* result) {
  *result = 0;
  // Takes the support question only when it asks about kEscCustom; other questions return false
  // and are answered by the switch in Escape.
  if (iEsc == kEscQuerySupport) {
    if (!in || cjIn != 4 || Get32(in, 0) != kEscCustom) return false;
    *result = 1;
    return true;
  }
  if (iEsc != kEscCustom) return false;

  // From here on a malformed request is still claimed: it returns true with the answer 0 and does
  // not reach the switch in Escape.
  if (!p || !in || cjIn < kRequestMin || !out || cjOut < kAnswerMin) return true;
  const uint64_t pathOffset = Get64(in, 0);
  // A positive value opens a session and counts the bytes from the path to the end of the block:
  // with the path at 48 in a 68-byte block it must be 20. Zero or less continues the session named
  // in the slot; with 0 the path offset equals the block size.
  const int64_t open = static_cast<int64_t>(Get64(in, 8));
  const uint64_t slotOffset = Get64(in, 16);
  const uint64_t slotSize = Get64(in, 24);
  const bool endMark = Get64(in, 32) == 8;
  if (slotSize != 8) return true;
  // Compared before subtracting, so an offset past the end cannot wrap into a large remainder.
  if (slotOffset > cjIn || cjIn - slotOffset < 8) return true;
  // The input size must equal the path offset plus the value at 8.
  if (static_cast<uint64_t>(cjIn) != pathOffset + static_cast<uint64_t>(open)) return true;

  const uint64_t slot = Get64(in, slotOffset);
  uint64_t id = 0;
  Session session;
  if (open > 0) {
    // Opening needs an empty slot, so the id of a session still held there is not lost.
    if (slot != 0) return true;
    std::u16string path = CustomModulePath(p, in, cjIn, pathOffset);
    if (path.empty()) return true;
    session.module = LoadLibraryW(path.c_str());
    if (!session.module) return true;
    session.entry = reinterpret_cast<CustomEntry>(GetProcAddress(session.module, "ZVUICustomFunc_Escape"));
    // The lock is taken after the module has loaded, so its start-up code does not run under the
    // lock.
    std::lock_guard<std::mutex> g(SessionLock());
    id = NextSessionId();
  } else {
    std::lock_guard<std::mutex> g(SessionLock());
    // The slot value is used only as a lookup key, so an unknown or already closed id ends with
    // the answer 0.
    auto it = Sessions().find(slot);
    if (slot == 0 || it == Sessions().end()) return true;
    id = slot;
    session = it->second;
    Sessions().erase(it);  // in this call's hands until kept again
    // Unlinks the session from the caller's chain: the slot now names the next one, as stored when
    // this session was kept.
    Put64(in, slotOffset, session.link);
    // Sessions in the map have keep set, so without the end mark they survive the call. With it,
    // only a slot named in the output keeps them.
    if (endMark) session.keep = false;
  }

  *result = session.entry ? session.entry(cjIn, in, cjOut, out) : 0;

  // The output may name a slot that takes the session back.
  const uint64_t outSlot = Get64(out, 0);
  const uint64_t outSize = Get64(out, 8);
  // All 8 bytes of the slot must lie inside the output block before it is read and written.
  if (outSlot != 0 && outSize == 8 && outSlot <= cjOut && cjOut - outSlot >= 8) {
    // Puts the session at the head of the chain. If the slot held 3 and this session is 7, its
    // link becomes 3 and the slot 7; continuing 7 later puts 3 into the input slot.
    session.keep = true;
    session.link = Get64(out, outSlot);
    Put64(out, outSlot, id);
  }
  if (session.keep) {
    std::lock_guard<std::mutex> g(SessionLock());
    Sessions()[id] = session;
  } else {
    FreeLibrary(session.module);
  }
  return true;
}

}  // namespace

int32_t MapGsnResult(int32_t r) {
  switch (r) {
    case 0:
      return 1;
    case -10:
    case -2:
      return -7;
    case -5:
      return -4;
    case -4:
      return -3;
    case -1:
      return -5;
    default:
      // Subtracts unsigned so that a result near the lowest int32 wraps in a defined way; -7
      // becomes -27.
      return static_cast<int32_t>(static_cast<uint32_t>(r) - 20u);
  }
}

bool SerialDataKey(const char* model, const char* printer, char key[260]) {
  if (!model || !printer) return false;
  std::string k = "SOFTWARE\\ZAVRO\\PRINTER\\";
  k += model;
  k += "\\SerialID\\";
  // A backslash would split the printer name into several key levels.
  for (const char* c = printer; *c; ++c) k += *c == '\\' ? ',' : *c;
  if (k.size() >= 260) return false;
  std::memcpy(key, k.c_str(), k.size() + 1);
  return true;
}

namespace {

// Takes the model name from the PDEV's devmode copy, so that copy must be filled first. The 33rd
// byte stays 0 and ends a name that uses all 32.
bool SerialKeyOf(const RenderPDEV* p, char key[260]) {
  char model[33] = {};
  std::memcpy(model, p->devmode + kDeviceBlockOffset + 6, 32);
  return SerialDataKey(model, p->printerName, key);
}

}  // namespace

bool StoreSerialData(const RenderPDEV* p, const BYTE* data, DWORD size) {
  char path[260];
  if (!p || !SerialKeyOf(p, path)) return false;
  HKEY key = nullptr;
  if (OpenSettingsKey(path, true, &key) != ERROR_SUCCESS) return false;
  DWORD set = ZVAUDFSetValueEx(key, "SerialData", 0, REG_BINARY, data, size);
  DWORD closed = ZVAUDFCloseKey(key);
  // A failed close also counts as a failed store.
  return set == ERROR_SUCCESS && closed == ERROR_SUCCESS;
}

// On entry size is the room in data, on return the size of the value. With data null only the size
// comes back.
bool ReadSerialData(const RenderPDEV* p, BYTE* data, DWORD* size) {
  char path[260];
  if (!p || !size || !SerialKeyOf(p, path)) return false;
  HKEY key = nullptr;
  if (OpenSettingsKey(path, false, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0;
  DWORD r = ZVAUDFQueryValueEx(key, "SerialData", nullptr, &type, data, size);
  ZVAUDFCloseKey(key);
  return r == ERROR_SUCCESS;
}

// The output is emptied first, so a missing key leaves an empty string. A value of "x\AB1.dll"
// gives "AB1".
void DeviceIdOf(const char* iniPath, char out[kDeviceIdMax + 1]) {
  out[0] = 0;
  char value[260];
  if (!iniPath || !GetModuleKeyValue(kCodeDeviceID, iniPath, value)) return;
  value[259] = 0;
  std::string v = value;
  size_t cut = v.find_last_of("\\/");
  if (cut != std::string::npos) v = v.substr(cut + 1);
  size_t dot = v.rfind('.');
  if (dot != std::string::npos) v.resize(dot);
  // Together with the terminator this fills at most the 21 bytes of the output.
  if (v.size() > kDeviceIdMax) v.resize(kDeviceIdMax);
  std::memcpy(out, v.c_str(), v.size() + 1);
}

// A session whose module call is still running is out of the map and not counted.
size_t OpenCustomSessions() {
  std::lock_guard<std::mutex> g(SessionLock());
  return Sessions().size();
}

// The map is emptied under the lock but the modules are freed outside it, because FreeLibrary can
// run a module's own shutdown code. A session inside a running call is not in the map and is not
// closed here.
void CloseCustomSessions() {
  std::map<uint64_t, Session> all;
  {
    std::lock_guard<std::mutex> g(SessionLock());
    all.swap(Sessions());
  }
  for (auto& s : all) FreeLibrary(s.second.module);
}

ULONG Escape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  TraceOutF("ENTRY DrvEscape:%d", static_cast<int>(iEsc));
  RenderPDEV* p = PdevOf(pso);
  auto* in = static_cast<BYTE*>(pvIn);
  auto* out = static_cast<BYTE*>(pvOut);
  // With zero lengths for null blocks, a length check further down also covers the pointer.
  if (!in) cjIn = 0;
  if (!out) cjOut = 0;

  ULONG custom = 0;
  // Must come before the switch, which has no case for kEscCustom and would report it as
  // unsupported.
  if (CustomEscape(p, iEsc, cjIn, in, cjOut, out, &custom)) return custom;

  switch (iEsc) {
    case kEscQuerySupport: {
      const uint32_t asked = cjIn >= 4 ? Get32(in, 0) : 0;
      switch (asked) {
        case kEscQuerySupport:
        case kEscPhysPageSize:
        case kEscPrintingOffset:
        case kEscSetCopyCount:
        case kEscPassThrough:
        case kEscTechnology:
          return 1;
        case kEscPrivate: {
          char value[260];
          // Reported as supported only when the driver INI names the serial-number library.
          return p && GetModuleKeyValue(kCodeSmallQKAPIModule, p->iniPath, value) ? 1 : 0;
        }
        default:
          return 0;
      }
    }
    case kEscPhysPageSize:
    case kEscPrintingOffset: {
      if (!p || !out || cjOut < 8) return 0;
      const PageGeometry& g = p->page;
      const bool size = iEsc == kEscPhysPageSize;
      Put32(out, 0, Scaled(size ? g.physicalWidth : g.leftMargin, g.scaleX));
      Put32(out, 4, Scaled(size ? g.physicalHeight : g.topMargin, g.scaleY));
      return 1;
    }
    case kEscSetCopyCount: {
      if (!p) return 0;
      if (cjIn >= 4) {
        const uint32_t n = Get32(in, 0);
        // A count of 0 or above the maximum leaves the copies as they were, and the output then
        // shows the old number. A maximum of 0 refuses every change.
        if (n > 0 && n <= p->page.maximumCopies) p->page.copies = n;
      }
      if (out && cjOut >= 4) Put32(out, 0, p->page.copies);
      return 0;  // also when the copies were set
    }
    case kEscPassThrough: {
      if (!p || !p->stream || cjIn < 2) return 0;
      uint16_t count;
      std::memcpy(&count, in, 2);
      // The block starts with a 16-bit byte count, clipped to what is really there: a count of 100
      // in a 52-byte block sends 50 bytes.
      const size_t n = count < cjIn - 2 ? count : cjIn - 2;
      StreamSink sink(p->stream);
      zv::spoolstream::SpoolStreamWriter w(&sink);
      if (!w.PassThrough(std::span<const uint8_t>(in + 2, n))) return 0;
      return static_cast<ULONG>(n);
    }
    case kEscTechnology:
      if (!out) return 1;
      if (cjOut < sizeof kTechnologyName) return 0;
      std::memcpy(out, kTechnologyName, sizeof kTechnologyName);
      return 1;
    case kEscPrivate:
      return Result(PrivateEscape(p, cjIn, in, cjOut, out));
    default:
      return 0;
  }
}

}  // namespace zvrender
