/*
 * Gives each test case its own directory tree as ZV_ROOT and feeds hooked jobs with streams made
 * by the SpoolStream writer. A Machine moves to a new root, installs driver, port and printer in
 * that order and starts a spooler document, whose printer handle and job id the tests pass to
 * SplStartDoc. The stream builders return bytes that Deliver pushes into the job; afterwards the
 * control file is parsed back into a short text for comparison. The root is an environment
 * variable shared by the whole process, so preparing another one redirects later lookups of
 * ZV_ROOT too.
 */
#include "spool/tests/spool_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/spool/monitorports.h"
#include "render/spoolstream/page_head.h"
#include "render/spoolstream/writer.h"
#include "spool/control.h"
#include "spool/control_walk.h"
#include "spool/entry_points.h"
#include "spool/store_values.h"
#include "spool/work_files.h"

namespace zv::spl::test {

namespace fs = std::filesystem;
namespace ph = spoolstream::pagehead;

// The base is taken from ZV_ROOT on the first call alone, because this function overwrites the
// variable; reading it again would nest each root in the one before. With base /tmp/r and process
// 120 the roots are /tmp/r/case120-0, /tmp/r/case120-1 and so on.
void FreshRoot() {
  static std::string base;
  static std::atomic<int> n{0};
  if (base.empty()) {
    const char* e = std::getenv("ZV_ROOT");
    base = e && *e ? e : (fs::current_path() / "spool-test-root").string();
    // The machines of earlier runs of this program are of no further use:
    // drop them so repeated runs do not fill the disk.
    const std::string mine = "case" + std::to_string(::getpid()) + "-";
    // A base that does not exist yet sets ec and yields the end iterator, so the sweep is skipped.
    std::error_code ec;
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      // rfind with position 0 is a prefix test. The dash that ends `mine` matters: process 12 must
      // not take case123-0 for its own.
      if (name.rfind("case", 0) == 0 && name.rfind(mine, 0) != 0) {
        std::error_code rm;
        fs::remove_all(it->path(), rm);
      }
    }
  }
  std::string root = base + "/case" + std::to_string(::getpid()) + "-" + std::to_string(n++);
  std::error_code ec;
  // An earlier process with the same id may have left a root of this name, which the sweep spares
  // as this program's own.
  fs::remove_all(root, ec);
  fs::create_directories(root, ec);
  ::setenv("ZV_ROOT", root.c_str(), 1);
}

bool FreshRootFrom(const std::string& name, const std::function<bool()>& prepare) {
  struct Pattern {
    std::string root;
    bool ok = false;
  };
  // The patterns are removed when the program ends (a failed preparation's
  // is kept to look at), as a passed case's root is.
  static struct Patterns : std::map<std::string, Pattern> {
    ~Patterns() {
      for (const auto& [n, p] : *this) {
        std::error_code ec;
        if (p.ok) fs::remove_all(p.root, ec);
      }
    }
  } patterns;
  // The entry is stored before the preparation runs and ok starts as false, so a failure is
  // remembered and not tried again.
  auto [at, first] = patterns.try_emplace(name);
  if (first) {
    FreshRoot();
    at->second.root = std::getenv("ZV_ROOT");
    at->second.ok = prepare();
  }
  // Moves ZV_ROOT off the pattern even when the preparation failed; otherwise the case would write
  // into the pattern that later calls copy.
  FreshRoot();
  if (!at->second.ok) return false;
  std::error_code ec;
  fs::copy(at->second.root, std::getenv("ZV_ROOT"), fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  return !ec;
}

Machine::Machine(zv::spool::PortKind kind, const std::u16string& portName, const std::u16string& monitor,
                 const std::u16string& printerNameIn)
    : printerName(printerNameIn) {
  using namespace zv::spool;
  // Comes before the store, driver and port calls, so that what they write lands in the new root.
  FreshRoot();
  // The settings store exists (a missing store file makes every read retry).
  StoreWriteDword("SOFTWARE\\ZAVRO\\PRINTER", "Fixture", 1);
  const std::u16string driver = u"ZV Test Driver";
  fs::path folder = DriverFolder(driver);
  fs::create_directories(folder);
  driverFolder = folder;
  std::ofstream(folder / "zv.ini") << "[User Mode Printer Driver Information]\r\nModelName=ZV-TEST\r\n";
  std::ofstream(folder / "zvrender.so") << "x";
  std::ofstream(folder / "zvui.so") << "x";
  DriverSpec d;
  d.name = driver;
  d.driverFile = u"zvrender.so";
  d.dataFile = u"zv.ini";
  d.configFile = u"zvui.so";
  InstallDriver(d);
  PortSpec p;
  p.name = portName;
  p.kind = kind;
  // A file port is named by its output path, so portName is ignored for this kind, the default
  // FILE1: included.
  if (kind == PortKind::File) p.name = u"C:\\out\\port.prn";
  if (kind == PortKind::TcpIp) p.address = u"127.0.0.1";
  if (kind == PortKind::Monitor) p.monitor = monitor;
  fs::create_directories(zv::MapPath(std::u16string_view(u"C:\\out")));
  AddPort(p);
  PrinterSpec s;
  s.name = printerName;
  s.driver = driver;
  s.port = p.name;
  AddPrinter(s);
  // OpenPrinterW takes a non-const string, so it gets a copy and not the member.
  std::u16string name = printerName;
  OpenPrinterW(name.data(), &printer, nullptr);
  DOC_INFO_1W di{const_cast<LPWSTR>(u"test document"), nullptr, nullptr};
  jobId = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&di));
  if (kind == PortKind::File) portFile = zv::MapPath(std::u16string_view(p.name)).string();
  if (kind == PortKind::Monitor) portFile = MonitorPortTarget(p.name).string();
}

