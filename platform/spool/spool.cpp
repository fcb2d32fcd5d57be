/*
 * Carries out the Win32 printer, job, driver, port and form calls over records kept as files. The
 * W and A entry points turn their text into UTF-16 and hand over to shared code, which finds the
 * ZvPrinter behind the handle, reads or changes records under file locks, and packs answers
 * through PackAll. A document goes from StartDocPrinter through WritePrinter to EndDocPrinter,
 * which queues the job and has Despool send it to the port. Open handles live in one process-wide
 * set, while jobs carry an owner tag so that another process can settle what a dead one left. No
 * printer lock is held when Despool is called or while the port is being fed, since Despool takes
 * that lock itself.
 */
#include "platform/spool/spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <map>
#include <mutex>
#include <unordered_set>

#include "platform/base/strings.h"
#include "platform/registry/filelock.h"
#include "platform/registry/registry.h"
#include "platform/spool/internal.h"

using namespace zv::spool;

namespace {

// Present in each open handle; ClosePrinter zeroes it just before the delete.
constexpr uint32_t kPrinterMagic = 0x5052544Eu;  // "PRTN"
// The only dmSize accepted from a wide caller, and the offset at which the driver's own extra
// bytes begin in stored DEVMODE bytes.
constexpr size_t kDevModeW = sizeof(DEVMODEW);
constexpr size_t kDevModeA = sizeof(DEVMODEA);

// What a printer HANDLE points to. OpenImpl fills in server, name, access, devmode and datatype
// before the handle is published, and they do not change afterwards, so they are read without a
// lock. The mutex m guards docJob, spoolFd and written, which describe the open document.
struct ZvPrinter {
  uint32_t magic = kPrinterMagic;
  bool server = false;
  std::u16string name;
  DWORD access = 0;
  std::string devmode;  // the handle's default DEVMODE (wide), or empty
  std::u16string datatype;
  std::mutex m;
  DWORD docJob = 0;  // the job of the open document, 0 when none
  // Open for writing on the job's data file while docJob is set, and -1 otherwise; StartDocImpl
  // sets the two together and CloseDoc clears them together.
  int spoolFd = -1;
  // Copied into the job record's size by EndDocPrinter, then reset for the next document.
  uint64_t written = 0;
};

// Guards the set of handles, not what the handles hold; each ZvPrinter has its own mutex for that.
std::mutex g_handlesMutex;
// Built on first use. Callers must hold g_handlesMutex for as long as they use the returned
// reference.
std::unordered_set<ZvPrinter*>& Handles() {
  static std::unordered_set<ZvPrinter*> h;
  return h;
}

// Membership in the set is tested before magic is read, so a value that is not in the set is never
// dereferenced. Server handles are returned too, and callers that need a real printer test
// p->server themselves.
ZvPrinter* Lookup(HANDLE h) {
  std::lock_guard<std::mutex> g(g_handlesMutex);
  auto* p = static_cast<ZvPrinter*>(h);
  if (!h || !Handles().count(p) || p->magic != kPrinterMagic) return nullptr;
  return p;
}

// Returns FALSE so that a failing call can set the error and leave in one statement. StartDocImpl,
// which returns a job id, uses it with a comma and returns 0.
BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// A null pointer becomes an empty string, so code further in cannot tell the two apart. Where the
// difference matters, as for the comment in SetPrinterT, the caller tests the original pointer.
std::u16string W(LPCSTR s) { return s ? zv::MbToU16(s) : std::u16string(); }
std::u16string W(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

uint64_t NowFileTime() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  return zv::FileTimeToU64(ft);
}

// ---- DEVMODE text forms --------------------------------------------------------
// Wide DEVMODE bytes (220 + extra) from a caller's DEVMODE; empty when invalid.
std::string DevModeFromW(const DEVMODEW* dm) {
  // dmSize must match exactly, so a shorter or longer public part counts as invalid. The result's
  // length follows dmDriverExtra: with 100 extra bytes it is kDevModeW + 100.
  if (!dm || dm->dmSize != kDevModeW) return {};
  return std::string(reinterpret_cast<const char*>(dm), kDevModeW + dm->dmDriverExtra);
}

std::u16string FixedW(const WCHAR* p, size_t n) {
  // A name that fills its array has no terminator, so the scan stops at n as well as at a NUL.
  size_t len = 0;
  while (len < n && p[len]) ++len;
  return std::u16string(p, len);
}

// The two layouts differ only in the width of the device and form names. Those are converted one
// by one, while the numeric blocks between and after them are copied whole, each at its own offset
// in either structure.
std::string DevModeFromA(const DEVMODEA* dm) {
  if (!dm || dm->dmSize != kDevModeA) return {};
  DEVMODEW w{};
  // strnlen keeps the read inside the array when the name fills it and has no NUL.
  std::string name(dm->dmDeviceName, strnlen(dm->dmDeviceName, CCHDEVICENAME));
  std::string form(dm->dmFormName, strnlen(dm->dmFormName, CCHFORMNAME));
  zv::StrCopy(w.dmDeviceName, CCHDEVICENAME, zv::MbToU16(name));
  zv::StrCopy(w.dmFormName, CCHFORMNAME, zv::MbToU16(form));
  const char* a = reinterpret_cast<const char*>(dm);
  char* pw = reinterpret_cast<char*>(&w);
  // Covers everything from dmSpecVersion up to the form name, including dmSize and dmDriverExtra.
  // The extra count stays right for the wide form, but dmSize does not.
  std::memcpy(pw + offsetof(DEVMODEW, dmSpecVersion), a + offsetof(DEVMODEA, dmSpecVersion),
              offsetof(DEVMODEA, dmFormName) - offsetof(DEVMODEA, dmSpecVersion));
  std::memcpy(pw + offsetof(DEVMODEW, dmLogPixels), a + offsetof(DEVMODEA, dmLogPixels),
              kDevModeA - offsetof(DEVMODEA, dmLogPixels));
  // Has to come after the block copy, which brought over the ANSI size. DevModeFromW would reject
  // bytes that still carried it.
  w.dmSize = kDevModeW;
  std::string out(pw, kDevModeW);
  // The driver's private bytes are not known to be text, so they follow unchanged.
  out.append(a + kDevModeA, dm->dmDriverExtra);
  return out;
}

// The reverse of DevModeFromA, for answers to ANSI callers. Input shorter than the public part,
// empty input included, gives an empty result.
std::string DevModeToA(const std::string& wbytes) {
  if (wbytes.size() < kDevModeW) return {};
  DEVMODEW w;
  std::memcpy(&w, wbytes.data(), kDevModeW);
  DEVMODEA a{};
  zv::StrCopy(a.dmDeviceName, CCHDEVICENAME, zv::U16ToMb(FixedW(w.dmDeviceName, CCHDEVICENAME)));
  zv::StrCopy(a.dmFormName, CCHFORMNAME, zv::U16ToMb(FixedW(w.dmFormName, CCHFORMNAME)));
  char* pa = reinterpret_cast<char*>(&a);
  const char* pw = reinterpret_cast<const char*>(&w);
  std::memcpy(pa + offsetof(DEVMODEA, dmSpecVersion), pw + offsetof(DEVMODEW, dmSpecVersion),
              offsetof(DEVMODEA, dmFormName) - offsetof(DEVMODEA, dmSpecVersion));
  std::memcpy(pa + offsetof(DEVMODEA, dmLogPixels), pw + offsetof(DEVMODEW, dmLogPixels),
              kDevModeA - offsetof(DEVMODEA, dmLogPixels));
  // The copied block holds the wide size here, so it is put right before the bytes are taken.
  a.dmSize = kDevModeA;
  std::string out(pa, kDevModeA);
  // Takes whatever follows the public part. When there are no extra bytes the start equals the
  // string's size, which append allows and which adds nothing.
  out.append(wbytes, kDevModeW, std::string::npos);
  return out;
}

// ---- Packing records into a caller's buffer ----------------------------------------
// Runs twice: once to measure (no buffer), once to write. Fixed records sit at
// the start, strings and DEVMODEs after them.
class Packer {
 public:
  // A null dst means measuring: positions advance but nothing is written. The position starts past
  // the fixed records, so variable data cannot overlap them.
  Packer(LPBYTE dst, size_t fixed) : dst_(dst), pos_(fixed) {}
  // Bytes used so far, counting the fixed records and any alignment padding.
  size_t size() const { return pos_; }
  template <class C>
  C* Str(const std::u16string& s) {
    if constexpr (std::is_same_v<C, char>) {
      // Converted before packing because the ANSI byte length need not equal the character count.
      // The added byte is the terminator that c_str supplies.
      std::string a = zv::U16ToMb(s);
      return reinterpret_cast<C*>(Bytes(a.c_str(), a.size() + 1, 1));
    } else {
      // Two bytes per UTF-16 unit, terminator included: "RAW" takes 8 bytes.
      return reinterpret_cast<C*>(Bytes(s.c_str(), (s.size() + 1) * 2, 2));
    }
  }
  template <class C>
  C* MultiSz(const std::vector<std::u16string>& list) {
    std::u16string all;
    // Each string brings its own NUL and the branch below adds the one that ends the list, so "a"
    // and "b" become a, NUL, b, NUL, NUL.
    for (auto& s : list) all += s + u'\0';
    // An empty list still comes out as two NULs, this one and the closing one.
    if (list.empty()) all += u'\0';
    if constexpr (std::is_same_v<C, char>) {
      std::string a = zv::U16ToMb(all);
      a += '\0';
      return reinterpret_cast<C*>(Bytes(a.data(), a.size(), 1));
    } else {
      all += u'\0';
      return reinterpret_cast<C*>(Bytes(all.data(), all.size() * 2, 2));
    }
  }
  template <class C>
  ZvDevModeT<C>* DevMode(const std::string& wbytes) {
    // No stored DEVMODE gives a null pointer in the caller's record, on both passes, and takes no
    // space.
    if (wbytes.empty()) return nullptr;
    if constexpr (std::is_same_v<C, char>) {
      std::string a = DevModeToA(wbytes);
      return reinterpret_cast<ZvDevModeT<C>*>(Bytes(a.data(), a.size(), 8));
    } else {
      return reinterpret_cast<ZvDevModeT<C>*>(Bytes(wbytes.data(), wbytes.size(), 8));
    }
  }
  template <class T>
  void Put(size_t index, const T& rec) {
    // Records are built in a local and copied in once their pointers are known. On the measuring
    // pass this does nothing, as the constructor has already counted the fixed area.
    if (dst_) std::memcpy(dst_ + index * sizeof(T), &rec, sizeof(T));
  }

