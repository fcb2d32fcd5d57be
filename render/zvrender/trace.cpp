/*
 * Reads the trace switch, writes trace lines, and turns the objects of a drawing call into text.
 * The switch comes through GetTraceMode, which keeps the last value together with the stamp of the
 * store file it was read from and reads again when the stamp differs. The line writers test the
 * mode bits first, then format into a fixed buffer and go through WriteTrace to AppendTraceLog.
 * The dump builders stand apart from that path: they append CR LF lines to a string and leave it
 * to the caller to test the mode and log the result. The memo's mutex is held for a compare or a
 * copy, not while the store is read.
 */
#include "render/zvrender/trace.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string_view>

#include <sys/stat.h>

#include "common/audf.h"
#include "common/trace_log.h"
#include "platform/base/file_identity.h"
#include "platform/base/files.h"
#include "render/zvrender/modeldata.h"

namespace zvrender {

namespace {

// How long a trace read waits for the settings store's mutex; past that the
// trace counts as off for that call rather than stalling the job.
constexpr DWORD kTraceStoreWaitMs = 1000;

// Keeps the low 32 bits of the address, so 0x7f1234567890 prints as 34567890. That is enough to
// match the same object across lines, but it is not a full address on a 64-bit host.
unsigned Hex(const void* pointer) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer)); }

// The attribute lets the compiler check the arguments against the format string; it sits on a
// separate declaration because GCC does not take it after the declarator of a definition.
void Appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Appendf(std::string& out, const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // vsnprintf returns the length the whole text would have had, not what it stored. A result of
  // 600 therefore appends the 511 characters that fit, without the line's CR LF, and a zero or
  // negative result appends nothing.
  if (n > 0) out.append(buffer, static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1);
}

// "name         =value" with the name padded to width.
void Field(std::string& out, const char* name, unsigned long long value, int width = 13) {
  // The value is taken as unsigned long long, so a signed field has to be cast to its own unsigned
  // width by the caller; otherwise -1 would print as sixteen f digits. With the default width,
  // cjBits of 0x1f4 gives "cjBits", seven spaces and "=1f4". A name longer than the width is not
  // cut, it only shifts the equals sign.
  Appendf(out, "%-*s=%llx\r\n", width, name, value);
}
void FieldText(std::string& out, const char* name, const char* text, int width = 13) {
  Appendf(out, "%-*s=%s\r\n", width, name, text);
}
// The order is left, right, top, bottom, which is not the member order of RECTL. Negative
// coordinates print as two's complement, -1 as ffffffff, so the longest text is 57 characters and
// fits the buffer.
std::string RectText(const RECTL& r) {
  char b[96];
  std::snprintf(b, sizeof b, "left:%x right:%x top:%x bottom:%x", static_cast<unsigned>(r.left),
                static_cast<unsigned>(r.right), static_cast<unsigned>(r.top), static_cast<unsigned>(r.bottom));
  return b;
}
std::string SizeText(LONG cx, LONG cy) {
  char b[48];
  std::snprintf(b, sizeof b, "cx:%x cy:%x", static_cast<unsigned>(cx), static_cast<unsigned>(cy));
  return b;
}

// Does not look at the trace mode, so callers must test it first. The caller also keeps va_start
// and va_end; the list is used up here and must not be read again afterwards.
void VWrite(const char* format, va_list args) {
  char message[kTraceLineSize];
  std::vsnprintf(message, sizeof message, format, args);
  WriteTrace(message, nullptr);
}

}  // namespace

DWORD ParseTraceMode(const char* text) {
  if (!text) return 0;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(text, &end, 0);
  // strtoll leaves end at the start when it finds no number, which covers both empty and
  // non-numeric text. Trailing characters are ignored, so "17abc" counts as 17, which is 0x11.
  if (end == text) return 0;
  // The narrowing goes through unsigned types and simply drops the high half: 0x100000011 becomes
  // 0x11, and "-1" becomes 0xffffffff with all bits set.
  return static_cast<DWORD>(static_cast<unsigned long long>(v));
}