// Ends the document before closing its handle. A job from SplStartDoc is not closed here: the test
// does that itself while the Machine still lives.
Machine::~Machine() {
  if (printer) {
    EndDocPrinter(printer);
    ClosePrinter(printer);
  }
}

// The edits run last, so they override the base values. Each call starts from the base again: a
// changed record must repeat whatever earlier edits it means to keep.
std::vector<uint8_t> Settings(const std::function<void(jsr::Editor&)>& edit) {
  std::vector<uint8_t> rec(jsr::kSize, 0);
  jsr::InitRecord(rec);
  jsr::Editor e(rec);
  e.U16(jsr::kCopies, 1);
  e.U16(jsr::kOrientation, 1);
  e.U32(jsr::kPrintableWidth, 4800);
  e.U32(jsr::kPrintableHeight, 6800);
  e.U32(jsr::kSheetWidth, 4800);
  e.U32(jsr::kSheetHeight, 6800);
  e.U16(jsr::kPaperCode, 9);
  if (edit) edit(e);
  return rec;
}

std::vector<uint8_t> SettingsBlock(uint8_t kind, const std::vector<uint8_t>& record, size_t extra) {
  spoolstream::MemorySink sink;
  spoolstream::SpoolStreamWriter w(&sink);
  std::vector<uint8_t> ex(extra, 0xEE);
  w.Settings(kind, record, ex);
  return sink.bytes;
}

// A call may take part of the block: if 1000 of 7424 bytes are taken, the next call offers the
// other 6424. A call that succeeds but takes nothing counts as failure, or the loop would not end.
// Empty input succeeds without a call.
bool Deliver(void* job, const std::vector<uint8_t>& bytes) {
  size_t pos = 0;
  while (pos < bytes.size()) {
    DWORD written = 0;
    if (!SplWrite(job, bytes.data() + pos, static_cast<DWORD>(bytes.size() - pos), &written) || written == 0)
      return false;
    pos += written;
  }
  return true;
}

// The marker shifts the rectangle, so pages differ in content: 3 gives left 3 and right 13. The
// number shown in the readable text comes from the page file's head, not from here.
std::vector<uint8_t> PageRecords(int marker) {
  spoolstream::MemorySink sink;
  spoolstream::SpoolStreamWriter w(&sink);
  w.PageStart();
  const spoolstream::Rect r[1] = {{marker, 0, marker + 10, 10}};
  w.Rectangles(r, spoolstream::kDrawFill | 1);
  w.PageEnd();
  return sink.bytes;
}

// When the start or the delivery fails, SplEndPage is not called.
bool PrintPage(void* job, int marker) {
  if (!SplStartPage(job)) return false;
  if (!Deliver(job, PageRecords(marker))) return false;
  return SplEndPage(job);
}

// No path or an unreadable file gives an empty list, which a test sees as an empty text and not as
// an error.
std::vector<uint8_t> ControlOps(const SplJob& job, bool group) {
  const ControlFile& f = group ? job.group : job.control;
  if (f.path.empty()) return {};
  auto bytes = ReadWorkFile(f.path);
  if (!bytes) return {};
  auto ops = PublishedOps(*bytes, f.length.load());
  return std::vector<uint8_t>(ops.begin(), ops.end());
}

std::string ReadableOps(const SplJob& job, const std::vector<uint8_t>& ops) {
  std::vector<ControlOp> list;
  std::string err;
  size_t at = 0;
  // A parse failure does not stop the output: the entries in the list are still printed and the
  // error text follows after "!".
  bool ok = ParseControl(ops, &list, &err, &at);
  std::string out;
  for (const ControlOp& op : list) {
    if (!out.empty()) out += ' ';
    switch (op.opcode) {
      case kOpPage:
        if (op.name.empty()) {
          out += "b";
        } else if (auto head = ReadWorkFileHead(job, op.name, ph::kSize)) {
          out += std::to_string(le::geti32(head->data(), ph::kPageNumber));
        } else {
          // A page whose head cannot be read shows as "?" and its file name, so a comparison fails
          // with the name in view.
          out += "?" + op.name;
        }
        break;
      case kOpBlankSettings: out += "s"; break;
      case kOpEndRecord: out += "|"; break;
      case kOpCollate: out += "c" + std::to_string(op.value); break;
      case kOpManualDuplex: out += "m" + std::to_string(op.value); break;
      case kOpSettings: out += "set"; break;
      case kOpMark: out += "^"; break;
      case kOpEndJob: out += "end"; break;
      case kOpSection: out += "/"; break;
    }
  }
  if (!ok) out += " !" + err;
  return out;
}

std::string Readable(const SplJob& job, bool group) { return ReadableOps(job, ControlOps(job, group)); }

std::vector<std::string> WorkFiles(const SplJob& job) { return WorkFilesIn(job.workFolder); }

// The names come in directory order, which is unspecified, so sort them before comparing. A
// missing folder gives an empty list.
std::vector<std::string> WorkFilesIn(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(zv::MapPath(std::string_view(folder)), ec))
    if (e.is_regular_file()) out.push_back(e.path().filename().string());
  return out;
}

}  // namespace zv::spl::test