 private:
  void* Bytes(const void* src, size_t n, size_t align) {
    // Rounds the position up to a multiple of align: from 13, an alignment of 2 gives 14 and one
    // of 8 gives 16. It is the offset that is rounded, so the address is only as well aligned as
    // the caller's buffer.
    pos_ = (pos_ + align - 1) / align * align;
    // Null while measuring, so pointers in a record from that pass must not be followed.
    void* at = dst_ ? dst_ + pos_ : nullptr;
    if (dst_) std::memcpy(at, src, n);
    pos_ += n;
    return at;
  }
  LPBYTE dst_;
  size_t pos_;
};

// Fills count records with fill(packer, i) into the caller's buffer, with the
// Win32 rules for the size query.
template <class T, class Fill>
BOOL PackAll(size_t count, LPBYTE buf, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned, Fill fill) {
  // The required size is how a caller learns what to allocate, so there is no useful answer
  // without somewhere to put it. pcReturned may be null, as it is for the calls that give a single
  // record.
  if (!pcbNeeded) return Fail(ERROR_INVALID_PARAMETER);
  if (pcReturned) *pcReturned = 0;
  // The fill function must pack the same items in the same order on both passes, because only the
  // size measured here is checked against the buffer. Callers therefore gather their data
  // beforehand and pass fill something that does not change.
  Packer measure(nullptr, count * sizeof(T));
  for (size_t i = 0; i < count; ++i) fill(measure, i);
  // The size is reported in a DWORD, so a larger total could not be told to the caller.
  if (measure.size() > 0xFFFFFFFFull) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  *pcbNeeded = static_cast<DWORD>(measure.size());
  // Nothing to give (an empty enumeration) succeeds whatever the buffer, with
  // 0 bytes needed.
  if (measure.size() > 0 && (!buf || cbBuf < measure.size())) return Fail(ERROR_INSUFFICIENT_BUFFER);
  // Reached only when the whole answer fits: if 120 bytes are needed, a buffer of 119 has already
  // failed with 120 in pcbNeeded and nothing written.
  Packer write(buf, count * sizeof(T));
  for (size_t i = 0; i < count; ++i) fill(write, i);
  // Set last, so the count stays 0 on a failure after the reset above.
  if (pcReturned) *pcReturned = static_cast<DWORD>(count);
  return TRUE;
}

std::u16string ServerOf(const std::u16string& name) {
  // Only names of the form \\server\printer have a server part; for other names the answer is
  // empty.
  if (name.substr(0, 2) != u"\\\\") return {};
  // The search starts after the two leading backslashes, so \\srv\laser gives \\srv. With no
  // further backslash the whole name is returned.
  return name.substr(0, name.find(u'\\', 2));
}

// ---- Printers --------------------------------------------------------------------
bool Known(const std::u16string& name) {
  // With an error_code, exists answers false instead of throwing when the path cannot be examined.
  std::error_code ec;
  // The name is checked first, so an invalid one is not used to build a path. A printer exists
  // exactly when its printer.rec does.
  return ValidPrinterName(name) && std::filesystem::exists(PrinterDir(name) / "printer.rec", ec);
}

// The printer's lock: its lock file as it is when that is there (the record
// read under it then says whether the printer is there), otherwise made for a
// printer that is known (no lock file for a name that is no printer).
DWORD LockPrinter(const std::u16string& name, bool exclusive, zv::FileLock* lock) {
  // Refused before a lock file path is made from the name.
  if (!ValidPrinterName(name)) return ERROR_INVALID_PRINTER_NAME;
  const std::filesystem::path file = PrinterLockFile(name);
  *lock = zv::FileLock::IfThere(file, exclusive);
  if (lock->ok()) return ERROR_SUCCESS;
  // Reached when the existing lock file could not be opened and locked. A printer with a record
  // gets a second try that may create the file, and it is that attempt's error that is reported.
  if (!Known(name)) return ERROR_INVALID_PRINTER_NAME;
  *lock = zv::FileLock(file, exclusive);
  return lock->ok() ? ERROR_SUCCESS : lock->error();
}

// For callers that only read. ChangePrinter reads the file itself, under the exclusive lock that
// also covers its write.
DWORD Load(const std::u16string& name, PrinterRecord& rec) {
  // A record kept from a file that is still the same file is the record as
  // it stands before any write now under way (a write renames a new file
  // over it when done), as a read just before that write's lock finds it.
  if (ReadKeptPrinter(name, rec)) return ERROR_SUCCESS;
  // Held only until this function returns. The caller keeps a copy that may be older than the file
  // by the time it is used.
  zv::FileLock lock;
  if (DWORD rc = LockPrinter(name, false, &lock)) return rc;
  return ReadPrinter(name, rec);
}

// Builds one record in the layout for level and C, char or wide, packing each string before the
// record that points at it. Any level other than 1, 2 or 4 is taken as 8, so callers reject
// unsupported levels first.
template <class C>
void FillPrinter(Packer& p, size_t i, DWORD level, const PrinterRecord& r, DWORD cJobs) {
  if (level == 1) {
    ZvPrinterInfo1<C> x{};
    x.Flags = 0x00800000;  // PRINTER_ENUM_ICON8
    // Name, driver and location joined by commas; an empty location leaves the trailing comma.
    x.pDescription = p.Str<C>(r.name + u"," + r.driver + u"," + r.location);
    x.pName = p.Str<C>(r.name);
    x.pComment = p.Str<C>(r.comment);
    p.Put(i, x);
  } else if (level == 2) {
    ZvPrinterInfo2<C> x{};
    std::u16string server = ServerOf(r.name);
    // Null, not an empty string, for a printer whose name has no server part.
    x.pServerName = server.empty() ? nullptr : p.Str<C>(server);
    x.pPrinterName = p.Str<C>(r.name);
    // Fields with nothing to report at this level point at an empty string, so the caller can read
    // them without a null test.
    x.pShareName = p.Str<C>(u"");
    x.pPortName = p.Str<C>(r.port);
    x.pDriverName = p.Str<C>(r.driver);
    x.pComment = p.Str<C>(r.comment);
    x.pLocation = p.Str<C>(r.location);
    x.pDevMode = p.DevMode<C>(r.devmode);
    x.pSepFile = p.Str<C>(u"");
    x.pPrintProcessor = p.Str<C>(u"winprint");
    // Matches StartDocImpl, which takes no other data type.
    x.pDatatype = p.Str<C>(u"RAW");
    x.pParameters = p.Str<C>(u"");
    x.Attributes = r.attributes;
    x.Priority = 1;
    x.cJobs = cJobs;
    p.Put(i, x);
  } else if (level == 4) {
    ZvPrinterInfo4<C> x{};
    x.pPrinterName = p.Str<C>(r.name);
    std::u16string server = ServerOf(r.name);
    x.pServerName = server.empty() ? nullptr : p.Str<C>(server);
    x.Attributes = r.attributes;
    p.Put(i, x);
  } else {
    ZvPrinterInfo8<C> x{};
    // Level 8 carries only the DEVMODE, and the pointer is null when the record has none.
    x.pDevMode = p.DevMode<C>(r.devmode);
    p.Put(i, x);
  }
}

// Both callers use the result only as a yes or no on whether the level is supported. Level 8 is
// good for a single printer but not for an enumeration.
size_t RecordSize(DWORD level, bool enumerating) {
  switch (level) {
    case 1: return sizeof(PRINTER_INFO_1W);
    case 2: return sizeof(PRINTER_INFO_2W);
    case 4: return sizeof(PRINTER_INFO_4W);
    case 8: return enumerating ? 0 : sizeof(PRINTER_INFO_8W);
    default: return 0;
  }
}

template <class C>
BOOL GetPrinterT(HANDLE h, DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed) {
  ZvPrinter* p = Lookup(h);
  if (!p || p->server) return Fail(ERROR_INVALID_HANDLE);
  if (!RecordSize(level, false)) return Fail(ERROR_INVALID_LEVEL);
  PrinterRecord r;
  if (DWORD rc = Load(p->name, r)) return Fail(rc);
  // Counted once, ahead of the packing, so both passes of PackAll report the same number.
  DWORD jobs = static_cast<DWORD>(ListJobIds(r.name).size());
  auto fill = [&](Packer& pk, size_t i) { FillPrinter<C>(pk, i, level, r, jobs); };
  switch (level) {
    case 1: return PackAll<ZvPrinterInfo1<C>>(1, buf, cb, needed, nullptr, fill);
    case 2: return PackAll<ZvPrinterInfo2<C>>(1, buf, cb, needed, nullptr, fill);
    case 4: return PackAll<ZvPrinterInfo4<C>>(1, buf, cb, needed, nullptr, fill);
    // Only level 8 can get here, since RecordSize has turned away the rest.
    default: return PackAll<ZvPrinterInfo8<C>>(1, buf, cb, needed, nullptr, fill);
  }
}

template <class C>
BOOL EnumPrintersT(DWORD flags, DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed, LPDWORD returned) {
  if (!RecordSize(level, true)) return Fail(ERROR_INVALID_LEVEL);
  if (!returned) return Fail(ERROR_INVALID_PARAMETER);
  // list and jobs run in parallel: jobs[i] is the number of jobs on list[i].
  std::vector<PrinterRecord> list;
  std::vector<DWORD> jobs;
  for (auto& n : ListPrinterNames()) {
    PrinterRecord r;
    if (Load(n, r)) continue;  // a damaged record is left out, and left as it is
    bool network = (r.attributes & PRINTER_ATTRIBUTE_NETWORK) != 0;
    // A network printer needs PRINTER_ENUM_CONNECTIONS; any other needs PRINTER_ENUM_LOCAL or
    // PRINTER_ENUM_NAME. With none of these flags the enumeration is empty and succeeds.
    if ((network && !(flags & PRINTER_ENUM_CONNECTIONS)) || (!network && !(flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_NAME))))
      continue;
    // Must come before the move on the next line, which leaves r.name without a dependable value.
    jobs.push_back(static_cast<DWORD>(ListJobIds(r.name).size()));
    list.push_back(std::move(r));
  }
  auto fill = [&](Packer& pk, size_t i) { FillPrinter<C>(pk, i, level, list[i], jobs[i]); };
  switch (level) {
    case 1: return PackAll<ZvPrinterInfo1<C>>(list.size(), buf, cb, needed, returned, fill);
    case 2: return PackAll<ZvPrinterInfo2<C>>(list.size(), buf, cb, needed, returned, fill);
    default: return PackAll<ZvPrinterInfo4<C>>(list.size(), buf, cb, needed, returned, fill);
  }
}

