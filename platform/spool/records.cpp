#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <list>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/base/content_cache.h"
#include "platform/base/file_identity.h"
#include "platform/base/strings.h"
#include "platform/registry/filelock.h"
#include "platform/spool/internal.h"

namespace zv::spool {

namespace {

const char kHex[] = "0123456789ABCDEF";

// Bytes as hexadecimal digits, and back.
std::string Hex(std::string_view bytes) { return zv::HexBytes(bytes); }
std::optional<std::string> Unhex(std::string_view s) { return zv::BytesFromHex(s); }

// The DEVMODEs of the records, by the kind of record (the printers' and the
// jobs'): the last digits read and the last bytes written of each kind are
// kept with what they became, since a job's record carries the same DEVMODE
// through every read and write of the job (7,000 bytes, 14,000 digits) and
// its printer's record the same stored one.
enum class DevmodeOf { Printer, Job };
std::optional<std::string> UnhexDevmode(DevmodeOf kind, std::string_view digits) {
  static auto* kept = new zv::ContentCache<DevmodeOf, std::string>(2);  // used until the process ends
  if (std::shared_ptr<const std::string> bytes = kept->Find(kind, digits)) return *bytes;
  std::optional<std::string> bytes = Unhex(digits);
  if (bytes) kept->Store(kind, digits, std::make_shared<const std::string>(*bytes));
  return bytes;
}
std::string HexDevmode(DevmodeOf kind, std::string_view bytes) {
  static auto* kept = new zv::ContentCache<DevmodeOf, std::string>(2);  // used until the process ends
  if (std::shared_ptr<const std::string> digits = kept->Find(kind, bytes)) return *digits;
  std::string digits = Hex(bytes);
  kept->Store(kind, bytes, std::make_shared<const std::string>(digits));
  return digits;
}

// Text values: UTF-8 with '%', ',' and control bytes written as %XX (a comma
// separates the parts of a form or data line, so a name holding one must not
// split the line; a raw comma of an older record still reads back).
std::string Esc(std::u16string_view s) {
  return zv::PercentEncode(zv::ToUtf8(s),
                           [](unsigned char c) { return c < 0x20 || c == '%' || c == ',' || c == 0x7F; });
}

std::optional<std::u16string> Unesc(std::string_view s) {
  std::optional<std::string> bytes = zv::PercentDecode(s);
  if (!bytes) return std::nullopt;
  return zv::ToU16(*bytes);
}

std::optional<uint64_t> Num(std::string_view s) {
  if (s.empty() || s.size() > 20) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  return v;
}

std::optional<int64_t> SNum(std::string_view s) {
  bool neg = !s.empty() && s[0] == '-';
  auto v = Num(neg ? s.substr(1) : s);
  // Every LONG: down to -2147483648, up to 2147483647.
  if (!v || *v > (neg ? 0x80000000ull : 0x7FFFFFFFull)) return std::nullopt;
  return neg ? -static_cast<int64_t>(*v) : static_cast<int64_t>(*v);
}

std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  for (;;) {
    size_t e = s.find(sep, pos);
    out.push_back(s.substr(pos, e == std::string_view::npos ? std::string_view::npos : e - pos));
    if (e == std::string_view::npos) break;
    pos = e + 1;
  }
  return out;
}

// A record file: a header line, then "key=value" lines.
struct Lines {
  std::vector<std::pair<std::string, std::string>> kv;
  void Add(const std::string& k, const std::string& v) { kv.emplace_back(k, v); }
  std::string Text(const char* header) const {
    std::string out = std::string(header) + "\n";
    for (auto& [k, v] : kv) out += k + "=" + v + "\n";
    return out;
  }
};

std::optional<Lines> ParseLines(const std::string& text, const char* header) {
  Lines l;
  auto lines = Split(text, '\n');
  if (lines.empty() || lines[0] != header) return std::nullopt;
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    size_t eq = lines[i].find('=');
    if (eq == std::string_view::npos || eq == 0) return std::nullopt;
    l.Add(std::string(lines[i].substr(0, eq)), std::string(lines[i].substr(eq + 1)));
  }
  return l;
}

// Reads a record file: ERROR_SUCCESS, missingCode, or ERROR_INVALID_DATA.
DWORD Load(const std::filesystem::path& file, const char* header, DWORD missingCode, Lines& out) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return missingCode;
  auto text = zv::ReadWholeFile(file, 64u << 20);
  if (!text) return ERROR_INVALID_DATA;
  auto l = ParseLines(*text, header);
  if (!l) return ERROR_INVALID_DATA;
  out = std::move(*l);
  return ERROR_SUCCESS;
}