namespace {

// The store file's path on the host and its identity: a write-back of the
// store is a new file renamed over the old one, so another content is
// another inode with its own change time.
struct StoreStamp {
  // Part of the stamp because the root can change while the process runs, and the same Windows
  // path then leads to another file.
  std::string host;
  zv::FileIdentity id;
  // The defaulted comparison takes in both members, and a member added later joins it without
  // further code.
  bool operator==(const StoreStamp&) const = default;
};

// The store file's Windows-form path: the common application data folder's
// path is the same for the life of the process (the root it maps to is not),
// so it is asked for once; asking makes the folder, and stats it each time.
const std::string& StoreWinPath() {
  // A function-local static is initialised once even when several threads arrive together. An
  // empty result is kept too; StampStore then fails each time and GetTraceMode reads the store at
  // every call.
  static const std::string path = [] {
    char base[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathA(nullptr, base, CSIDL_COMMON_APPDATA, FALSE)) return std::string();
    return std::string(base) + zv::audf::kStoreTail;
  }();
  return path;
}

// The stamp of the store file the current root maps to; false when it
// cannot be had (no folder, no file).
bool StampStore(StoreStamp* out) {
  const std::string& win = StoreWinPath();
  if (win.empty()) return false;
  // Mapped anew at each call, unlike the Windows path, so that a changed root is noticed.
  std::filesystem::path host = zv::MapPath(std::string_view(win));
  if (host.empty()) return false;
  struct stat st {};
  // The file type is looked at only after the identity call has succeeded. On a false return the
  // caller must not use the stamp, since its id may be filled while host is not.
  if (!zv::FileIdentityOf(host.c_str(), &out->id, &st) || !S_ISREG(st.st_mode)) return false;
  out->host = host.string();
  return true;
}

// A file changed this long before it was looked at cannot be confused with a
// later write-back: that one's change time comes after the look, whatever
// the file system's clock step (a coarse tick of a few milliseconds).
constexpr time_t kSettledSeconds = 1;
// Whole seconds are compared, so the real margin lies between one and two seconds. With the clock
// at 100.7 the limit is 99.0: a change at 98.5 is settled, one at 99.2 is not until the clock
// reaches 101. A time in the future stays unsettled until the clock has passed it.
bool Settled(const StoreStamp& s) {
  timespec now{};
  // Without a clock nothing counts as settled, so the value is used for this call but not
  // remembered.
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
  constexpr int64_t kNs = 1000000000;
  // The seconds are widened before the multiplication because nanoseconds since 1970 need 64 bits.
  const int64_t settledBy = (static_cast<int64_t>(now.tv_sec) - kSettledSeconds) * kNs;
  return s.id.changedNs < settledBy && s.id.modifiedNs < settledBy;
}

// The last value read from a settled store file and that file's stamp.
struct TraceModeMemo {
  // Guards the three members below, which must change together: a mode paired with another file's
  // stamp would be returned as current.
  std::mutex lock;
  // False until the first value is stored; it is not cleared later, since a stamp that no longer
  // matches is enough to make the entry miss.
  bool valid = false;
  StoreStamp stamp;
  DWORD mode = 0;
};
// Built at first use, so it does not depend on the initialisation order of other static objects.
TraceModeMemo& Memo() {
  static TraceModeMemo m;
  return m;
}

// The value from the store itself; false when the key could not be opened
// (no store, a busy store past the wait, a damaged file). A store read
// without the key (a printer whose settings hold no trace switch) is an
// answer like a key without the value: off.
bool ReadTraceMode(DWORD* mode) {
  *mode = 0;
  // Declared ahead of the open and alive until the return, so opening, querying and closing all
  // happen within its scope.
  zv::audf::ScopedMutexWait wait(kTraceStoreWaitMs);
  HKEY key = nullptr;
  const DWORD opened = OpenSettingsKey("SOFTWARE\\ZAVRO\\PRINTER\\", false, &key);
  // Both this return and the next leave the mode at 0, but they differ for GetTraceMode: true is
  // an answer that may be remembered, false makes the next call try again.
  if (opened == ERROR_FILE_NOT_FOUND) return true;
  if (opened != ERROR_SUCCESS) return false;
  char text[260] = {};
  // One byte is held back for the terminator, so the query is offered 259 of the 260 bytes.
  DWORD size = sizeof text - 1;
  DWORD type = 0;
  DWORD r = ZVAUDFQueryValueEx(key, "TraceMode", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  // Closed before the result is examined, so that the early return below does not leak the key.
  ZVAUDFCloseKey(key);
  // A failed query or a value of another type means off, and that counts as an answer.
  if (r != ERROR_SUCCESS || type != REG_SZ) return true;
  // Registry text need not come with a terminator, so one is placed at the returned size: three
  // bytes "0x1" get their zero at index 3. The bound keeps the index inside the buffer whatever
  // size was returned.
  text[size < sizeof text ? size : sizeof text - 1] = 0;
  *mode = ParseTraceMode(text);
  return true;
}

}  // namespace

DWORD GetTraceMode() {
  // Read anew at every call, unless the store file is the very file the last
  // read found, unchanged since then and settled before that read: then its
  // value is the one read (the lifecycle hooks ask once a band).
  StoreStamp before;
  // Taken before the read so that it can be compared with a second stamp taken after it.
  const bool stamped = StampStore(&before);
  TraceModeMemo& memo = Memo();
  if (stamped) {
    // Released before the store is read, so a slow read does not hold up other threads. Two
    // threads may then both read; each stores a value with its own matching stamp.
    std::lock_guard<std::mutex> g(memo.lock);
    if (memo.valid && memo.stamp == before) return memo.mode;
  }
  DWORD mode = 0;
  const bool read = ReadTraceMode(&mode);
  StoreStamp after;
  // Equal stamps on both sides of the read show that the value belongs to this file. The settled
  // test covers what stamps cannot show: a second write within the same clock step could leave the
  // times unchanged. If any condition fails, the value is still returned but the old memo stays.
  if (read && stamped && Settled(before) && StampStore(&after) && before == after) {
    std::lock_guard<std::mutex> g(memo.lock);
    memo.valid = true;
    memo.stamp = std::move(before);
    memo.mode = mode;
  }
  // After a failed read this is 0, so tracing is off for this call only.
  return mode;
}

// The message is shaped into one bounded line, while the text goes on as it stands without that
// limit. A null message passes a null line rather than an empty one, which is how a dump is
// written without a line of its own.
void WriteTrace(const char* message, const char* text) {
  char line[kTraceLineSize] = {};
  if (message) FormatTraceLine(message, line);
  AppendTraceLog(message ? line : nullptr, text);
}

// Asks for the mode at each call: 0x1 writes the line, 0x9 and 0x8 do not.
void TraceOut(const char* message) {
  DWORD mode = GetTraceMode();
  if ((mode & kTraceOn) && !(mode & kTraceNoLifecycle)) WriteTrace(message, nullptr);
}

void TraceOutF(const char* format, ...) {
  DWORD mode = GetTraceMode();
  // Tested before any formatting, so a call with tracing off costs the mode lookup and the
  // evaluation of its arguments.
  if (!(mode & kTraceOn) || (mode & kTraceNoLifecycle)) return;
  va_list args;
  va_start(args, format);
  VWrite(format, args);
  va_end(args);
}

namespace {

bool LifecycleOn(DWORD mode) { return (mode & kTraceOn) && !(mode & kTraceNoLifecycle); }

}  // namespace

// Takes the mode from the caller, so it can be used before a PDEV exists and does not touch the
// store.
void TraceModeOutF(DWORD mode, const char* format, ...) {
  if (!LifecycleOn(mode)) return;
  va_list args;
  va_start(args, format);
  VWrite(format, args);
  va_end(args);
}

void TracePdevOutF(const RenderPDEV* p, const char* format, ...) {
  // The store is asked only when there is no PDEV; with one, its lifecycle copy decides even if
  // the store has changed since.
  if (!LifecycleOn(p ? p->lifecycleTraceMode : GetTraceMode())) return;
  va_list args;
  va_start(args, format);
  VWrite(format, args);
  va_end(args);
}

bool TraceDrawing(const RenderPDEV* p) {
  // Compares against both bits because either alone is not enough: 0x10 gives false, 0x11 true.
  // The no-lifecycle bit plays no part, so 0x19 writes drawing lines while lifecycle lines stay
  // off.
  return p && (p->traceMode & (kTraceOn | kTraceDrawing)) == (kTraceOn | kTraceDrawing);
}
// Dumps need all three bits: 0x31 turns them on, 0x21 does not, since the drawing bit is missing.
bool TraceDumps(const RenderPDEV* p) { return TraceDrawing(p) && (p->traceMode & kTraceDumps); }

void TraceDrawingF(const RenderPDEV* p, const char* format, ...) {
  if (!TraceDrawing(p)) return;
  va_list args;
  va_start(args, format);
  VWrite(format, args);
  va_end(args);
}

// ---- Object writers ---------------------------------------------------------------

void DumpSurface(std::string& out, const char* label, const SURFOBJ* so) {
  if (!so) return;
  Appendf(out, "SURFOBJ:%s:%x\r\n", label, Hex(so));
  Field(out, "dhsurf", Hex(so->dhsurf));
  Field(out, "hsurf", Hex(so->hsurf));
  Field(out, "dhpdev", Hex(so->dhpdev));
  Field(out, "hdev", Hex(so->hdev));
  // The temporary string lives until the end of the full expression, so its c_str stays valid
  // during the call.
  FieldText(out, "sizlBitmap", SizeText(so->sizlBitmap.cx, so->sizlBitmap.cy).c_str());
  Field(out, "cjBits", so->cjBits);
  Field(out, "pvBits", Hex(so->pvBits));
  Field(out, "pvScan0", Hex(so->pvScan0));
  // The stride can be negative for a bottom-up bitmap; the cast keeps it to 32 bits, so -0x100
  // prints as ffffff00.
  Field(out, "lDelta", static_cast<ULONG>(so->lDelta));
  Field(out, "iUniq", so->iUniq);
  Field(out, "iBitmapFormat", so->iBitmapFormat);
  Field(out, "iType", so->iType);
  Field(out, "fjBitmap", so->fjBitmap);
}

void DumpClip(std::string& out, const CLIPOBJ* co) {
  if (!co) return;
  Appendf(out, "CLIPOBJ:%x\r\n", Hex(co));
  Field(out, "iUniq", co->iUniq);
  // Only the bounding box is written; the rectangles of a complex region are not enumerated.
  FieldText(out, "rclBounds", RectText(co->rclBounds).c_str());
  Field(out, "iDComplexity", co->iDComplexity);
  Field(out, "iFComplexity", co->iFComplexity);
  Field(out, "iMode", co->iMode);
  Field(out, "fjOptions", co->fjOptions);
}

void DumpXlate(std::string& out, const XLATEOBJ* xo) {
  if (!xo) return;
  Appendf(out, "XLATEOBJ:%x\r\n", Hex(xo));
  Field(out, "iUniq", xo->iUniq);
  Field(out, "flXlate", xo->flXlate);
  Field(out, "iSrcType", xo->iSrcType);
  Field(out, "iDstType", xo->iDstType);
  Field(out, "cEntries", xo->cEntries);
  // The table is shown by its address, with cEntries as its length; the entries are not read.
  Field(out, "pulXlate", Hex(xo->pulXlate));
}

void DumpBrush(std::string& out, const char* label, const BRUSHOBJ* bo) {
  if (!bo) return;
  Appendf(out, "BRUSHOBJ:%s:%x\r\n", label, Hex(bo));
  Field(out, "iSolidColor", bo->iSolidColor);
  Field(out, "pvRbrush", Hex(bo->pvRbrush));
  Field(out, "flColorType", bo->flColorType);
}

void DumpColorAdjustment(std::string& out, const COLORADJUSTMENT* ca) {
  if (!ca) return;
  Appendf(out, "COLORADJUSTMENT:%x\r\n", Hex(ca));
  // These fields are padded to 18, since caIlluminantIndex alone has 17 characters and would break
  // the alignment at 13.
  Field(out, "caSize", ca->caSize, 18);
  Field(out, "caFlags", ca->caFlags, 18);
  Field(out, "caIlluminantIndex", ca->caIlluminantIndex, 18);
  Field(out, "caRedGamma", ca->caRedGamma, 18);
  Field(out, "caGreenGamma", ca->caGreenGamma, 18);
  Field(out, "caBlueGamma", ca->caBlueGamma, 18);
  Field(out, "caReferenceBlack", ca->caReferenceBlack, 18);
  Field(out, "caReferenceWhite", ca->caReferenceWhite, 18);
  // This and the next two are signed 16-bit values; the cast prints -1 as ffff.
  Field(out, "caContrast", static_cast<USHORT>(ca->caContrast), 18);
  Field(out, "caBrightness", static_cast<USHORT>(ca->caBrightness), 18);
  Field(out, "caRedGreenTint", static_cast<USHORT>(ca->caRedGreenTint), 18);
}

void DumpFont(std::string& out, const FONTOBJ* fo) {
  if (!fo) return;
  Appendf(out, "FONTOBJ:%x\r\n", Hex(fo));
  Field(out, "iUniq", fo->iUniq);
  Field(out, "iFace", fo->iFace);
  Field(out, "cxMax", fo->cxMax);
  Field(out, "flFontType", fo->flFontType);
  Field(out, "iTTUniq", fo->iTTUniq);
  Field(out, "iFile", fo->iFile);
  FieldText(out, "sizLogResPpi", SizeText(fo->sizLogResPpi.cx, fo->sizLogResPpi.cy).c_str());
  Field(out, "ulStyleSize", fo->ulStyleSize);
  Field(out, "pvConsumer", Hex(fo->pvConsumer));
  Field(out, "pvProducer", Hex(fo->pvProducer));
}

void DumpGlyphData(std::string& out, const GLYPHDATA* gd) {
  if (!gd) return;
  Appendf(out, "GLYPHDATA:%x\r\n", Hex(gd));
  Field(out, "pgb", Hex(gd->gdf.pgb));  // the address only, never the bits
  Field(out, "ppo", Hex(gd->gdf.ppo));
  Field(out, "hg", gd->hg);
  // The fixed-point values are written as raw bits without conversion, a negative one as two's
  // complement: -16 gives fffffff0.
  Field(out, "fxD", static_cast<ULONG>(gd->fxD));
  Field(out, "fxA", static_cast<ULONG>(gd->fxA));
  Field(out, "fxAB", static_cast<ULONG>(gd->fxAB));
  Field(out, "fxInkTop", static_cast<ULONG>(gd->fxInkTop));
  Field(out, "fxInkBottom", static_cast<ULONG>(gd->fxInkBottom));
  FieldText(out, "rclInk", RectText(gd->rclInk).c_str());
}

void DumpString(std::string& out, const STROBJ* so) {
  if (!so) return;
  Appendf(out, "STROBJ:%x\r\n", Hex(so));
  Field(out, "cGlyphs", so->cGlyphs);
  Field(out, "flAccel", so->flAccel);
  Field(out, "ulCharInc", so->ulCharInc);
  FieldText(out, "rclBkGround", RectText(so->rclBkGround).c_str());
  Field(out, "pgp", Hex(so->pgp));
  // The printed text is never written: its length in characters stands for it.
  size_t length = 0;
  // Counts up to the terminating zero, independently of cGlyphs, so the text must be terminated.
  // The result is hexadecimal: 26 characters give "length:1a". A null pointer is written as
  // "none", which keeps it distinct from an empty string's "length:0".
  if (so->pwszOrg)
    while (so->pwszOrg[length] != 0) ++length;
  char text[32];
  std::snprintf(text, sizeof text, "length:%zx", length);
  FieldText(out, "pwszOrg", so->pwszOrg ? text : "none");
}

void DumpPath(std::string& out, const PATHOBJ* po) {
  if (!po) return;
  Appendf(out, "PATHOBJ:%x\r\n", Hex(po));
  // Flags and curve count only; the points of the path are not walked.
  Field(out, "fl", po->fl);
  Field(out, "cCurves", po->cCurves);
}

void DumpLineAttrs(std::string& out, const LINEATTRS* la) {
  if (!la) return;
  Appendf(out, "LINEATTRS:%x\r\n", Hex(la));
  Field(out, "fl", la->fl);
  Field(out, "iJoin", la->iJoin);
  Field(out, "iEndCap", la->iEndCap);
  // elWidth is a union of a long and a float, read here as the long. A width stored as float 1.0
  // therefore shows as 3f800000.
  Field(out, "elWidth", static_cast<ULONG>(la->elWidth.l));
  uint32_t miter;
  // Copies the float's bit pattern instead of converting it, which would lose the fraction; a
  // limit of 10.0 prints as 41200000.
  std::memcpy(&miter, &la->eMiterLimit, 4);
  Field(out, "eMiterLimit", miter);
  Field(out, "cstyle", la->cstyle);
  Field(out, "pstyle", Hex(la->pstyle));
  Field(out, "elStyleState", static_cast<ULONG>(la->elStyleState.l));
}

void DumpRect(std::string& out, const char* label, const RECTL* r) {
  if (!r) return;
  Appendf(out, "RECT:%s\r\n    %s\r\n", label, RectText(*r).c_str());
}

void DumpPoint(std::string& out, const char* label, const POINTL* pt) {
  if (!pt) return;
  Appendf(out, "POINT:%s\r\n    x:%x y:%x\r\n", label, static_cast<unsigned>(pt->x), static_cast<unsigned>(pt->y));
}

void DumpValue(std::string& out, const char* name, unsigned long long value) {
  // Uses a colon and no padding, unlike the field lines. A value of 0 is written too, so callers
  // holding an optional pointer test it themselves.
  Appendf(out, "%s:%llx\r\n", name, value);
}

// ---- The hooks' dumps --------------------------------------------------------------

std::string DumpBitBlt(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* co, XLATEOBJ* xo, RECTL* dstRect,
                       POINTL* srcPoint, POINTL* maskPoint, BRUSHOBJ* bo, POINTL* brushOrg, ROP4 rop4) {
  std::string s;
  DumpSurface(s, "Target", dst);
  DumpSurface(s, "Source", src);
  DumpSurface(s, "Mask", mask);
  DumpClip(s, co);
  DumpXlate(s, xo);
  DumpRect(s, "Target", dstRect);
  DumpPoint(s, "Source", srcPoint);
  DumpPoint(s, "Mask", maskPoint);
  DumpBrush(s, "Brush", bo);
  DumpPoint(s, "Brush", brushOrg);
  // Two raster codes packed in one value; a plain source copy shows as "ROP4:cccc".
  DumpValue(s, "ROP4", rop4);
  return s;
}

std::string DumpCopyBits(SURFOBJ* dst, SURFOBJ* src, CLIPOBJ* co, XLATEOBJ* xo, RECTL* dstRect, POINTL* srcPoint) {
  std::string s;
  DumpSurface(s, "Dest", dst);
  DumpSurface(s, "Source", src);
  DumpClip(s, co);
  DumpXlate(s, xo);
  DumpRect(s, "Dest", dstRect);
  DumpPoint(s, "Source", srcPoint);
  return s;
}

namespace {

// The part shared by both stretch dumps, so that their blocks keep the same order and labels; each
// caller appends its own scalars after it.
std::string StretchCommon(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* co, XLATEOBJ* xo,
                          COLORADJUSTMENT* ca, POINTL* brushOrg, RECTL* dstRect, RECTL* srcRect, POINTL* maskPoint) {
  std::string s;
  DumpSurface(s, "Dest", dst);
  DumpSurface(s, "Source", src);
  DumpSurface(s, "Mask", mask);
  DumpClip(s, co);
  DumpXlate(s, xo);
  DumpColorAdjustment(s, ca);
  DumpRect(s, "Dest", dstRect);
  DumpRect(s, "Source", srcRect);
  DumpPoint(s, "Mask", maskPoint);
  DumpPoint(s, "Brush", brushOrg);
  return s;
}

}  // namespace

std::string DumpStretchBlt(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* co, XLATEOBJ* xo, COLORADJUSTMENT* ca,
                           POINTL* brushOrg, RECTL* dstRect, RECTL* srcRect, POINTL* maskPoint, ULONG mode) {
  std::string s = StretchCommon(dst, src, mask, co, xo, ca, brushOrg, dstRect, srcRect, maskPoint);
  DumpValue(s, "Mode", mode);
  return s;
}

std::string DumpStretchBltROP(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* co, XLATEOBJ* xo,
                              COLORADJUSTMENT* ca, POINTL* brushOrg, RECTL* dstRect, RECTL* srcRect,
                              POINTL* maskPoint, ULONG mode, BRUSHOBJ* bo, ROP4 rop4) {
  std::string s = StretchCommon(dst, src, mask, co, xo, ca, brushOrg, dstRect, srcRect, maskPoint);
  DumpBrush(s, "Brush", bo);
  DumpValue(s, "ROP4", rop4);
  DumpValue(s, "Mode", mode);
  return s;
}

std::string DumpDitherColor(DHPDEV dhpdev, ULONG mode, ULONG rgb) {
  std::string s;
  // The handle is printed as a number and not followed.
  DumpValue(s, "DHPDEV", Hex(dhpdev));
  DumpValue(s, "Mode", mode);
  DumpValue(s, "RGB", rgb);
  return s;
}

std::string DumpRealizeBrush(BRUSHOBJ* bo, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* xo,
                             ULONG hatch) {
  std::string s;
  DumpSurface(s, "Target", target);
  DumpSurface(s, "Pattern", pattern);  // the surface's fields, never its bits
  DumpSurface(s, "Mask", mask);
  DumpBrush(s, "Brush", bo);
  DumpXlate(s, xo);
  // The hatch argument appears under the name "Mode", which matters when searching a log.
  DumpValue(s, "Mode", hatch);
  return s;
}

std::string DumpGetGlyphMode(DHPDEV dhpdev, FONTOBJ* fo) {
  std::string s;
  DumpValue(s, "DHPDEV", Hex(dhpdev));
  DumpFont(s, fo);
  return s;
}

std::string DumpStrokePath(SURFOBJ* so, PATHOBJ* po, CLIPOBJ* co, XFORMOBJ* xfo, BRUSHOBJ* bo, POINTL* brushOrg,
                           LINEATTRS* la, MIX mix) {
  std::string s;
  DumpSurface(s, "Target", so);
  DumpPath(s, po);
  DumpClip(s, co);
  DumpBrush(s, "Brush", bo);
  // Only the address of the transform is written, not its matrix. The test is needed because
  // DumpValue would otherwise print a 0 line.
  if (xfo) DumpValue(s, "XFORMOBJ", Hex(xfo));
  DumpPoint(s, "Brush", brushOrg);
  DumpLineAttrs(s, la);
  DumpValue(s, "MIX", mix);
  return s;
}

std::string DumpFillPath(SURFOBJ* so, PATHOBJ* po, CLIPOBJ* co, BRUSHOBJ* bo, POINTL* brushOrg, MIX mix,
                         FLONG options) {
  std::string s;
  DumpSurface(s, "Target", so);
  DumpPath(s, po);
  DumpClip(s, co);
  DumpBrush(s, "Brush", bo);
  DumpPoint(s, "Brush", brushOrg);
  DumpValue(s, "MIX", mix);
  DumpValue(s, "Options", options);
  return s;
}

std::string DumpStrokeAndFillPath(SURFOBJ* so, PATHOBJ* po, CLIPOBJ* co, XFORMOBJ* xfo, BRUSHOBJ* stroke,
                                  LINEATTRS* la, BRUSHOBJ* fill, POINTL* brushOrg, MIX mix, FLONG options) {
  std::string s;
  DumpSurface(s, "Target", so);
  DumpPath(s, po);
  DumpClip(s, co);
  // The two brushes get different labels, as both blocks have the same layout and either may be
  // absent; the single origin below serves both.
  DumpBrush(s, "BrushStroke", stroke);
  DumpBrush(s, "BrushFill", fill);
  if (xfo) DumpValue(s, "XFORMOBJ", Hex(xfo));
  DumpPoint(s, "Brush", brushOrg);
  DumpLineAttrs(s, la);
  DumpValue(s, "MIX", mix);
  DumpValue(s, "Options", options);
  return s;
}

std::string DumpLineTo(SURFOBJ* so, CLIPOBJ* co, BRUSHOBJ* bo, LONG x1, LONG y1, LONG x2, LONG y2, RECTL* bounds,
                       MIX mix) {
  std::string s;
  DumpSurface(s, "Target", so);
  DumpClip(s, co);
  DumpBrush(s, "Brush", bo);
  DumpValue(s, "MIX", mix);
  // Both x values come before both y values, unlike the parameters: a line from (1,2) to (3,4)
  // reads x1:1 x2:3 y1:2 y2:4.
  Appendf(s, "POINT: x1:%x x2:%x y1:%x y2:%x\r\n", static_cast<unsigned>(x1), static_cast<unsigned>(x2),
          static_cast<unsigned>(y1), static_cast<unsigned>(y2));
  DumpRect(s, "Bounds", bounds);
  return s;
}

std::string DumpQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* fo, ULONG mode, HGLYPH* phg, PVOID widths,
                                   ULONG cGlyphs) {
  std::string s;
  DumpValue(s, "DHPDEV", Hex(dhpdev));
  DumpFont(s, fo);
  DumpValue(s, "Mode", mode);
  // The call carries glyph handles, not glyph data: the first handle stands
  // for them.
  if (phg && cGlyphs) DumpValue(s, "HGLYPH", phg[0]);
  // The buffer's address only: its bytes are not dumped.
  (void)cGlyphs;
  if (widths) DumpValue(s, "PVData", Hex(widths));
  return s;
}

std::string DumpTextOut(SURFOBJ* so, STROBJ* str, FONTOBJ* fo, CLIPOBJ* co, RECTL* extra, RECTL* opaque,
                        BRUSHOBJ* fore, BRUSHOBJ* opaqueBrush, POINTL* brushOrg, MIX mix) {
  (void)opaque;
  std::string s;
  DumpSurface(s, "Target", so);
  DumpFont(s, fo);
  DumpClip(s, co);
  // Writes the string's length in place of its characters, so the dump does not reveal what is
  // printed.
  DumpString(s, str);
  DumpBrush(s, "BrushFore", fore);
  DumpBrush(s, "BrushOpaque", opaqueBrush);
  DumpPoint(s, "Brush", brushOrg);
  DumpRect(s, "Extra", extra);
  DumpValue(s, "MIX", mix);
  return s;
}

}  // namespace zvrender