// Makes and publishes a handle. An empty name, which is also what a null one has become, opens the
// print server itself; such a handle has no printer name, and the DEVMODE and data type passed in
// are dropped.
BOOL OpenImpl(const std::u16string& name, HANDLE* out, DWORD access, std::string devmode, std::u16string datatype) {
  if (!out) return Fail(ERROR_INVALID_PARAMETER);
  *out = nullptr;
  auto h = std::make_unique<ZvPrinter>();
  if (name.empty()) {
    h->server = true;
    h->access = access ? access : SERVER_ACCESS_ENUMERATE;
  } else {
    PrinterRecord r;
    if (DWORD rc = Load(name, r)) return Fail(rc);
    // An access of 0 means plain use. The calls that change the printer or its data look for
    // PRINTER_ACCESS_ADMINISTER in the stored mask, so such a handle cannot make them.
    if (access == 0) access = PRINTER_ACCESS_USE;
    // Decided once, at opening: later calls test the handle's mask and do not look at
    // refuseAdminister again.
    if ((access & PRINTER_ACCESS_ADMINISTER) && r.refuseAdminister) return Fail(ERROR_ACCESS_DENIED);
    // The name as the record spells it, not as the caller typed it.
    h->name = r.name;
    h->access = access;
    h->devmode = std::move(devmode);
    h->datatype = std::move(datatype);
  }
  ZvPrinter* raw = h.release();
  std::lock_guard<std::mutex> g(g_handlesMutex);
  // The handle is in the set before the caller sees its value, so Lookup finds it from the first
  // call on.
  Handles().insert(raw);
  *out = raw;
  return TRUE;
}

// Reads, changes and writes a printer record under its lock.
template <class F>
DWORD ChangePrinter(const std::u16string& name, F change) {
  zv::FileLock lock;
  if (DWORD rc = LockPrinter(name, true, &lock)) return rc;
  PrinterRecord r;
  // Read straight from the file instead of through Load, which could hand back a kept copy or go
  // for the printer's lock again while it is held here.
  if (DWORD rc = ReadPrinter(name, r)) return rc;
  // A non-zero code from change abandons the update and leaves the file as it was.
  if (DWORD rc = change(r)) return rc;
  return WritePrinterRecord(r);
}

// Changes only what was given: a null comment or location leaves the stored one alone.
// devmodeGiven tells a DEVMODE that was not supplied from one that was supplied but invalid, since
// both arrive as empty bytes.
BOOL SetPrinterImpl(HANDLE h, DWORD level, std::string devmode, const std::u16string* comment,
                    const std::u16string* location, bool devmodeGiven, DWORD command) {
  ZvPrinter* p = Lookup(h);
  if (!p || p->server) return Fail(ERROR_INVALID_HANDLE);
  // No printer command is carried out here, so any non-zero value is refused, and that before the
  // level is looked at.
  if (command != 0) return Fail(ERROR_NOT_SUPPORTED);
  if (level != 2 && level != 8) return Fail(ERROR_INVALID_LEVEL);
  // The access asked for at opening decides this; the record is not consulted.
  if (!(p->access & PRINTER_ACCESS_ADMINISTER)) return Fail(ERROR_ACCESS_DENIED);
  // Tested before the record is touched, so a bad DEVMODE does not cost the caller a half-made
  // change to comment or location.
  if (devmodeGiven && devmode.empty()) return Fail(ERROR_INVALID_PARAMETER);
  DWORD rc = ChangePrinter(p->name, [&](PrinterRecord& r) -> DWORD {
    if (devmodeGiven) r.devmode = devmode;
    if (comment) r.comment = *comment;
    if (location) r.location = *location;
    return ERROR_SUCCESS;
  });
  return rc ? Fail(rc) : TRUE;
}

// ---- The directory service (level 7) ------------------------------------------------
std::mutex g_directoryMutex;
// The map is allocated and never deleted, so it remains usable while other static objects are
// being destroyed at exit.
std::map<std::u16string, std::vector<DWORD>>& DirectoryActions() {
  static auto* m = new std::map<std::u16string, std::vector<DWORD>>;
  return *m;
}

// Notes the request in memory under the printer's name, where DirectoryServiceActions can read it
// back. Repeated updates are each added, in order.
BOOL DirectoryServiceUpdate(HANDLE h, DWORD action, DWORD command) {
  ZvPrinter* p = Lookup(h);
  if (!p || p->server) return Fail(ERROR_INVALID_HANDLE);
  if (command != 0) return Fail(ERROR_NOT_SUPPORTED);
  if (!(p->access & PRINTER_ACCESS_ADMINISTER)) return Fail(ERROR_ACCESS_DENIED);
  if (action != DSPRINT_UPDATE) return Fail(ERROR_NOT_SUPPORTED);
  std::lock_guard<std::mutex> g(g_directoryMutex);
  DirectoryActions()[p->name].push_back(action);
  return TRUE;
}

// ---- Printer data -----------------------------------------------------------------
bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

std::string TextToAnsi(const std::string& data) {
  // Whole UTF-16 units only: 5 bytes give 2 characters and the odd byte is dropped.
  std::u16string w(data.size() / 2, u'\0');
  // Copied rather than cast, because a std::string's bytes need not be aligned for char16_t.
  if (!w.empty()) std::memcpy(w.data(), data.data(), w.size() * 2);
  return zv::U16ToMb(w);
}

DWORD ServerData(const std::u16string& name, DWORD& type, std::string& bytes) {
  // The one value a server handle can answer for; other names are reported as not found.
  if (zv::EqualsNoCase(name, u"DefaultSpoolDirectory")) {
    std::u16string dir = u"C:\\Windows\\System32\\spool\\PRINTERS";
    zv::CreateDirectories(zv::MapPath(dir), 0770);
    type = REG_SZ;
    // The length counts the terminating NUL, as c_str guarantees one after the text.
    bytes.assign(reinterpret_cast<const char*>(dir.c_str()), (dir.size() + 1) * 2);
    return ERROR_SUCCESS;
  }
  return ERROR_FILE_NOT_FOUND;
}

// Returns its error code directly and does not set the last error, unlike the BOOL calls. Server
// handles are allowed and answered by ServerData.
DWORD GetDataImpl(HANDLE h, const std::u16string& name, LPDWORD pType, LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded,
                  bool ansi) {
  ZvPrinter* p = Lookup(h);
  if (!p) return ERROR_INVALID_HANDLE;
  if (!pcbNeeded) return ERROR_INVALID_PARAMETER;
  DWORD type = 0;
  std::string bytes;
  if (p->server) {
    if (DWORD rc = ServerData(name, type, bytes)) return rc;
  } else {
    PrinterRecord r;
    if (DWORD rc = Load(p->name, r)) return rc;
    DataValue* v = r.FindData(name);
    if (!v) return ERROR_FILE_NOT_FOUND;
    type = v->type;
    // Copied out because v points into r, which ends with this block.
    bytes = v->bytes;
  }
  // Converted before the size is taken, so an ANSI caller is told the number of ANSI bytes.
  if (ansi && IsText(type)) bytes = TextToAnsi(bytes);
  if (pType) *pType = type;
  *pcbNeeded = static_cast<DWORD>(bytes.size());
  // Type and needed size are already set at this point, which makes a size query work: for a
  // 12-byte value, a null pData with nSize 0 gets ERROR_MORE_DATA and 12. The null pointer test
  // comes afterwards for that reason.
  if (bytes.size() > nSize) return ERROR_MORE_DATA;
  if (!pData && !bytes.empty()) return ERROR_INVALID_PARAMETER;
  if (!bytes.empty()) std::memcpy(pData, bytes.data(), bytes.size());
  return ERROR_SUCCESS;
}

// Expects text types already in UTF-16 bytes; SetPrinterDataA converts before calling.
DWORD SetDataImpl(HANDLE h, const std::u16string& name, DWORD type, std::string bytes) {
  ZvPrinter* p = Lookup(h);
  if (!p) return ERROR_INVALID_HANDLE;
  if (p->server) return ERROR_ACCESS_DENIED;
  if (!(p->access & PRINTER_ACCESS_ADMINISTER)) return ERROR_ACCESS_DENIED;
  if (name.size() > kLongestDataName) return ERROR_INVALID_PARAMETER;
  return ChangePrinter(p->name, [&](PrinterRecord& r) -> DWORD {
    // A value that is found is overwritten in place and only a missing one is appended, so setting
    // a value again does not add a second entry. The bytes are moved, which is fine because
    // ChangePrinter runs the function once at most.
    if (DataValue* v = r.FindData(name)) {
      v->type = type;
      v->bytes = std::move(bytes);
    } else {
      r.data.push_back(DataValue{name, type, std::move(bytes)});
    }
    return ERROR_SUCCESS;
  });
}

// ---- Drivers ----------------------------------------------------------------------
template <class C>
BOOL GetDriverT(HANDLE h, const std::u16string& env, DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed) {
  ZvPrinter* p = Lookup(h);
  if (!p || p->server) return Fail(ERROR_INVALID_HANDLE);
  // An empty environment stands for the caller's default. The only other one accepted is Windows
  // x64, in any case.
  if (!env.empty() && !zv::EqualsNoCase(env, u"Windows x64")) return Fail(ERROR_INVALID_ENVIRONMENT);
  if (level != 1 && level != 2 && level != 3 && level != 4 && level != 6) return Fail(ERROR_INVALID_LEVEL);
  PrinterRecord r;
  if (DWORD rc = Load(p->name, r)) return Fail(rc);
  DriverRecord d;
  // A damaged driver record keeps its own error; every other failure to read it is reported as an
  // unknown driver.
  if (DWORD rc = ReadDriver(r.driver, d)) return Fail(rc == ERROR_INVALID_DATA ? rc : ERROR_UNKNOWN_PRINTER_DRIVER);
  const DriverSpec& s = d.spec;
  std::u16string folder = DriverFolderWindows(s.name) + u"\\";
  // An empty file name stays empty instead of turning into the bare folder path.
  auto full = [&](const std::u16string& f) { return f.empty() ? f : folder + f; };
  auto fill = [&](Packer& pk, size_t) {
    // The level 6 layout has every field the lower levels need, so it serves as the working
    // record. Strings are packed only up to the level asked for, which keeps the measured size to
    // what that level really uses.
    ZvDriverInfo6<C> x{};
    x.cVersion = s.version;
    x.pName = pk.Str<C>(s.name);
    if (level >= 2) {
      x.pEnvironment = pk.Str<C>(u"Windows x64");
      x.pDriverPath = pk.Str<C>(full(s.driverFile));
      x.pDataFile = pk.Str<C>(full(s.dataFile));
      x.pConfigFile = pk.Str<C>(full(s.configFile));
    }
    if (level >= 3) {
      // An unset help file or monitor name gives null, while the driver, data and config paths are
      // always pointers, to an empty string if need be.
      x.pHelpFile = s.helpFile.empty() ? nullptr : pk.Str<C>(full(s.helpFile));
      std::vector<std::u16string> deps;
      for (auto& f : s.dependentFiles) deps.push_back(full(f));
      x.pDependentFiles = pk.MultiSz<C>(deps);
      x.pMonitorName = s.monitorName.empty() ? nullptr : pk.Str<C>(s.monitorName);
      x.pDefaultDataType = pk.Str<C>(s.defaultDataType);
    }
    // An empty list, two NULs, rather than a null pointer.
    if (level >= 4) x.pszzPreviousNames = pk.MultiSz<C>({});
    if (level >= 6) {
      x.ftDriverDate = zv::U64ToFileTime(d.installed);
      x.dwlDriverVersion = 0;
      x.pszMfgName = pk.Str<C>(s.manufacturer);
      x.pszOEMUrl = pk.Str<C>(u"");
      x.pszHardwareID = pk.Str<C>(s.hardwareId);
      x.pszProvider = pk.Str<C>(s.provider);
    }
    if (level == 1) {
      ZvDriverInfo1<C> y{x.pName};
      pk.Put(0, y);
    } else if (level == 2) {
      ZvDriverInfo2<C> y{x.cVersion, x.pName, x.pEnvironment, x.pDriverPath, x.pDataFile, x.pConfigFile};
      pk.Put(0, y);
    } else if (level == 3) {
      // Filled by position, so the values must stay in the order in which the structure declares
      // its fields.
      ZvDriverInfo3<C> y{x.cVersion,  x.pName,           x.pEnvironment,  x.pDriverPath,     x.pDataFile,
                         x.pConfigFile, x.pHelpFile, x.pDependentFiles, x.pMonitorName, x.pDefaultDataType};
      pk.Put(0, y);
    } else if (level == 4) {
      ZvDriverInfo4<C> y{x.cVersion,    x.pName,     x.pEnvironment,    x.pDriverPath,  x.pDataFile,     x.pConfigFile,
                         x.pHelpFile, x.pDependentFiles, x.pMonitorName, x.pDefaultDataType, x.pszzPreviousNames};
      pk.Put(0, y);
    } else {
      pk.Put(0, x);
    }
  };
  switch (level) {
    case 1: return PackAll<ZvDriverInfo1<C>>(1, buf, cb, needed, nullptr, fill);
    case 2: return PackAll<ZvDriverInfo2<C>>(1, buf, cb, needed, nullptr, fill);
    case 3: return PackAll<ZvDriverInfo3<C>>(1, buf, cb, needed, nullptr, fill);
    case 4: return PackAll<ZvDriverInfo4<C>>(1, buf, cb, needed, nullptr, fill);
    default: return PackAll<ZvDriverInfo6<C>>(1, buf, cb, needed, nullptr, fill);
  }
}