DWORD LoadText(const std::filesystem::path& file, DWORD missingCode, std::string& out) {
  // The file is read at once; only a read that fails looks whether it is
  // there (a look before every read cost a second call on each record read).
  const DWORD before = GetLastError();
  auto text = zv::ReadWholeFile(file, 64u << 20);
  if (!text) {
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) return ERROR_INVALID_DATA;
    SetLastError(before);  // a missing record leaves the last error as it was
    return missingCode;
  }
  out = std::move(*text);
  return ERROR_SUCCESS;
}

DWORD Store(const std::filesystem::path& file, const std::string& text) {
  if (!zv::CreateDirectories(file.parent_path(), 0770)) return GetLastError() ? GetLastError() : ERROR_PATH_NOT_FOUND;
  if (!zv::ReplaceFileAtomic(file, text, 0660)) return GetLastError() ? GetLastError() : ERROR_CANTWRITE;
  return ERROR_SUCCESS;
}

const char kPrinterHeader[] = "ZVSPOOL PRINTER 1";
const char kDriverHeader[] = "ZVSPOOL DRIVER 1";
const char kPortsHeader[] = "ZVSPOOL PORTS 1";
const char kJobHeader[] = "ZVSPOOL JOB 1";

bool HasBadChars(std::u16string_view s) {
  return std::any_of(s.begin(), s.end(), [](char16_t c) { return c < 0x20 || c == 0x7F; });
}

std::string FormText(const Form& f) {
  return Esc(f.name) + "," + std::to_string(f.size.cx) + "," + std::to_string(f.size.cy) + "," +
         std::to_string(f.area.left) + "," + std::to_string(f.area.top) + "," + std::to_string(f.area.right) + "," +
         std::to_string(f.area.bottom);
}

std::optional<Form> FormFrom(std::string_view v) {
  auto p = Split(v, ',');
  if (p.size() != 7) return std::nullopt;
  auto name = Unesc(p[0]);
  if (!name) return std::nullopt;
  int64_t n[6];
  for (int i = 0; i < 6; ++i) {
    auto x = SNum(p[i + 1]);
    if (!x) return std::nullopt;
    n[i] = *x;
  }
  return Form{FORM_PRINTER, *name, SIZEL{LONG(n[0]), LONG(n[1])}, RECTL{LONG(n[2]), LONG(n[3]), LONG(n[4]), LONG(n[5])}};
}

}  // namespace

DataValue* PrinterRecord::FindData(std::u16string_view n) {
  for (auto& d : data)
    if (zv::EqualsNoCase(d.name, n)) return &d;
  return nullptr;
}

bool ValidPrinterName(std::u16string_view name) {
  if (name.empty() || name.size() > 220 || HasBadChars(name)) return false;
  if (name.substr(0, 2) == u"\\\\") {
    // A connection: "\\server\queue", both parts present, nothing more.
    auto rest = name.substr(2);
    size_t bs = rest.find(u'\\');
    if (bs == 0 || bs == std::u16string_view::npos || bs + 1 >= rest.size()) return false;
    auto queue = rest.substr(bs + 1);
    return queue.find(u'\\') == std::u16string_view::npos && queue.find(u',') == std::u16string_view::npos &&
           rest.substr(0, bs).find(u',') == std::u16string_view::npos;
  }
  return name.find_first_of(u"\\,") == std::u16string_view::npos;
}

bool ValidDriverName(std::u16string_view name) {
  return !name.empty() && name.size() <= 220 && !HasBadChars(name) &&
         name.find_first_of(u"\\/,:*?\"<>|") == std::u16string_view::npos && name != u"." && name != u"..";
}

bool ValidPortName(std::u16string_view name) {
  return !name.empty() && name.size() <= 259 && !HasBadChars(name) && name.find(u',') == std::u16string_view::npos;
}

std::string FolderName(std::u16string_view name) {
  std::string out, folded = zv::ToUtf8(zv::ToLower(name));
  for (unsigned char c : folded) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || (c == '.' && !out.empty())) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  // File names stop at 255 bytes: a long name keeps its start and gets a hash
  // of the whole name (FNV-1a), so it stays unique and found again.
  constexpr size_t kMaxFolderName = 180;
  if (out.size() > kMaxFolderName) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : folded) h = (h ^ c) * 1099511628211ull;
    size_t keep = 160;
    if (out[keep - 1] == '%')
      keep -= 1;  // never cut inside a %XX escape
    else if (out[keep - 2] == '%')
      keep -= 2;
    out.resize(keep);
    out += '~';
    for (int i = 15; i >= 0; --i) out += kHex[(h >> (i * 4)) & 15];
  }
  return out;
}