// ---- Ports and forms ------------------------------------------------------------------
template <class C>
BOOL EnumPortsT(DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed, LPDWORD returned) {
  if (level != 1 && level != 2) return Fail(ERROR_INVALID_LEVEL);
  if (!returned) return Fail(ERROR_INVALID_PARAMETER);
  std::vector<PortRecord> ports;
  {
    // The spool-wide lock covers the port list. It is let go before packing, which works on the
    // copy in ports.
    zv::FileLock lock(LockDir() / "spool.lock", false);
    if (!lock.ok()) return Fail(lock.error());
    if (DWORD rc = ReadPorts(ports)) return Fail(rc);
  }
  auto fill = [&](Packer& pk, size_t i) {
    const PortRecord& p = ports[i];
    if (level == 1) {
      pk.Put(i, ZvPortInfo1<C>{pk.Str<C>(p.name)});
      return;
    }
    // Kinds other than TcpIp and Monitor are all reported as a Local Port. For a Monitor port the
    // recorded monitor name serves as both monitor and description.
    bool tcp = p.kind == PortKind::TcpIp, named = p.kind == PortKind::Monitor;
    ZvPortInfo2<C> x{};
    x.pPortName = pk.Str<C>(p.name);
    x.pMonitorName = pk.Str<C>(named ? p.monitor : std::u16string(tcp ? u"TCPMON.DLL" : u"Local Port"));
    x.pDescription = pk.Str<C>(named ? p.monitor : std::u16string(tcp ? u"Standard TCP/IP Port" : u"Local Port"));
    x.fPortType = tcp ? (PORT_TYPE_WRITE | PORT_TYPE_READ) : PORT_TYPE_WRITE;
    pk.Put(i, x);
  };
  if (level == 1) return PackAll<ZvPortInfo1<C>>(ports.size(), buf, cb, needed, returned, fill);
  return PackAll<ZvPortInfo2<C>>(ports.size(), buf, cb, needed, returned, fill);
}

template <class C>
BOOL EnumFormsT(HANDLE h, DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed, LPDWORD returned) {
  ZvPrinter* p = Lookup(h);
  if (!p) return Fail(ERROR_INVALID_HANDLE);
  if (level != 1) return Fail(ERROR_INVALID_LEVEL);
  if (!returned) return Fail(ERROR_INVALID_PARAMETER);
  // The standard forms come first and a printer's own follow, so a form's index depends on the
  // handle. A server handle, accepted here, gets the standard ones alone.
  std::vector<Form> forms = StandardForms();
  if (!p->server) {
    PrinterRecord r;
    if (DWORD rc = Load(p->name, r)) return Fail(rc);
    forms.insert(forms.end(), r.forms.begin(), r.forms.end());
  }
  return PackAll<ZvFormInfo1<C>>(forms.size(), buf, cb, needed, returned, [&](Packer& pk, size_t i) {
    ZvFormInfo1<C> x{forms[i].flags, pk.Str<C>(forms[i].name), forms[i].size, forms[i].area};
    pk.Put(i, x);
  });
}

// ---- Jobs ------------------------------------------------------------------------------
// Job ids increase per printer; the last one given is kept beside the jobs.
DWORD NextJobId(const std::u16string& printer, DWORD& id) {
  // The caller must hold the printer's exclusive lock, as StartDocImpl does, because this reads
  // the last id and then writes the next one.
  auto file = PrinterDir(printer) / "jobs" / "last-id";
  DWORD last = 0;
  if (auto text = zv::ReadWholeFile(file, 64)) {
    try {
      last = static_cast<DWORD>(std::stoul(*text));
    } catch (...) {
      // Text that is not a number counts as no last id; the scan below still keeps the new id
      // above the jobs that exist.
      last = 0;
    }
  }
  // The larger of the stored id and the existing jobs wins: a stored 7 with a job 9 present gives
  // 10. The stored id in turn keeps the id of a job already removed from being given out again.
  for (DWORD j : ListJobIds(printer)) last = std::max(last, j);
  id = last + 1;
  // After 0xFFFFFFFF the sum wraps to 0, which would mean no open document in docJob and failure
  // in StartDocPrinter, so counting starts again at 1.
  if (id == 0) id = 1;
  // The jobs folder may not exist before a printer's first job, and StartDocImpl opens the data
  // file without creating folders.
  if (!zv::CreateDirectories(file.parent_path(), 0770)) return ERROR_PATH_NOT_FOUND;
  // Stored before the job is made, so if a later step fails the id is skipped, not reused.
  if (!zv::ReplaceFileAtomic(file, std::to_string(id), 0660)) return GetLastError() ? GetLastError() : ERROR_CANTWRITE;
  return ERROR_SUCCESS;
}

// Errors are ignored, so a file that is already gone does no harm. The record goes last, so a stop
// between the two leaves a job that can still be found by its record.
void RemoveJobFiles(const std::u16string& printer, DWORD id) {
  std::error_code ec;
  std::filesystem::remove(JobDataFile(printer, id), ec);
  std::filesystem::remove(JobRecordFile(printer, id), ec);
}

// Jobs whose writer is gone, found under the printer's lock: a job still
// spooling is dropped (its document was never ended, as when the writer closes
// the printer), a job that was being sent is kept in error for a restart (as
// when its port fails), a job its writer had ended but not yet sent (queued,
// the writer still its owner) is claimed and its id returned, for the caller
// to send once it has let go of the lock. A job marked for deletion goes. The
// port's own note puts its file back as it was. Record temporaries in the jobs
// folder, and spooled data without its record, are a dead writer's too: every
// record is written, and every job's data made, under the lock that the
// caller holds.
std::vector<DWORD> RecoverDeadJobs(const std::u16string& printer) {
  std::vector<DWORD> queued;
  for (DWORD id : ListJobIds(printer)) {
    JobRecord j;
    // An unreadable record is passed over and its files stay.
    if (ReadJob(printer, id, j) != ERROR_SUCCESS) continue;
    // An empty owner means that nobody is in the middle of handling the job, as after a failure or
    // a pause. A live owner will settle it itself.
    if (j.owner.empty() || ProcessAlive(j.owner)) continue;
    if (j.status & (JOB_STATUS_SPOOLING | JOB_STATUS_DELETING)) {
      RemoveJobFiles(printer, id);
      continue;
    }
    if (j.status & JOB_STATUS_PRINTING) {
      // How much reached the port is unknown, so the job is not sent again by itself. Clearing the
      // owner takes it out of later recovery passes.
      j.status = (j.status & ~JOB_STATUS_PRINTING) | JOB_STATUS_ERROR;
      j.owner.clear();
    } else if (j.status & (JOB_STATUS_ERROR | JOB_STATUS_PAUSED | JOB_STATUS_PRINTED)) {
      j.owner.clear();
    } else {
      // With this live process as owner, a recovery run by another process leaves the job alone,
      // so it is not sent twice.
      j.owner = ProcessTag();
      queued.push_back(id);
    }
    WriteJob(printer, j);
  }
  std::error_code ec;
  for (auto& e : std::filesystem::directory_iterator(PrinterDir(printer) / "jobs", ec)) {
    const std::string name = e.path().filename().string();
    // A leading dot, at least one character and then .tmp: .a.tmp is 6 long and matches.
    const bool temporary = name.size() > 5 && name[0] == '.' && name.ends_with(".tmp");
    // The record's name is the data file's with the last four characters replaced, so 12.spl is
    // kept while 12.job is beside it.
    const bool orphanData = name.ends_with(".spl") &&
                            !std::filesystem::exists(e.path().parent_path() / (name.substr(0, name.size() - 4) + ".job"), ec);
    if ((temporary || orphanData) && e.is_regular_file(ec)) std::filesystem::remove(e.path(), ec);
  }
  return queued;
}

// Sends a spooled job to the port, then drops it (or keeps it as printed when
// the printer keeps printed jobs); a failure leaves it in error for a restart.
// Called without the printer's lock: the job is marked as printing under the
// lock, sent under the port's lock only, then settled under the lock again
// (a cancel that came meanwhile removes it).
DWORD Despool(const std::u16string& printer, DWORD id) {
  // Read under the first lock and used to the end: the port and the keep-printed setting are those
  // in force when sending began.
  PrinterRecord r;
  {
    zv::FileLock lock(PrinterLockFile(printer), true);
    if (!lock.ok()) return lock.error();
    if (DWORD rc = ReadPrinter(printer, r)) return rc;
    JobRecord j;
    if (DWORD rc = ReadJob(printer, id, j)) return rc;
    // The outcome of an earlier attempt is cleared, so a restarted job does not show as both
    // printing and failed.
    j.status = (j.status & ~(JOB_STATUS_ERROR | JOB_STATUS_RESTART | JOB_STATUS_PRINTED | JOB_STATUS_COMPLETE)) |
               JOB_STATUS_PRINTING;
    // Should this process die while sending, the printing flag together with a dead owner is what
    // RecoverDeadJobs looks for.
    j.owner = ProcessTag();
    if (DWORD rc = WriteJob(printer, j)) return rc;
  }
  JobRecord sent;
  {
    zv::FileLock lock(PrinterLockFile(printer), false);
    if (!lock.ok()) return lock.error();
    if (DWORD rc = ReadJob(printer, id, sent)) return rc;
  }
  // The printer's lock is free here, so other calls can list, pause or cancel the job however long
  // the port takes.
  DWORD rc = SendToPort(r, sent, JobDataFile(printer, id));
  zv::FileLock lock(PrinterLockFile(printer), true);
  if (!lock.ok()) return rc ? rc : lock.error();
  JobRecord j;
  // If the record can no longer be read there is nothing to settle, and the outcome of the sending
  // is all that is left to report.
  if (ReadJob(printer, id, j) != ERROR_SUCCESS) return rc;
  // Applied to a fresh read, not to the copy in sent, so changes made during the sending, such as
  // a new status text, are kept.
  j.status &= ~JOB_STATUS_PRINTING;
  j.owner.clear();
  // Tested ahead of the port's result, so a cancelled job is removed even when the sending failed.
  if (j.status & JOB_STATUS_DELETING) {
    RemoveJobFiles(printer, id);
    return rc;
  }
  if (rc) {
    j.status |= JOB_STATUS_ERROR;
    WriteJob(printer, j);
    return rc;
  }
  if (r.attributes & PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS) {
    j.status |= JOB_STATUS_PRINTED | JOB_STATUS_COMPLETE;
    return WriteJob(printer, j);
  }
  RemoveJobFiles(printer, id);
  return ERROR_SUCCESS;
}

// Returns the new job's id, or 0 with the last error set. The job record and its data file are
// both made before the handle counts as having an open document.
DWORD StartDocImpl(HANDLE h, DWORD level, std::u16string doc, std::u16string output, std::u16string datatype) {
  ZvPrinter* p = Lookup(h);
  if (!p || p->server) return Fail(ERROR_INVALID_HANDLE), 0;
  if (level != 1) return Fail(ERROR_INVALID_LEVEL), 0;
  // Held to the end, so two threads sharing a handle cannot both start a document.
  std::lock_guard<std::mutex> g(p->m);
  if (p->docJob) return Fail(ERROR_INVALID_PRINTER_STATE), 0;
  // The document's own data type comes first, then the one given at opening, then RAW.
  if (datatype.empty()) datatype = p->datatype.empty() ? u"RAW" : p->datatype;
  if (!zv::EqualsNoCase(datatype, u"RAW")) return Fail(ERROR_INVALID_DATATYPE), 0;
  // An output file must map to a path inside the root; an empty result from the mapping means that
  // it does not.
  if (!output.empty() && zv::MapPathInRoot(output).empty()) return Fail(ERROR_BAD_PATHNAME), 0;
  {
    // Jobs a dead writer ended but never sent go first, each as its own job
    // would (a port failure leaves it in error, not this document).
    std::vector<DWORD> queued;
    {
      // In a block of its own, so that the lock is released before Despool, which takes the same
      // lock.
      zv::FileLock lock(PrinterLockFile(p->name), true);
      if (!lock.ok()) return Fail(lock.error()), 0;
      queued = RecoverDeadJobs(p->name);
    }
    for (DWORD id : queued) Despool(p->name, id);
  }
  // Taken afresh after the recovered jobs are sent. The printer may have been changed or deleted
  // in between, so its record is read again below.
  zv::FileLock lock(PrinterLockFile(p->name), true);
  if (!lock.ok()) return Fail(lock.error()), 0;
  PrinterRecord r;
  if (DWORD rc = ReadPrinter(p->name, r)) return Fail(rc), 0;
  JobRecord j;
  if (DWORD rc = NextJobId(r.name, j.id)) return Fail(rc), 0;
  j.document = std::move(doc);
  j.outputFile = std::move(output);
  j.datatype = u"RAW";
  j.user = UserName();
  j.machine = MachineName();
  // Marked as spooling and owned by this process, the job is dropped by RecoverDeadJobs if the
  // process dies before ending the document.
  j.status = JOB_STATUS_SPOOLING;
  j.owner = ProcessTag();
  j.submitted = NowFileTime();
  // Settings given when the handle was opened take precedence over the printer's default.
  j.devmode = p->devmode.empty() ? r.devmode : p->devmode;
  // Made before the record, but under the same lock that the orphan sweep in RecoverDeadJobs
  // needs, so the sweep cannot catch it without its record. O_CLOEXEC keeps the descriptor from
  // passing to a program started by exec.
  int fd = ::open(JobDataFile(r.name, j.id).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0660);
  if (fd < 0) return Fail(zv::Win32ErrorFromErrno(errno)), 0;
  if (DWORD rc = WriteJob(r.name, j)) {
    ::close(fd);
    RemoveJobFiles(r.name, j.id);
    return Fail(rc), 0;
  }
  // Set only now that both files exist; any failure above leaves the handle free to start another
  // document.
  p->docJob = j.id;
  p->spoolFd = fd;
  p->written = 0;
  return j.id;
}

// Changes the open document's job record under the printer's lock.
template <class F>
DWORD ChangeJob(const std::u16string& printer, DWORD id, F change) {
  // Reads, changes and writes under one exclusive lock, so updates by other processes are not
  // lost. SetJobImpl uses it too, for any job id.
  zv::FileLock lock(PrinterLockFile(printer), true);
  if (!lock.ok()) return lock.error();
  JobRecord j;
  if (DWORD rc = ReadJob(printer, id, j)) return rc;
  // A non-zero code stops here with nothing written; StartPagePrinter relies on this to refuse a
  // page of a cancelled job.
  if (DWORD rc = change(j)) return rc;
  return WriteJob(printer, j);
}

// Resets the handle only; the job's files stay. The caller must hold p->m and copy docJob or
// written first if it still needs them.
void CloseDoc(ZvPrinter* p) {
  if (p->spoolFd >= 0) ::close(p->spoolFd);
  p->spoolFd = -1;
  p->docJob = 0;
  p->written = 0;
}

// The caller must hold p->m. The handle is released before the file lock is tried, so it can start
// a new document even if that lock fails.
BOOL AbortImpl(ZvPrinter* p) {
  if (!p->docJob) return Fail(ERROR_SPL_NO_STARTDOC);
  DWORD id = p->docJob;
  CloseDoc(p);
  zv::FileLock lock(PrinterLockFile(p->name), true);
  if (!lock.ok()) return Fail(lock.error());
  RemoveJobFiles(p->name, id);
  return TRUE;
}

// One job's level 1 or 2 record, at index i.
template <class C>
void FillJob(Packer& pk, size_t i, DWORD level, const PrinterRecord& r, const JobRecord& j, DWORD position) {
  // Stays all zero if the conversion below does not fill it in.
  SYSTEMTIME st{};
  FILETIME ft = zv::U64ToFileTime(j.submitted);
  FileTimeToSystemTime(&ft, &st);
  // The fields both levels have, in the order they are packed.
  auto common = [&](auto& x) {
    x.JobId = j.id;
    x.pPrinterName = pk.template Str<C>(r.name);
    x.pMachineName = pk.template Str<C>(j.machine);
    x.pUserName = pk.template Str<C>(j.user);
    x.pDocument = pk.template Str<C>(j.document);
  };
  // Packs the status text last, after the strings particular to the level, and sets the plain
  // values.
  auto state = [&](auto& x) {
    x.pStatus = j.statusText.empty() ? nullptr : pk.template Str<C>(j.statusText);
    x.Status = j.status;
    x.Priority = j.priority;
    x.Position = position;
    x.TotalPages = j.pages;
    // Progress is not tracked page by page: the count is 0 until the job is marked as printed,
    // then all of its pages.
    x.PagesPrinted = (j.status & JOB_STATUS_PRINTED) ? j.pages : 0;
    x.Submitted = st;
  };
  if (level == 1) {
    ZvJobInfo1<C> x{};
    common(x);
    x.pDatatype = pk.Str<C>(j.datatype);
    state(x);
    pk.Put(i, x);
  } else {
    ZvJobInfo2<C> x{};
    common(x);
    x.pNotifyName = pk.Str<C>(j.user);
    x.pDatatype = pk.Str<C>(j.datatype);
    x.pPrintProcessor = pk.Str<C>(u"winprint");
    x.pParameters = pk.Str<C>(u"");
    x.pDriverName = pk.Str<C>(r.driver);
    x.pDevMode = pk.DevMode<C>(j.devmode);
    state(x);
    // The field is 32 bits wide, so a job of 5 GB is reported as 4294967295 bytes instead of a
    // wrapped figure.
    x.Size = static_cast<DWORD>(std::min<uint64_t>(j.size, 0xFFFFFFFFu));
    pk.Put(i, x);
  }
}

template <class C>
BOOL GetJobT(HANDLE h, DWORD id, DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed) {
  ZvPrinter* p = Lookup(h);
  if (!p || p->server) return Fail(ERROR_INVALID_HANDLE);
  if (level != 1 && level != 2) return Fail(ERROR_INVALID_LEVEL);
  JobRecord j;
  PrinterRecord r;
  DWORD position = 0;
  {
    // One shared lock spans the printer, the job and the id list, so the three agree with each
    // other. It ends before packing.
    zv::FileLock lock(PrinterLockFile(p->name), false);
    if (!lock.ok()) return Fail(lock.error());
    if (DWORD rc = ReadPrinter(p->name, r)) return Fail(rc);
    if (DWORD rc = ReadJob(p->name, id, j)) return Fail(rc);
    auto ids = ListJobIds(p->name);
    // Positions count from 1: with ids 4, 7 and 9, job 7 is at position 2.
    position = static_cast<DWORD>(std::find(ids.begin(), ids.end(), id) - ids.begin()) + 1;
  }
  auto fill = [&](Packer& pk, size_t) { FillJob<C>(pk, 0, level, r, j, position); };
  if (level == 1) return PackAll<ZvJobInfo1<C>>(1, buf, cb, needed, nullptr, fill);
  return PackAll<ZvJobInfo2<C>>(1, buf, cb, needed, nullptr, fill);
}