namespace {
// The spool folder's text with the names after it, made into one path: a
// record's or lock's path is asked for at every read of a printer (thirty a
// PrintTicket query), and each `/` of a path parses the whole path again.
// The names are folder names or plain file names, never "." or "..".
std::filesystem::path InSpool(std::initializer_list<std::string_view> names) {
  std::string text = zv::RootText();
  text.reserve(text.size() + 64);
  if (text.empty() || text.back() != '/') text += '/';
  text += "spool";
  for (std::string_view name : names) {
    text += '/';
    text += name;
  }
  return std::filesystem::path(std::move(text));
}
}  // namespace

std::filesystem::path SpoolDir() { return InSpool({}); }
std::filesystem::path PrinterDir(std::u16string_view printer) { return InSpool({"printers", FolderName(printer)}); }
std::filesystem::path PrinterRecordFile(std::u16string_view printer) {
  return InSpool({"printers", FolderName(printer), "printer.rec"});
}
std::filesystem::path LockDir(DWORD* error) {
  const std::filesystem::path locks = InSpool({"locks"});
  DWORD rc = ERROR_SUCCESS;
  // The folder is there, a folder and closed to others for every call but
  // the first: one look at it says so (an attempt to make it first cost a
  // second call on every lock). Anything else goes the way that makes it.
  struct stat seen;
  if (::lstat(locks.c_str(), &seen) == 0 && S_ISDIR(seen.st_mode) && (seen.st_mode & 077) == 0) {
    if (error) *error = rc;
    return locks;
  }
  // The spool folder is made only when the locks folder cannot be: it is
  // there for every call but the first, and looking at each of its parents
  // on every lock was a fifth of the spooler's calls' time.
  int made = ::mkdir(locks.c_str(), 0700);
  int why = made == 0 ? 0 : errno;
  if (made != 0 && why != EEXIST) {
    if (!zv::CreateDirectories(SpoolDir(), 0770)) {
      if (error) *error = GetLastError() ? GetLastError() : ERROR_PATH_NOT_FOUND;
      return locks;
    }
    made = ::mkdir(locks.c_str(), 0700);
    why = made == 0 ? 0 : errno;
  }
  if (made == 0) {
    ::chmod(locks.c_str(), 0700);  // whatever the umask
  } else if (why != EEXIST) {
    rc = zv::Win32ErrorFromErrno(why);
  } else {
    struct stat st;
    if (::lstat(locks.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      rc = ERROR_ACCESS_DENIED;
    else if ((st.st_mode & 077) && (st.st_uid != ::geteuid() || ::chmod(locks.c_str(), 0700) != 0))
      rc = ERROR_ACCESS_DENIED;  // open to others and not ours to close
  }
  if (error) *error = rc;
  return locks;
}
std::filesystem::path PrinterLockFile(std::u16string_view printer) {
  std::string text = LockDir().native();
  text += "/printer-";
  text += FolderName(printer);
  text += ".lock";
  return std::filesystem::path(std::move(text));
}
std::filesystem::path JobRecordFile(std::u16string_view printer, DWORD id) {
  return PrinterDir(printer) / "jobs" / (std::to_string(id) + ".job");
}
std::filesystem::path JobDataFile(std::u16string_view printer, DWORD id) {
  return PrinterDir(printer) / "jobs" / (std::to_string(id) + ".spl");
}

namespace {

// The printers', drivers' and jobs' records as last parsed in this process,
// keyed by the file's path and held against the whole text read from it: a
// record read again with the same text is handed out without parsing it again
// (a settings session reads one printer's record dozens of times, every
// opening of a printer's UI core reads its driver's, and every step of a job
// its job's). Any change of the
// file, by this process or another, changes the text and parses it afresh.
template <class Record>
class ParsedRecords {
public:
  explicit ParsedRecords(DWORD (*parse)(const std::string&, Record&)) : parse_(parse) {}
  // The record parsed from text; ERROR_SUCCESS or the parse's error.
  DWORD Parse(const std::string& file, const std::string& text, Record& out) {
    if (std::shared_ptr<const Record> kept = kept_.Find(file, text)) {
      out = *kept;
      return ERROR_SUCCESS;
    }
    Record r;
    if (DWORD rc = parse_(text, r)) return rc;
    kept_.Store(file, text, std::make_shared<const Record>(r));
    out = std::move(r);
    return ERROR_SUCCESS;
  }

private:
  DWORD (*parse_)(const std::string&, Record&);
  zv::ContentCache<std::string, Record> kept_{16};
};

ParsedRecords<PrinterRecord>& Parsed() {
  static auto* parsed = new ParsedRecords<PrinterRecord>(ParsePrinter);  // used until the process ends
  return *parsed;
}

ParsedRecords<DriverRecord>& ParsedDrivers() {
  static auto* parsed = new ParsedRecords<DriverRecord>(ParseDriver);  // used until the process ends
  return *parsed;
}

// The printers' records as last read in this process, by file, each kept
// with the file's identity (device, inode, size, modification and change
// times) while the file is that same file: a later read looks at the file's
// status alone and hands the kept record out while the identity is the one
// it was read under (a job reads its printer's record some forty times).
// Only a record whose file had settled is kept: its identity the same before
// and after the read, and its change time more than a second before the read.
// Every write of a record (this process's or another's) is a new file renamed
// over the old one, a new inode; a file written in place after the read
// cannot keep a change time a second older than the read. So any change is
// seen at the next read.
class KeptPrinterRecords {
public:
  std::shared_ptr<const PrinterRecord> Find(const std::string& file, const zv::FileIdentity& now) {
    std::lock_guard<std::mutex> hold(lock_);
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
      if (it->file != file) continue;
      if (!(it->identity == now)) return nullptr;
      kept_.splice(kept_.begin(), kept_, it);
      return it->record;
    }
    return nullptr;
  }
  void Keep(const std::string& file, const zv::FileIdentity& identity, std::shared_ptr<const PrinterRecord> record) {
    std::list<Entry> dropped;  // freed after the lock is let go
    std::lock_guard<std::mutex> hold(lock_);
    for (auto it = kept_.begin(); it != kept_.end();) {
      auto next = std::next(it);
      if (it->file == file) dropped.splice(dropped.end(), kept_, it);
      it = next;
    }
    kept_.push_front(Entry{file, identity, std::move(record)});
    while (kept_.size() > kMost) dropped.splice(dropped.end(), kept_, std::prev(kept_.end()));
  }

private:
  struct Entry {
    std::string file;
    zv::FileIdentity identity;
    std::shared_ptr<const PrinterRecord> record;
  };
  static constexpr size_t kMost = 16;
  std::mutex lock_;
  std::list<Entry> kept_;
};

KeptPrinterRecords& KeptPrinters() {
  static auto* kept = new KeptPrinterRecords;  // used until the process ends
  return *kept;
}

}  // namespace

bool ReadKeptPrinter(std::u16string_view name, PrinterRecord& out) {
  if (!ValidPrinterName(name)) return false;
  const std::string key = PrinterRecordFile(name).string();
  zv::FileIdentity now;
  if (!zv::FileIdentityOf(key.c_str(), &now)) return false;
  std::shared_ptr<const PrinterRecord> kept = KeptPrinters().Find(key, now);
  if (!kept || !zv::EqualsNoCase(kept->name, name)) return false;
  out = *kept;
  return true;
}

DWORD ReadPrinter(std::u16string_view name, PrinterRecord& out) {
  if (!ValidPrinterName(name)) return ERROR_INVALID_PRINTER_NAME;
  const std::filesystem::path file = PrinterRecordFile(name);
  const std::string key = file.string();
  zv::FileIdentity before;
  const bool known = zv::FileIdentityOf(key.c_str(), &before);
  if (known) {
    if (std::shared_ptr<const PrinterRecord> kept = KeptPrinters().Find(key, before)) {
      if (!zv::EqualsNoCase(kept->name, name)) return ERROR_INVALID_DATA;
      out = *kept;
      return ERROR_SUCCESS;
    }
  }
  std::string text;
  if (DWORD rc = LoadText(file, ERROR_INVALID_PRINTER_NAME, text)) return rc;
  const int64_t read = zv::FileClockNowNs();
  PrinterRecord r;
  if (DWORD rc = Parsed().Parse(key, text, r)) return rc;
  zv::FileIdentity after;
  if (known && zv::FileIdentityOf(key.c_str(), &after) && zv::SettledRead(before, after, read))
    KeptPrinters().Keep(key, before, std::make_shared<const PrinterRecord>(r));
  if (!zv::EqualsNoCase(r.name, name)) return ERROR_INVALID_DATA;
  out = std::move(r);
  return ERROR_SUCCESS;
}

DWORD ParsePrinter(const std::string& text, PrinterRecord& out) {
  auto parsed = ParseLines(text, kPrinterHeader);
  if (!parsed) return ERROR_INVALID_DATA;
  const Lines& l = *parsed;
  PrinterRecord r;
  bool haveName = false, haveDriver = false, havePort = false;
  for (auto& [k, v] : l.kv) {
    if (k == "Data") {
      auto p = Split(v, ',');
      if (p.size() != 3) return ERROR_INVALID_DATA;
      auto type = Num(p[0]);
      auto n = Unesc(p[1]);
      auto bytes = Unhex(p[2]);
      if (!type || *type > 0xFFFFFFFFull || !n || !bytes) return ERROR_INVALID_DATA;
      r.data.push_back(DataValue{*n, DWORD(*type), std::move(*bytes)});
    } else if (k == "Form") {
      auto f = FormFrom(v);
      if (!f) return ERROR_INVALID_DATA;
      r.forms.push_back(*f);
    } else if (k == "DevMode") {
      auto b = UnhexDevmode(DevmodeOf::Printer, v);
      if (!b) return ERROR_INVALID_DATA;
      r.devmode = std::move(*b);
    } else if (k == "Attributes" || k == "RefuseAdminister") {
      auto n = Num(v);
      if (!n || *n > 0xFFFFFFFFull) return ERROR_INVALID_DATA;
      if (k == "Attributes")
        r.attributes = DWORD(*n);
      else
        r.refuseAdminister = *n != 0;
    } else {
      auto t = Unesc(v);
      if (!t) return ERROR_INVALID_DATA;
      if (k == "Name") r.name = *t, haveName = true;
      else if (k == "Driver") r.driver = *t, haveDriver = true;
      else if (k == "Port") r.port = *t, havePort = true;
      else if (k == "Comment") r.comment = *t;
      else if (k == "Location") r.location = *t;
    }
  }
  if (!haveName || !haveDriver || !havePort || !ValidPrinterName(r.name)) return ERROR_INVALID_DATA;
  out = std::move(r);
  return ERROR_SUCCESS;
}

DWORD WritePrinterRecord(const PrinterRecord& r) {
  Lines l;
  l.Add("Name", Esc(r.name));
  l.Add("Driver", Esc(r.driver));
  l.Add("Port", Esc(r.port));
  l.Add("Comment", Esc(r.comment));
  l.Add("Location", Esc(r.location));
  l.Add("Attributes", std::to_string(r.attributes));
  l.Add("RefuseAdminister", r.refuseAdminister ? "1" : "0");
  if (!r.devmode.empty()) l.Add("DevMode", HexDevmode(DevmodeOf::Printer, r.devmode));
  for (auto& d : r.data) l.Add("Data", std::to_string(d.type) + "," + Esc(d.name) + "," + Hex(d.bytes));
  for (auto& f : r.forms) l.Add("Form", FormText(f));
  return Store(PrinterDir(r.name) / "printer.rec", l.Text(kPrinterHeader));
}

DWORD ReadDriver(std::u16string_view name, DriverRecord& out) {
  if (!ValidDriverName(name)) return ERROR_UNKNOWN_PRINTER_DRIVER;
  const std::filesystem::path file = InSpool({"drivers", FolderName(name) + ".rec"});
  std::string text;
  if (DWORD rc = LoadText(file, ERROR_UNKNOWN_PRINTER_DRIVER, text)) return rc;
  DriverRecord r;
  if (DWORD rc = ParsedDrivers().Parse(file.string(), text, r)) return rc;
  if (!zv::EqualsNoCase(r.spec.name, name)) return ERROR_INVALID_DATA;
  out = std::move(r);
  return ERROR_SUCCESS;
}

DWORD ParseDriver(const std::string& text, DriverRecord& out) {
  auto parsed = ParseLines(text, kDriverHeader);
  if (!parsed) return ERROR_INVALID_DATA;
  const Lines& l = *parsed;
  DriverRecord r;
  for (auto& [k, v] : l.kv) {
    if (k == "Version" || k == "Installed") {
      auto n = Num(v);
      if (!n) return ERROR_INVALID_DATA;
      if (k == "Version") r.spec.version = DWORD(*n);
      else r.installed = *n;
      continue;
    }
    auto t = Unesc(v);
    if (!t) return ERROR_INVALID_DATA;
    if (k == "Name") r.spec.name = *t;
    else if (k == "DriverFile") r.spec.driverFile = *t;
    else if (k == "DataFile") r.spec.dataFile = *t;
    else if (k == "ConfigFile") r.spec.configFile = *t;
    else if (k == "HelpFile") r.spec.helpFile = *t;
    else if (k == "Dependent") r.spec.dependentFiles.push_back(*t);
    else if (k == "Monitor") r.spec.monitorName = *t;
    else if (k == "DefaultDataType") r.spec.defaultDataType = *t;
    else if (k == "Manufacturer") r.spec.manufacturer = *t;
    else if (k == "HardwareId") r.spec.hardwareId = *t;
    else if (k == "Provider") r.spec.provider = *t;
  }
  if (!ValidDriverName(r.spec.name)) return ERROR_INVALID_DATA;
  out = std::move(r);
  return ERROR_SUCCESS;
}

DWORD WriteDriver(const DriverRecord& r) {
  Lines l;
  const DriverSpec& s = r.spec;
  l.Add("Name", Esc(s.name));
  l.Add("Version", std::to_string(s.version));
  l.Add("Installed", std::to_string(r.installed));
  l.Add("DriverFile", Esc(s.driverFile));
  l.Add("DataFile", Esc(s.dataFile));
  l.Add("ConfigFile", Esc(s.configFile));
  l.Add("HelpFile", Esc(s.helpFile));
  for (auto& d : s.dependentFiles) l.Add("Dependent", Esc(d));
  l.Add("Monitor", Esc(s.monitorName));
  l.Add("DefaultDataType", Esc(s.defaultDataType));
  l.Add("Manufacturer", Esc(s.manufacturer));
  l.Add("HardwareId", Esc(s.hardwareId));
  l.Add("Provider", Esc(s.provider));
  return Store(SpoolDir() / "drivers" / (FolderName(s.name) + ".rec"), l.Text(kDriverHeader));
}

DWORD ReadPorts(std::vector<PortRecord>& out) {
  std::string text;
  DWORD rc = LoadText(SpoolDir() / "ports.rec", ERROR_FILE_NOT_FOUND, text);
  out.clear();
  if (rc == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (rc) return rc;
  return ParsePorts(text, out);
}

DWORD ParsePorts(const std::string& text, std::vector<PortRecord>& out) {
  auto parsed = ParseLines(text, kPortsHeader);
  if (!parsed) return ERROR_INVALID_DATA;
  const Lines& l = *parsed;
  out.clear();
  for (auto& [k, v] : l.kv) {
    if (k != "Port") continue;
    auto p = Split(v, ',');
    if (p.size() == 3 && p[0] == "monitor") {
      auto n = Unesc(p[1]), m = Unesc(p[2]);
      if (!n || !m || !ValidMonitorName(*m)) return ERROR_INVALID_DATA;
      out.push_back(PortRecord{*n, PortKind::Monitor, *m});
      continue;
    }
    if (p.size() != 2) return ERROR_INVALID_DATA;
    auto n = Unesc(p[1]);
    if (!n) return ERROR_INVALID_DATA;
    PortKind kind;
    if (p[0] == "file") kind = PortKind::File;
    else if (p[0] == "nul") kind = PortKind::Nul;
    else if (p[0] == "tcp") kind = PortKind::TcpIp;
    else return ERROR_INVALID_DATA;
    out.push_back(PortRecord{*n, kind});
  }
  return ERROR_SUCCESS;
}

DWORD WritePorts(const std::vector<PortRecord>& ports) {
  Lines l;
  for (auto& p : ports) {
    if (p.kind == PortKind::Monitor) {
      l.Add("Port", "monitor," + Esc(p.name) + "," + Esc(p.monitor));
      continue;
    }
    const char* kind = p.kind == PortKind::File ? "file" : p.kind == PortKind::Nul ? "nul" : "tcp";
    l.Add("Port", std::string(kind) + "," + Esc(p.name));
  }
  return Store(SpoolDir() / "ports.rec", l.Text(kPortsHeader));
}

DWORD ReadJob(std::u16string_view printer, DWORD id, JobRecord& out) {
  // A job's record is read again at every step of the job (its DEVMODE
  // parsed from hexadecimal digits each time): the record parsed from the
  // same text is handed out again.
  static auto* parsed = new ParsedRecords<JobRecord>(ParseJob);  // used until the process ends
  const std::filesystem::path file = JobRecordFile(printer, id);
  std::string text;
  if (DWORD rc = LoadText(file, ERROR_INVALID_PARAMETER, text)) return rc;
  JobRecord r;
  if (DWORD rc = parsed->Parse(file.string(), text, r)) return rc;
  if (r.id == 0) return ERROR_INVALID_DATA;
  out = std::move(r);
  return ERROR_SUCCESS;
}

DWORD ParseJob(const std::string& text, JobRecord& out) {
  auto parsed = ParseLines(text, kJobHeader);
  if (!parsed) return ERROR_INVALID_DATA;
  const Lines& l = *parsed;
  JobRecord j;
  for (auto& [k, v] : l.kv) {
    if (k == "Id" || k == "Status" || k == "Priority" || k == "Pages" || k == "Size" || k == "Submitted") {
      auto n = Num(v);
      if (!n) return ERROR_INVALID_DATA;
      if (k == "Id") j.id = DWORD(*n);
      else if (k == "Status") j.status = DWORD(*n);
      else if (k == "Priority") j.priority = DWORD(*n);
      else if (k == "Pages") j.pages = DWORD(*n);
      else if (k == "Size") j.size = *n;
      else j.submitted = *n;
    } else if (k == "DevMode") {
      auto b = UnhexDevmode(DevmodeOf::Job, v);
      if (!b) return ERROR_INVALID_DATA;
      j.devmode = std::move(*b);
    } else {
      auto t = Unesc(v);
      if (!t) return ERROR_INVALID_DATA;
      if (k == "Document") j.document = *t;
      else if (k == "User") j.user = *t;
      else if (k == "Machine") j.machine = *t;
      else if (k == "Datatype") j.datatype = *t;
      else if (k == "OutputFile") j.outputFile = *t;
      else if (k == "StatusText") j.statusText = *t;
      else if (k == "Owner") j.owner = zv::ToUtf8(*t);
    }
  }
  if (j.id == 0) return ERROR_INVALID_DATA;
  out = std::move(j);
  return ERROR_SUCCESS;
}

DWORD WriteJob(std::u16string_view printer, const JobRecord& j) {
  Lines l;
  l.Add("Id", std::to_string(j.id));
  l.Add("Document", Esc(j.document));
  l.Add("User", Esc(j.user));
  l.Add("Machine", Esc(j.machine));
  l.Add("Datatype", Esc(j.datatype));
  l.Add("OutputFile", Esc(j.outputFile));
  l.Add("StatusText", Esc(j.statusText));
  l.Add("Status", std::to_string(j.status));
  l.Add("Priority", std::to_string(j.priority));
  l.Add("Pages", std::to_string(j.pages));
  l.Add("Size", std::to_string(j.size));
  l.Add("Submitted", std::to_string(j.submitted));
  if (!j.devmode.empty()) l.Add("DevMode", HexDevmode(DevmodeOf::Job, j.devmode));
  if (!j.owner.empty()) l.Add("Owner", Esc(zv::ToU16(j.owner)));
  return Store(JobRecordFile(printer, j.id), l.Text(kJobHeader));
}

std::vector<DWORD> ListJobIds(std::u16string_view printer) {
  std::vector<DWORD> ids;
  std::error_code ec;
  for (auto& e : std::filesystem::directory_iterator(PrinterDir(printer) / "jobs", ec)) {
    auto n = e.path().filename().string();
    if (n.size() < 5 || n.substr(n.size() - 4) != ".job") continue;
    auto v = Num(std::string_view(n).substr(0, n.size() - 4));
    if (v && *v > 0 && *v <= 0xFFFFFFFFull) ids.push_back(DWORD(*v));
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

namespace {
// The names ("Name" lines) the record files of a folder hold, in name order;
// recordOf gives an entry's record file, or an empty path to pass it over.
template <class RecordOf>
std::vector<std::u16string> ListRecordNames(const std::filesystem::path& folder, const char* header,
                                            RecordOf recordOf) {
  std::vector<std::u16string> names;
  std::error_code ec;
  for (auto& e : std::filesystem::directory_iterator(folder, ec)) {
    std::filesystem::path file = recordOf(e.path());
    if (file.empty()) continue;
    Lines l;
    if (Load(file, header, ERROR_FILE_NOT_FOUND, l)) continue;
    for (auto& [k, v] : l.kv)
      if (k == "Name") {
        if (auto n = Unesc(v)) names.push_back(*n);
        break;
      }
  }
  std::sort(names.begin(), names.end(), [](auto& a, auto& b) { return zv::CompareNoCase(a, b) < 0; });
  return names;
}
}  // namespace

std::vector<std::u16string> ListPrinterNames() {
  return ListRecordNames(SpoolDir() / "printers", kPrinterHeader,
                         [](const std::filesystem::path& p) { return p / "printer.rec"; });
}

std::vector<std::u16string> ListDriverNames() {
  return ListRecordNames(SpoolDir() / "drivers", kDriverHeader, [](const std::filesystem::path& p) {
    return p.extension() == ".rec" ? p : std::filesystem::path();
  });
}

std::u16string TcpPortKey(std::u16string_view port) {
  return u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\" + std::u16string(port);
}

namespace {
// The start time of a process (clock ticks since boot), 0 when it is gone.
uint64_t StartTime(long pid) {
  auto text = zv::ReadWholeFile("/proc/" + std::to_string(pid) + "/stat", 4096);
  if (!text) return 0;
  size_t close = text->rfind(')');
  if (close == std::string::npos) return 0;
  // Fields after the name: state is field 3, the start time field 22.
  auto fields = Split(std::string_view(*text).substr(close + 2), ' ');
  if (fields.size() < 20 || fields[0] == "Z" || fields[0] == "X") return 0;  // a zombie has ended
  auto v = Num(fields[19]);
  return v ? *v : 0;
}
}  // namespace

std::string ProcessTag() {
  return std::to_string(::getpid()) + " " + std::to_string(StartTime(::getpid()));
}

bool ProcessAlive(const std::string& tag) {
  auto parts = Split(tag, ' ');
  if (parts.size() != 2) return false;
  auto pid = Num(parts[0]);
  auto start = Num(parts[1]);
  if (!pid || !start || *pid == 0 || *pid > 0x3FFFFFFF) return false;
  uint64_t now = StartTime(long(*pid));
  return now != 0 && now == *start;
}

std::u16string MachineName() {
  char host[256] = {};
  if (gethostname(host, sizeof(host) - 1) != 0 || !host[0]) return u"\\\\LOCALHOST";
  std::string h(host);
  if (auto dot = h.find('.'); dot != std::string::npos) h.resize(dot);
  std::transform(h.begin(), h.end(), h.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return u"\\\\" + zv::ToU16(h);
}

std::u16string UserName() {
  struct passwd pw;
  struct passwd* res = nullptr;
  char buf[4096];
  if (getpwuid_r(geteuid(), &pw, buf, sizeof(buf), &res) == 0 && res && res->pw_name) return zv::ToU16(res->pw_name);
  return u"user";
}

// ---- Records saved and put back (an install that cannot finish) ------------------
SavedRecords SaveRecords(std::u16string_view driver, const std::vector<std::u16string>& printers) {
  SavedRecords saved;
  std::vector<std::filesystem::path> files = {SpoolDir() / "ports.rec"};
  if (ValidDriverName(driver)) files.push_back(SpoolDir() / "drivers" / (FolderName(driver) + ".rec"));
  for (const auto& p : printers)
    if (ValidPrinterName(p)) files.push_back(PrinterDir(p) / "printer.rec");
  zv::FileLock lock(LockDir() / "spool.lock", false);
  for (const auto& f : files) {
    auto text = zv::ReadWholeFile(f);
    saved.files.emplace_back(f, text);
  }
  return saved;
}

DWORD RestoreRecords(const SavedRecords& saved) {
  // Best effort under the spooler's lock: the records go back even where the
  // lock is what failed.
  zv::FileLock lock(LockDir() / "spool.lock", true);
  DWORD first = ERROR_SUCCESS;
  std::error_code ec;
  for (const auto& [file, text] : saved.files) {
    DWORD rc = ERROR_SUCCESS;
    if (text) {
      rc = Store(file, *text);
    } else if (file.filename() == "printer.rec") {
      // A printer the install added: its folder goes.
      if (file.parent_path().parent_path() == SpoolDir() / "printers") std::filesystem::remove_all(file.parent_path(), ec);
    } else {
      std::filesystem::remove(file, ec);
    }
    if (rc && !first) first = rc;
  }
  return first;
}

}  // namespace zv::spool