// The jobs in queue order from position first + 1, at most count of them; a
// damaged job record is left out.
template <class C>
BOOL EnumJobsT(HANDLE h, DWORD first, DWORD count, DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed,
               LPDWORD returned) {
  ZvPrinter* p = Lookup(h);
  if (!p || p->server) return Fail(ERROR_INVALID_HANDLE);
  if (level != 1 && level != 2) return Fail(ERROR_INVALID_LEVEL);
  if (!returned) return Fail(ERROR_INVALID_PARAMETER);
  PrinterRecord r;
  std::vector<JobRecord> jobs;
  std::vector<DWORD> positions;
  {
    zv::FileLock lock(PrinterLockFile(p->name), false);
    if (!lock.ok()) return Fail(lock.error());
    if (DWORD rc = ReadPrinter(p->name, r)) return Fail(rc);
    auto ids = ListJobIds(p->name);
    // A damaged record uses up its position but not the count. With five jobs, first 1 and count
    // 2, if the second job is damaged the third and fourth are returned, as positions 3 and 4.
    for (size_t i = first; i < ids.size() && jobs.size() < count; ++i) {
      JobRecord j;
      if (ReadJob(p->name, ids[i], j) != ERROR_SUCCESS) continue;
      jobs.push_back(std::move(j));
      positions.push_back(DWORD(i + 1));
    }
  }
  auto fill = [&](Packer& pk, size_t i) { FillJob<C>(pk, i, level, r, jobs[i], positions[i]); };
  if (level == 1) return PackAll<ZvJobInfo1<C>>(jobs.size(), buf, cb, needed, returned, fill);
  return PackAll<ZvJobInfo2<C>>(jobs.size(), buf, cb, needed, returned, fill);
}

// Level 1 sets the status text and priority and takes no command; level 0 carries out a command
// and ignores both. Unlike SetPrinterImpl, it does not test the handle's access mask.
BOOL SetJobImpl(HANDLE h, DWORD id, DWORD level, const std::u16string* statusText, DWORD priority, DWORD command) {
  ZvPrinter* p = Lookup(h);
  if (!p || p->server) return Fail(ERROR_INVALID_HANDLE);
  if (level == 1) {
    if (command != 0) return Fail(ERROR_INVALID_PARAMETER);
    DWORD rc = ChangeJob(p->name, id, [&](JobRecord& j) -> DWORD {
      // The text is replaced each time, so passing none clears it.
      j.statusText = statusText ? *statusText : std::u16string();
      // A priority outside 1 to 99 leaves the stored one unchanged without failing the call.
      if (priority >= 1 && priority <= 99) j.priority = priority;
      return ERROR_SUCCESS;
    });
    return rc ? Fail(rc) : TRUE;
  }
  if (level != 0) return Fail(ERROR_INVALID_LEVEL);
  // Only noted under the lock and acted on after it, since Despool takes the same exclusive lock.
  bool send = false;
  DWORD rc = ERROR_SUCCESS;
  {
    zv::FileLock lock(PrinterLockFile(p->name), true);
    if (!lock.ok()) return Fail(lock.error());
    JobRecord j;
    if (DWORD e = ReadJob(p->name, id, j)) return Fail(e);
    // A job whose writer or sender died is settled here: nobody else will.
    const bool ownerAlive = ProcessAlive(j.owner);
    // The flags count only while their owner lives. A job left spooling or printing by a dead
    // process is treated as idle, so it can be deleted or restarted here.
    bool spooling = (j.status & JOB_STATUS_SPOOLING) != 0 && ownerAlive;
    bool busy = (j.status & JOB_STATUS_PRINTING) != 0 && ownerAlive;
    // Ended but not sent. A job already printed or in error does not go out again on a resume;
    // that takes a restart.
    bool waiting = !spooling && !busy && !(j.status & (JOB_STATUS_PRINTED | JOB_STATUS_ERROR));
    switch (command) {
      case JOB_CONTROL_PAUSE:
        // Does not interrupt a sending under way. For a job still spooling, EndDocPrinter sees the
        // flag and leaves the job unsent.
        j.status |= JOB_STATUS_PAUSED;
        rc = WriteJob(p->name, j);
        break;
      case JOB_CONTROL_RESUME:
        j.status &= ~JOB_STATUS_PAUSED;
        rc = WriteJob(p->name, j);
        // Resuming a job that is still spooling just clears the flag, and EndDocPrinter then sends
        // it as usual.
        send = !rc && waiting;
        break;
      case JOB_CONTROL_CANCEL:
      case JOB_CONTROL_DELETE:
        if (spooling || busy) {
          // The process still writing or sending it settles it.
          j.status |= JOB_STATUS_DELETING;
          rc = WriteJob(p->name, j);
        } else {
          RemoveJobFiles(p->name, id);
        }
        break;
      case JOB_CONTROL_RESTART:
        // A busy or paused job is only marked. An idle one is sent at once, and Despool clears its
        // old error or printed flags.
        if (spooling || busy || (j.status & JOB_STATUS_PAUSED)) {
          j.status |= JOB_STATUS_RESTART;
          rc = WriteJob(p->name, j);
        } else {
          send = true;
        }
        break;
      default:
        return Fail(ERROR_INVALID_PARAMETER);
    }
  }
  if (send) rc = Despool(p->name, id);
  return rc ? Fail(rc) : TRUE;
}

// OpenPrinter in either character set; devMode turns the caller's DEVMODE
// into wide DEVMODE bytes (empty when it is not valid).
template <class C, class Defaults, class DevMode>
BOOL OpenPrinterT(C* name, HANDLE* phPrinter, Defaults* pDefault, std::string (*devMode)(const DevMode*)) {
  std::string dm;
  // Defaults without a DEVMODE are fine, but one that is present and invalid fails the call before
  // any handle is made.
  if (pDefault && pDefault->pDevMode) {
    dm = devMode(pDefault->pDevMode);
    if (dm.empty()) return Fail(ERROR_INVALID_PARAMETER);
  }
  return OpenImpl(W(name), phPrinter, pDefault ? pDefault->DesiredAccess : 0, std::move(dm),
                  pDefault ? W(pDefault->pDatatype) : std::u16string());
}

// SetPrinter in either character set: levels 2 and 8 carry a DEVMODE (and
// level 2 a comment and a location); other levels carry only the command.
template <class Info2, class Info8, class DevMode>
BOOL SetPrinterT(HANDLE h, DWORD Level, LPBYTE pPrinter, DWORD Command, std::string (*devMode)(const DevMode*)) {
  if (!pPrinter) return Fail(ERROR_INVALID_PARAMETER);
  if (Level == 2) {
    auto* x = reinterpret_cast<Info2*>(pPrinter);
    std::u16string c = W(x->pComment), l = W(x->pLocation);
    // Null pointers in the structure mean leave as it is, and a null DEVMODE passes as not given.
    return SetPrinterImpl(h, 2, devMode(x->pDevMode), x->pComment ? &c : nullptr, x->pLocation ? &l : nullptr,
                          x->pDevMode != nullptr, Command);
  }
  if (Level == 8) {
    auto* x = reinterpret_cast<Info8*>(pPrinter);
    // At level 8 the DEVMODE is the whole request, so it always counts as given and a null one is
    // an error.
    return SetPrinterImpl(h, 8, devMode(x->pDevMode), nullptr, nullptr, true, Command);
  }
  if (Level == 7) {
    // Only dwAction is read and the string field is left alone, so the wide structure serves both
    // character sets.
    const DWORD action = reinterpret_cast<const PRINTER_INFO_7W*>(pPrinter)->dwAction;
    return DirectoryServiceUpdate(h, action, Command);
  }
  // Ends in an error either way: a non-zero command is not supported, and with command 0 the level
  // is invalid.
  return SetPrinterImpl(h, Level, {}, nullptr, nullptr, false, Command);
}

}  // namespace

// ---- The calls --------------------------------------------------------------------------
BOOL OpenPrinterW(LPWSTR pPrinterName, HANDLE* phPrinter, LPPRINTER_DEFAULTSW pDefault) {
  return OpenPrinterT(pPrinterName, phPrinter, pDefault, DevModeFromW);
}

BOOL OpenPrinterA(LPSTR pPrinterName, HANDLE* phPrinter, LPPRINTER_DEFAULTSA pDefault) {
  return OpenPrinterT(pPrinterName, phPrinter, pDefault, DevModeFromA);
}

BOOL ClosePrinter(HANDLE hPrinter) {
  ZvPrinter* p;
  {
    std::lock_guard<std::mutex> g(g_handlesMutex);
    p = static_cast<ZvPrinter*>(hPrinter);
    // Finding and removing the handle is one step under the lock, so of two threads closing the
    // same handle only one goes on to delete it.
    if (!hPrinter || !Handles().erase(p)) return Fail(ERROR_INVALID_HANDLE);
  }
  {
    // Released at the end of this block, because the delete below destroys the mutex.
    std::lock_guard<std::mutex> g(p->m);
    if (p->docJob) AbortImpl(p);  // a document never ended is dropped
  }
  p->magic = 0;
  delete p;
  return TRUE;
}

BOOL GetPrinterW(HANDLE h, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
  return GetPrinterT<WCHAR>(h, Level, pPrinter, cbBuf, pcbNeeded);
}
BOOL GetPrinterA(HANDLE h, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
  return GetPrinterT<char>(h, Level, pPrinter, cbBuf, pcbNeeded);
}

BOOL SetPrinterW(HANDLE h, DWORD Level, LPBYTE pPrinter, DWORD Command) {
  return SetPrinterT<PRINTER_INFO_2W, PRINTER_INFO_8W>(h, Level, pPrinter, Command, DevModeFromW);
}

BOOL SetPrinterA(HANDLE h, DWORD Level, LPBYTE pPrinter, DWORD Command) {
  return SetPrinterT<PRINTER_INFO_2A, PRINTER_INFO_8A>(h, Level, pPrinter, Command, DevModeFromA);
}

BOOL GetPrinterDriverW(HANDLE h, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf, LPDWORD pcbNeeded) {
  return GetDriverT<WCHAR>(h, W(pEnvironment), Level, pDriverInfo, cbBuf, pcbNeeded);
}
BOOL GetPrinterDriverA(HANDLE h, LPSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf, LPDWORD pcbNeeded) {
  return GetDriverT<char>(h, W(pEnvironment), Level, pDriverInfo, cbBuf, pcbNeeded);
}

DWORD GetPrinterDataW(HANDLE h, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded) {
  return GetDataImpl(h, W(pValueName), pType, pData, nSize, pcbNeeded, false);
}
DWORD GetPrinterDataA(HANDLE h, LPSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded) {
  return GetDataImpl(h, W(pValueName), pType, pData, nSize, pcbNeeded, true);
}

DWORD SetPrinterDataW(HANDLE h, LPWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData) {
  // A null pointer is allowed with a length of 0, which stores an empty value. The empty literal
  // below only gives the string constructor a pointer that is not null.
  if (!pData && cbData) return ERROR_INVALID_PARAMETER;
  return SetDataImpl(h, W(pValueName), Type, std::string(reinterpret_cast<const char*>(pData ? pData : reinterpret_cast<LPBYTE>(const_cast<char*>(""))), cbData));
}
DWORD SetPrinterDataA(HANDLE h, LPSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData) {
  if (!pData && cbData) return ERROR_INVALID_PARAMETER;
  std::string bytes(reinterpret_cast<const char*>(pData ? pData : reinterpret_cast<LPBYTE>(const_cast<char*>(""))), cbData);
  // Text is stored as UTF-16 whichever call set it, so GetPrinterDataW and GetPrinterDataA can
  // both read it. Other types keep their bytes unchanged.
  if (IsText(Type)) {
    std::u16string w = zv::MbToU16(bytes);
    // The stored length is in bytes: four UTF-16 units take eight.
    bytes.assign(reinterpret_cast<const char*>(w.data()), w.size() * 2);
  }
  return SetDataImpl(h, W(pValueName), Type, std::move(bytes));
}

BOOL EnumPrintersW(DWORD Flags, LPWSTR, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded,
                   LPDWORD pcReturned) {
  return EnumPrintersT<WCHAR>(Flags, Level, pPrinterEnum, cbBuf, pcbNeeded, pcReturned);
}
BOOL EnumPrintersA(DWORD Flags, LPSTR, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded,
                   LPDWORD pcReturned) {
  return EnumPrintersT<char>(Flags, Level, pPrinterEnum, cbBuf, pcbNeeded, pcReturned);
}

BOOL EnumPortsW(LPWSTR, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
  return EnumPortsT<WCHAR>(Level, pPorts, cbBuf, pcbNeeded, pcReturned);
}
BOOL EnumPortsA(LPSTR, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
  return EnumPortsT<char>(Level, pPorts, cbBuf, pcbNeeded, pcReturned);
}

BOOL EnumFormsW(HANDLE h, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
  return EnumFormsT<WCHAR>(h, Level, pForm, cbBuf, pcbNeeded, pcReturned);
}
BOOL EnumFormsA(HANDLE h, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
  return EnumFormsT<char>(h, Level, pForm, cbBuf, pcbNeeded, pcReturned);
}

DWORD StartDocPrinterW(HANDLE h, DWORD Level, LPBYTE pDocInfo) {
  if (!pDocInfo) return Fail(ERROR_INVALID_PARAMETER), 0;
  auto* d = reinterpret_cast<DOC_INFO_1W*>(pDocInfo);
  return StartDocImpl(h, Level, W(d->pDocName), W(d->pOutputFile), W(d->pDatatype));
}
DWORD StartDocPrinterA(HANDLE h, DWORD Level, LPBYTE pDocInfo) {
  if (!pDocInfo) return Fail(ERROR_INVALID_PARAMETER), 0;
  auto* d = reinterpret_cast<DOC_INFO_1A*>(pDocInfo);
  return StartDocImpl(h, Level, W(d->pDocName), W(d->pOutputFile), W(d->pDatatype));
}

BOOL StartPagePrinter(HANDLE h) {
  ZvPrinter* p = Lookup(h);
  if (!p || p->server) return Fail(ERROR_INVALID_HANDLE);
  std::lock_guard<std::mutex> g(p->m);
  if (!p->docJob) return Fail(ERROR_SPL_NO_STARTDOC);
  // Pages are counted in the job record as they start, so other processes can see the count while
  // the document is still being written.
  DWORD rc = ChangeJob(p->name, p->docJob, [](JobRecord& j) -> DWORD {
    if (j.status & JOB_STATUS_DELETING) return ERROR_PRINT_CANCELLED;
    ++j.pages;
    return ERROR_SUCCESS;
  });
  return rc ? Fail(rc) : TRUE;
}

BOOL EndPagePrinter(HANDLE h) {
  ZvPrinter* p = Lookup(h);
  if (!p || p->server) return Fail(ERROR_INVALID_HANDLE);
  std::lock_guard<std::mutex> g(p->m);
  // Nothing to record here: the page was counted when it started.
  if (!p->docJob) return Fail(ERROR_SPL_NO_STARTDOC);
  return TRUE;
}

BOOL WritePrinter(HANDLE h, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  ZvPrinter* p = Lookup(h);
  // Cleared ahead of the checks, so a call that fails early reports 0 bytes.
  if (pcWritten) *pcWritten = 0;
  if (!p || p->server) return Fail(ERROR_INVALID_HANDLE);
  if (!pcWritten || (!pBuf && cbBuf)) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> g(p->m);
  if (!p->docJob) return Fail(ERROR_SPL_NO_STARTDOC);
  {
    // Held just long enough to see whether the job was cancelled. The data is written without it,
    // so a long write does not hold up other users of the printer.
    zv::FileLock lock(PrinterLockFile(p->name), false);
    if (!lock.ok()) return Fail(lock.error());
    JobRecord j;
    // A record that is gone or unreadable is treated like a cancelled job.
    if (ReadJob(p->name, p->docJob, j) != ERROR_SUCCESS || (j.status & JOB_STATUS_DELETING))
      return Fail(ERROR_PRINT_CANCELLED);
  }
  const char* b = static_cast<const char*>(pBuf);
  for (DWORD off = 0; off < cbBuf;) {
    // Asked before each attempt to write; a non-zero answer is taken as an errno and ends the call
    // as a failed write would.
    if (int e = zv::WriteFault(JobDataFile(p->name, p->docJob), cbBuf - off)) return Fail(zv::Win32ErrorFromErrno(e));
    // write may take less than it was given. If 4096 of 10000 bytes go in, the next round starts
    // at 4096 with 5904 left.
    ssize_t n = ::write(p->spoolFd, b + off, cbBuf - off);
    if (n < 0) {
      // Interrupted by a signal before anything was written, so the same piece is tried again.
      if (errno == EINTR) continue;
      DWORD e = zv::Win32ErrorFromErrno(errno);
      return Fail(e ? e : ERROR_WRITE_FAULT);
    }
    // The caller's count is brought up to date after each piece, so after a failure it tells how
    // much got into the file.
    off += static_cast<DWORD>(n);
    *pcWritten = off;
  }
  p->written += cbBuf;
  return TRUE;
}

BOOL EndDocPrinter(HANDLE h) {
  ZvPrinter* p = Lookup(h);
  if (!p || p->server) return Fail(ERROR_INVALID_HANDLE);
  // Held until the port is done, so other threads using this handle for its document wait for the
  // sending to finish.
  std::lock_guard<std::mutex> g(p->m);
  if (!p->docJob) return Fail(ERROR_SPL_NO_STARTDOC);
  DWORD id = p->docJob;
  // fsync gives EINVAL for a file that does not support syncing, which is not a loss of data. Any
  // other error means that the spooled document cannot be relied on.
  bool flushed = ::fsync(p->spoolFd) == 0 || errno == EINVAL;
  // Taken before CloseDoc sets it back to 0.
  uint64_t written = p->written;
  CloseDoc(p);
  {
    zv::FileLock lock(PrinterLockFile(p->name), true);
    if (!lock.ok()) return Fail(lock.error());
    JobRecord j;
    if (ReadJob(p->name, id, j) != ERROR_SUCCESS) return TRUE;  // deleted meanwhile
    // A cancel made during spooling is completed here, and ending the document still succeeds.
    if (j.status & JOB_STATUS_DELETING) {
      RemoveJobFiles(p->name, id);
      return TRUE;
    }
    // From here the job is in error, paused or queued, and no longer counts as an unfinished
    // document that recovery would drop.
    j.status &= ~JOB_STATUS_SPOOLING;
    // Queued, it stays this process's until sent: should the process die
    // before, the next writer sends it.
    if (!flushed || (j.status & JOB_STATUS_PAUSED)) j.owner.clear();
    j.size = written;
    if (!flushed) {
      // The job stays in the queue in error, without an owner, where it can be deleted or
      // restarted.
      j.status |= JOB_STATUS_ERROR;
      WriteJob(p->name, j);
      return Fail(ERROR_WRITE_FAULT);
    }
    DWORD rc = WriteJob(p->name, j);
    if (rc) return Fail(rc);
    // A paused job waits for a resume or a delete through SetJob.
    if (j.status & JOB_STATUS_PAUSED) return TRUE;
  }
  // Outside the block above, since Despool takes the lock again. If the port fails the call
  // reports it, but the document is ended and the job stays in error.
  DWORD rc = Despool(p->name, id);
  return rc ? Fail(rc) : TRUE;
}

BOOL AbortPrinter(HANDLE h) {
  ZvPrinter* p = Lookup(h);
  if (!p || p->server) return Fail(ERROR_INVALID_HANDLE);
  std::lock_guard<std::mutex> g(p->m);
  return AbortImpl(p);
}

BOOL GetJobW(HANDLE h, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded) {
  return GetJobT<WCHAR>(h, JobId, Level, pJob, cbBuf, pcbNeeded);
}
BOOL GetJobA(HANDLE h, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded) {
  return GetJobT<char>(h, JobId, Level, pJob, cbBuf, pcbNeeded);
}

BOOL EnumJobsW(HANDLE h, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded,
               LPDWORD pcReturned) {
  return EnumJobsT<WCHAR>(h, FirstJob, NoJobs, Level, pJob, cbBuf, pcbNeeded, pcReturned);
}
BOOL EnumJobsA(HANDLE h, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded,
               LPDWORD pcReturned) {
  return EnumJobsT<char>(h, FirstJob, NoJobs, Level, pJob, cbBuf, pcbNeeded, pcReturned);
}

namespace {
// SetJob in either character set: level 1 carries a status text and a
// priority; other levels carry only the command.
template <class Info1>
BOOL SetJobT(HANDLE h, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command) {
  if (Level == 1) {
    if (!pJob) return Fail(ERROR_INVALID_PARAMETER);
    auto* x = reinterpret_cast<Info1*>(pJob);
    // The text is always passed on, so a null pStatus clears the job's status text instead of
    // leaving it.
    std::u16string s = W(x->pStatus);
    return SetJobImpl(h, JobId, 1, &s, x->Priority, Command);
  }
  return SetJobImpl(h, JobId, Level, nullptr, 0, Command);
}
}  // namespace

BOOL SetJobW(HANDLE h, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command) {
  return SetJobT<JOB_INFO_1W>(h, JobId, Level, pJob, Command);
}
BOOL SetJobA(HANDLE h, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command) {
  return SetJobT<JOB_INFO_1A>(h, JobId, Level, pJob, Command);
}

// ---- Installing ------------------------------------------------------------------------
namespace zv::spool {

std::u16string DriverFolderWindows(std::u16string_view driver) {
  // An invalid name gives an empty string, which DriverFolder turns into an empty path.
  if (!ValidDriverName(driver)) return {};
  return zv::SpoolerDriverDirectory() + u"\\3\\" + std::u16string(driver);
}

std::filesystem::path DriverFolder(std::u16string_view driver) {
  std::u16string w = DriverFolderWindows(driver);
  // The empty case is kept apart, so an invalid driver name does not get mapped to some real
  // folder.
  return w.empty() ? std::filesystem::path() : zv::MapPath(w);
}

// Records a driver; it copies no files. The data file must already be in the folder that
// DriverFolder gives.
DWORD InstallDriver(const DriverSpec& spec) {
  if (!ValidDriverName(spec.name)) return ERROR_INVALID_PARAMETER;
  // These three must be plain file names, as they are joined to the driver's folder: empty names,
  // dot names and names with a separator or colon are refused.
  auto files = {spec.driverFile, spec.dataFile, spec.configFile};
  for (const std::u16string& f : files)
    if (f.empty() || f == u"." || f == u".." || f.find_first_of(u"\\/:") != std::u16string::npos)
      return ERROR_INVALID_PARAMETER;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(DriverFolder(spec.name) / zv::ToUtf8(spec.dataFile), ec))
    return ERROR_FILE_NOT_FOUND;
  // Exclusive because the driver record is written; ListDrivers and DeleteDriver go through the
  // same lock.
  zv::FileLock lock(LockDir() / "spool.lock", true);
  if (!lock.ok()) return lock.error();
  // The time of installing, which GetDriverT reports as the driver date at level 6.
  DriverRecord r{spec, NowFileTime()};
  return WriteDriver(r);
}

// Checks the port against its kind, stores the settings of TcpIp and Monitor ports, and only then
// enters the port in the list. A failure while storing settings therefore leaves the list
// unchanged.
DWORD AddPort(const PortSpec& spec) {
  if (!ValidPortName(spec.name)) return ERROR_INVALID_PARAMETER;
  // A File port's name is the path it writes to, so it has to map inside the root.
  if (spec.kind == PortKind::File && zv::MapPathInRoot(spec.name).empty()) return ERROR_BAD_PATHNAME;
  if (spec.kind == PortKind::Nul && !zv::EqualsNoCase(spec.name, u"NulPort")) return ERROR_INVALID_PARAMETER;
  if (spec.kind == PortKind::TcpIp) {
    if (spec.address.empty() || spec.portNumber == 0 || spec.portNumber > 65535) return ERROR_INVALID_PARAMETER;
    HKEY k = nullptr;
    std::u16string key = TcpPortKey(spec.name);
    LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    if (rc) return static_cast<DWORD>(rc);
    // Text made only of digits and dots is stored as an IPAddress; anything else is a HostName.
    // The other value is written empty, so a port set up again keeps nothing of its former kind of
    // address.
    bool dotted = std::all_of(spec.address.begin(), spec.address.end(), [](char16_t c) { return c == u'.' || (c >= u'0' && c <= u'9'); });
    std::u16string ip = dotted ? spec.address : u"", host = dotted ? u"" : spec.address;
    DWORD one = 1;
    auto setText = [&](const char16_t* n, const std::u16string& v) {
      // The size is in bytes and includes the terminator: 5 characters take 12 bytes.
      return RegSetValueExW(k, n, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()), DWORD((v.size() + 1) * 2));
    };
    // The first failure skips the remaining values but not the close, so the key is released in
    // every case.
    if (!rc) rc = setText(u"IPAddress", ip);
    if (!rc) rc = setText(u"HostName", host);
    if (!rc) rc = RegSetValueExW(k, u"PortNumber", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&spec.portNumber), 4);
    if (!rc) rc = RegSetValueExW(k, u"Protocol", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
    RegCloseKey(k);
    if (rc) return static_cast<DWORD>(rc);
  }
  if (spec.kind == PortKind::Monitor) {
    if (DWORD rc = StoreMonitorValues(spec)) return rc;
  }
  // Spans the read, the change and the write, so two processes adding ports do not lose each
  // other's entry.
  zv::FileLock lock(LockDir() / "spool.lock", true);
  if (!lock.ok()) return lock.error();
  std::vector<PortRecord> ports;
  if (DWORD rc = ReadPorts(ports)) return rc;
  // Names match without regard to case, and adding a known port replaces its entry, so a name is
  // not listed twice.
  auto it = std::find_if(ports.begin(), ports.end(), [&](auto& p) { return zv::EqualsNoCase(p.name, spec.name); });
  PortRecord rec{spec.name, spec.kind, spec.kind == PortKind::Monitor ? spec.monitor : u""};
  if (it != ports.end())
    *it = rec;
  else
    ports.push_back(rec);
  return WritePorts(ports);
}

DWORD AddPrinter(const PrinterSpec& spec) {
  if (!ValidPrinterName(spec.name)) return ERROR_INVALID_PRINTER_NAME;
  DriverRecord d;
  if (ReadDriver(spec.driver, d)) return ERROR_UNKNOWN_PRINTER_DRIVER;
  {
    // Needed only for looking at the ports, and released before the printer's own lock is taken.
    zv::FileLock lock(LockDir() / "spool.lock", false);
    if (!lock.ok()) return lock.error();
    std::vector<PortRecord> ports;
    if (DWORD rc = ReadPorts(ports)) return rc;
    if (std::none_of(ports.begin(), ports.end(), [&](auto& p) { return zv::EqualsNoCase(p.name, spec.port); }))
      return ERROR_UNKNOWN_PORT;
  }
  // Sizes must be positive in both directions; a single bad form refuses the whole printer.
  for (auto& f : spec.forms)
    if (f.name.empty() || f.size.cx <= 0 || f.size.cy <= 0) return ERROR_INVALID_FORM_SIZE;
  // Not taken through LockPrinter, which will not create a lock file for a printer that has no
  // record yet.
  zv::FileLock lock(PrinterLockFile(spec.name), true);
  if (!lock.ok()) return lock.error();
  std::error_code ec;
  // Checked under the exclusive lock, so two processes adding the same name cannot both get past
  // it.
  if (std::filesystem::exists(PrinterDir(spec.name) / "printer.rec", ec)) return ERROR_PRINTER_ALREADY_EXISTS;
  PrinterRecord r;
  r.name = spec.name;
  // The driver's name as its own record has it, which may differ in spelling from the one asked
  // for.
  r.driver = d.spec.name;
  r.port = spec.port;
  r.comment = spec.comment;
  r.location = spec.location;
  r.attributes = spec.attributes;
  // EnumPrintersT sorts printers by this attribute, so a name on a server is listed as a
  // connection even if the caller did not set it.
  if (spec.name.substr(0, 2) == u"\\\\") r.attributes |= PRINTER_ATTRIBUTE_NETWORK;
  r.refuseAdminister = spec.refuseAdminister;
  // Marked as belonging to the printer; EnumFormsT lists them after the standard forms.
  for (auto& f : spec.forms) r.forms.push_back(Form{FORM_PRINTER, f.name, f.size, f.imageableArea});
  return WritePrinterRecord(r);
}

std::vector<DWORD> DirectoryServiceActions(std::u16string_view printer) {
  std::lock_guard<std::mutex> g(g_directoryMutex);
  // Looked up with find, so asking about a printer does not add an entry. The caller gets a copy,
  // taken under the lock.
  auto it = DirectoryActions().find(std::u16string(printer));
  return it == DirectoryActions().end() ? std::vector<DWORD>{} : it->second;
}

DWORD HandleAccess(HANDLE printer) {
  ZvPrinter* p = Lookup(printer);
  // 0 means that the handle is not open, since OpenImpl replaces a requested access of 0 with a
  // default.
  return p ? p->access : 0;
}

DWORD DeletePrinter(std::u16string_view name) {
  if (!ValidPrinterName(name)) return ERROR_INVALID_PRINTER_NAME;
  zv::FileLock lock(PrinterLockFile(name), true);
  if (!lock.ok()) return lock.error();
  std::error_code ec;
  if (!std::filesystem::exists(PrinterDir(name), ec)) return ERROR_INVALID_PRINTER_NAME;
  // Takes the record and the queued jobs with it. Handles still open on the printer stay in the
  // set until closed.
  std::filesystem::remove_all(PrinterDir(name), ec);
  return ec ? zv::Win32ErrorFromErrno(ec.value()) : ERROR_SUCCESS;
}

DWORD GetDriverSpec(std::u16string_view name, DriverSpec* out) {
  DriverRecord d;
  if (out == nullptr) return ERROR_INVALID_PARAMETER;
  // The same split as in GetDriverT: damaged data keeps its own error, and anything else is an
  // unknown driver.
  if (DWORD rc = ReadDriver(name, d)) return rc == ERROR_INVALID_DATA ? rc : ERROR_UNKNOWN_PRINTER_DRIVER;
  *out = d.spec;
  return ERROR_SUCCESS;
}

DWORD DeleteDriver(std::u16string_view name) {
  DriverRecord d;
  if (ReadDriver(name, d)) return ERROR_UNKNOWN_PRINTER_DRIVER;
  zv::FileLock lock(LockDir() / "spool.lock", true);
  if (!lock.ok()) return lock.error();
  // The driver stays as long as a readable printer record names it, compared without regard to
  // case.
  for (const std::u16string& printer : ListPrinterNames()) {
    PrinterRecord r;
    if (ReadPrinter(printer, r) == ERROR_SUCCESS && zv::EqualsNoCase(r.driver, d.spec.name))
      return ERROR_PRINTER_DRIVER_IN_USE;
  }
  std::error_code ec;
  // The record goes before the files, so a failure in between does not leave a record for a driver
  // whose files are partly gone.
  std::filesystem::remove(SpoolDir() / "drivers" / (FolderName(d.spec.name) + ".rec"), ec);
  if (ec) return zv::Win32ErrorFromErrno(ec.value());
  const std::filesystem::path folder = DriverFolder(d.spec.name);
  // An empty path means that the name gave no folder, and then there is nothing to remove.
  if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  return ec ? zv::Win32ErrorFromErrno(ec.value()) : ERROR_SUCCESS;
}

// A failed lock or read gives an empty list, which the caller cannot tell from having no ports.
std::vector<PortEntry> ListPorts() {
  zv::FileLock lock(LockDir() / "spool.lock", false);
  if (!lock.ok()) return {};
  std::vector<PortRecord> ports;
  std::vector<PortEntry> out;
  if (ReadPorts(ports)) return out;
  for (auto& p : ports) out.push_back(PortEntry{p.name, p.kind});
  return out;
}

std::vector<std::u16string> ListDrivers() {
  zv::FileLock lock(LockDir() / "spool.lock", false);
  // As in ListPorts, failing to get the lock looks the same as having no drivers.
  if (!lock.ok()) return {};
  return ListDriverNames();
}

// Counts this process's handles not yet closed, those to the print server included.
size_t OpenPrinterHandleCount() {
  std::lock_guard<std::mutex> g(g_handlesMutex);
  return Handles().size();
}

}  // namespace zv::spool
