/*
 * Drives the printing calls from opening a printer to the bytes that arrive at its port, and
 * checks what is left on disk in between. The Spool fixture starts each test on a fresh root with
 * one driver, two ports and one printer. Its Print helper spools a document but leaves it open, so
 * the test decides whether EndDocPrinter, AbortPrinter or SetJobW settles the job. Trouble is
 * staged with a write fault hook, with forked children that kill themselves and with records
 * edited on disk. The root folder is the state shared between handles and processes, and a hook
 * stays set until it is replaced, so tests that go on printing reset it.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/registry/filelock.h"
#include "platform/registry/registry.h"
#include "platform/spool/internal.h"
#include "platform/spool/spool.h"
#include "platform/spool/tests/spool_machine.h"

namespace {

using namespace zv::spool;

// Gives an empty string for a file that cannot be read as well as for an empty one. A test that
// must tell the two apart checks that the file exists instead.
std::string Slurp(const std::filesystem::path& p) {
  auto t = zv::ReadWholeFile(p);
  return t ? *t : std::string();
}

// Rewrites the record file in place, one line replaced by another of the same
// length: the same inode, size and time stamps, so that only its text tells
// a reader that it changed.
void RewriteInPlace(const std::filesystem::path& rec, const std::string& line, const std::string& with) {
  // A fatal assertion only returns from this helper, not from the test that called it. That is why
  // callers wrap the call in ASSERT_NO_FATAL_FAILURE: without it they would go on with a record
  // that was not changed.
  ASSERT_EQ(line.size(), with.size());
  struct stat before {};
  ASSERT_EQ(0, ::stat(rec.c_str(), &before));
  std::string text = Slurp(rec);
  const size_t at = text.find(line);
  ASSERT_NE(std::string::npos, at);
  // The write that follows opens the file for reading and writing, which neither replaces nor
  // truncates it. Since the text keeps its length, the old bytes are covered exactly and none are
  // left over at the end.
  text.replace(at, line.size(), with);
  { std::ofstream(rec, std::ios::binary | std::ios::in | std::ios::out) << text; }
  // Puts back the access and modification times taken before the write. The kernel's change time
  // cannot be set this way and still moves on, which is the one trace in the file's status that a
  // reader can find.
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(0, ::utimensat(AT_FDCWD, rec.c_str(), times, 0));
  struct stat after {};
  ASSERT_EQ(0, ::stat(rec.c_str(), &after));
  ASSERT_EQ(before.st_ino, after.st_ino);
  ASSERT_EQ(before.st_size, after.st_size);
}

// A loopback listener that takes one connection and keeps what it receives.
class Listener {
 public:
  // Binds to port 0, so the system picks a free number, which getsockname then reads back. The
  // socket is listening before the constructor returns, so a sender can connect at once: the
  // connection waits in the backlog until the thread gets to accept it.
  Listener() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    listen(fd_, 4);
    // Collects until recv gives 0, the sender's close, or an error. Only this thread writes got_,
    // and Received() reads it after joining, so no lock is needed.
    thread_ = std::thread([this] {
      int c = accept(fd_, nullptr, nullptr);
      // A negative result is the way out when the destructor shuts the socket down before a sender
      // came.
      if (c < 0) return;
      char buf[65536];
      for (;;) {
        ssize_t n = recv(c, buf, sizeof(buf), 0);
        if (n <= 0) break;
        got_.append(buf, size_t(n));
      }
      close(c);
    });
  }
  // When Received() was not called, the thread may still be blocked in accept; shutting the
  // listening socket down wakes it. The join must come before the members go, since destroying a
  // std::thread that is still joinable ends the program.
  ~Listener() {
    if (thread_.joinable()) {
      shutdown(fd_, SHUT_RDWR);
      thread_.join();
    }
    close(fd_);
  }
  DWORD port() const { return port_; }
  // Waits until the sender has closed its connection, then returns the bytes. Call it once: a
  // second join on the same thread throws. After it the destructor finds nothing to join and just
  // closes the socket.
  std::string Received() {
    thread_.join();
    return got_;
  }

 private:
  int fd_ = -1;
  DWORD port_ = 0;
  std::thread thread_;
  std::string got_;
};

// A port number nothing listens on.
DWORD ClosedPort() {
  // Lets the system choose a free port through bind, notes the number and closes the socket
  // without ever listening, so that a connection to it on the loopback address is refused.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  socklen_t len = sizeof(a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

// Gives each test the same small machine. The constants name what SetUp creates: the driver, the
// printer, and the file port the printer sends to, so a test can find the printed bytes at
// FilePortTarget(kFilePort).
class Spool : public ::testing::Test {
 protected:
  static constexpr const char16_t* kDriver = u"ZV Test Driver";
  static constexpr const char16_t* kPrinter = u"ZV Test Printer";
  static constexpr const char16_t* kFilePort = u"C:\\Output\\printer.prn";

  // The order matters: the driver's files exist before it is installed, and the driver and port
  // exist before the printer is added, because AddPrinter refuses a printer whose port or driver
  // it does not know. The output folder is made too, as a file port in a missing folder fails when
  // a job is sent.
  void SetUp() override {
    spool_test::FreshMachine();
    auto folder = DriverFolder(kDriver);
    ASSERT_TRUE(zv::CreateDirectories(folder));
    for (const char* f : {"zvrender.so", "zvdrv.ini", "zvui.so", "zvres.so"}) std::ofstream(folder / f) << f;
    DriverSpec d;
    d.name = kDriver;
    d.driverFile = u"zvrender.so";
    d.dataFile = u"zvdrv.ini";
    d.configFile = u"zvui.so";
    // The configuration module is listed as a dependent file as well, so the dependent list has
    // two names and a reader must step from one to the next.
    d.dependentFiles = {u"zvres.so", u"zvui.so"};
    d.manufacturer = u"ZAVRO";
    ASSERT_EQ(ERROR_SUCCESS, InstallDriver(d));
    ASSERT_TRUE(zv::CreateDirectories(zv::MapPath(std::u16string_view(u"C:\\Output"))));
    ASSERT_EQ(ERROR_SUCCESS, AddPort({kFilePort, PortKind::File, u"", 0}));
    ASSERT_EQ(ERROR_SUCCESS, AddPort({u"NulPort", PortKind::Nul, u"", 0}));
    PrinterSpec p;
    p.name = kPrinter;
    p.driver = kDriver;
    p.port = kFilePort;
    p.comment = u"test";
    // Form sizes are in thousandths of a millimetre: this one is 100 mm by 150 mm with a 5 mm
    // margin on each side, so its right edge is 100000 - 5000 = 95000.
    p.forms = {{u"Own Form", {100000, 150000}, {5000, 5000, 95000, 145000}}};
    ASSERT_EQ(ERROR_SUCCESS, AddPrinter(p));
  }

  // Opens with use access unless told otherwise. A failure is recorded but does not stop the test,
  // which then goes on with a null handle.
  static HANDLE Open(const char16_t* name = kPrinter, DWORD access = PRINTER_ACCESS_USE) {
    PRINTER_DEFAULTSW d{nullptr, nullptr, access};
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(name), &h, &d)) << GetLastError();
    return h;
  }

  // Spools one document of one page and returns its job id. The document is still open on return:
  // the caller has to end or abort it on the same handle before starting another. No output file
  // and no datatype are given, so the job goes to the printer's port.
  static DWORD Print(HANDLE h, const std::string& bytes, const char16_t* doc = u"doc") {
    DOC_INFO_1W di{const_cast<LPWSTR>(doc), nullptr, nullptr};
    DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&di));
    EXPECT_NE(0u, id);
    EXPECT_TRUE(StartPagePrinter(h));
    DWORD w = 0;
    EXPECT_TRUE(WritePrinter(h, const_cast<char*>(bytes.data()), DWORD(bytes.size()), &w));
    EXPECT_EQ(bytes.size(), w);
    EXPECT_TRUE(EndPagePrinter(h));
    return id;
  }

  // Runs the two-step size protocol: without a buffer the call must fail with
  // ERROR_INSUFFICIENT_BUFFER and tell the size, and with exactly that size it must succeed and
  // tell the same size again. Strings in the result point into the returned buffer, so keep it for
  // as long as they are used. It does not suit a call with nothing to give, since that succeeds at
  // the first step.
  static std::vector<BYTE> Query(const std::function<BOOL(LPBYTE, DWORD, LPDWORD)>& call) {
    DWORD need = 0;
    EXPECT_FALSE(call(nullptr, 0, &need));
    EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
    std::vector<BYTE> buf(need);
    DWORD need2 = 0;
    EXPECT_TRUE(call(buf.data(), need, &need2)) << GetLastError();
    EXPECT_EQ(need, need2);
    return buf;
  }
};

// The driver was installed with bare file names; they come back as full Windows paths in the
// driver's own folder, in each of the levels asked for here.
TEST_F(Spool, DriverInformationNamesTheDriverIniAsDataFile) {
  HANDLE h = Open();
  auto buf = Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterDriverW(h, nullptr, 3, b, cb, n); });
  auto* d = reinterpret_cast<DRIVER_INFO_3W*>(buf.data());
  const std::u16string folder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZV Test Driver\\";
  EXPECT_EQ(std::u16string(kDriver), d->pName);
  EXPECT_EQ(folder + u"zvdrv.ini", d->pDataFile);
  EXPECT_EQ(folder + u"zvrender.so", d->pDriverPath);
  EXPECT_EQ(folder + u"zvui.so", d->pConfigFile);
  EXPECT_EQ(std::u16string(u"Windows x64"), d->pEnvironment);
  // The dependent files: a list of names ended by an empty one.
  const char16_t* dep = d->pDependentFiles;
  EXPECT_EQ(folder + u"zvres.so", dep);
  // Steps over the name and its terminator. The folder is 55 characters and "zvres.so" is 8, so
  // the next name starts 64 characters further on. After the second name the same step must land
  // on the empty string that ends the list.
  dep += std::u16string(dep).size() + 1;
  EXPECT_EQ(folder + u"zvui.so", dep);
  dep += std::u16string(dep).size() + 1;
  EXPECT_EQ(u'\0', *dep);
  // The path maps back to the installed file.
  EXPECT_EQ("zvdrv.ini", Slurp(zv::MapPath(std::u16string_view(d->pDataFile))));

  auto a = Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterDriverA(h, nullptr, 2, b, cb, n); });
  EXPECT_EQ(zv::ToUtf8(folder) + "zvdrv.ini", reinterpret_cast<DRIVER_INFO_2A*>(a.data())->pDataFile);
  auto six = Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterDriverA(h, nullptr, 6, b, cb, n); });
  EXPECT_EQ(std::string("ZAVRO"), reinterpret_cast<DRIVER_INFO_6A*>(six.data())->pszMfgName);
  DWORD need = 0;
  // Two different refusals: an environment the driver was not installed for, and an information
  // level that is not offered, which has its own error code.
  EXPECT_FALSE(GetPrinterDriverW(h, const_cast<LPWSTR>(u"Windows NT x86"), 2, nullptr, 0, &need));
  EXPECT_FALSE(GetPrinterDriverW(h, nullptr, 5, nullptr, 0, &need));
  EXPECT_EQ(ERROR_INVALID_LEVEL, GetLastError());
  ClosePrinter(h);
}

// The refused removal must leave the files in place. Once the printer is deleted the same call
// succeeds, takes the folder along, and from then on the driver is unknown to both calls.
TEST_F(Spool, ADriverIsRemovedOnlyWhenNoPrinterUsesIt) {
  DriverSpec spec;
  ASSERT_EQ(DWORD(ERROR_SUCCESS), GetDriverSpec(kDriver, &spec));
  EXPECT_EQ(spec.dataFile, u"zvdrv.ini");
  EXPECT_EQ(DWORD(ERROR_PRINTER_DRIVER_IN_USE), DeleteDriver(kDriver));
  EXPECT_TRUE(std::filesystem::exists(DriverFolder(kDriver) / "zvdrv.ini"));
  ASSERT_EQ(DWORD(ERROR_SUCCESS), DeletePrinter(kPrinter));
  EXPECT_EQ(DWORD(ERROR_SUCCESS), DeleteDriver(kDriver));
  EXPECT_FALSE(std::filesystem::exists(DriverFolder(kDriver)));
  EXPECT_EQ(DWORD(ERROR_UNKNOWN_PRINTER_DRIVER), GetDriverSpec(kDriver, &spec));
  EXPECT_EQ(DWORD(ERROR_UNKNOWN_PRINTER_DRIVER), DeleteDriver(kDriver));
  // A name with a path in it is looked up like other names and found to be unknown; it does not
  // lead to a folder elsewhere.
  EXPECT_EQ(DWORD(ERROR_UNKNOWN_PRINTER_DRIVER), DeleteDriver(u"..\\x"));
}

// Values of three types are written through an administering handle and read back through one with
// use access, so the answers come from what was stored and not from the handle that wrote them.
TEST_F(Spool, PrinterDataSizeProbeAsWindowsAnswersIt) {
  HANDLE admin = Open(kPrinter, PRINTER_ACCESS_ADMINISTER);
  std::string prop(953, '\0');
  // The pattern wraps within a byte: index 36 gives 252 and index 37 gives 259, stored as 3. Zero
  // bytes occur at index 0 and again at 256, so a value treated as text would come back cut short.
  for (size_t i = 0; i < prop.size(); ++i) prop[i] = char(i * 7);
  ASSERT_EQ(ERROR_SUCCESS, SetPrinterDataW(admin, const_cast<LPWSTR>(u"ZVDeviceProperty"), REG_BINARY,
                                            reinterpret_cast<LPBYTE>(prop.data()), 953));
  DWORD one = 1;
  ASSERT_EQ(ERROR_SUCCESS, SetPrinterDataW(admin, const_cast<LPWSTR>(u"Count"), REG_DWORD, reinterpret_cast<LPBYTE>(&one), 4));
  // Five UTF-16 units with the terminator, so sizeof stores 10 bytes. The narrow read further down
  // gives 5 for the same value.
  const char16_t text[] = u"Caf\u00e9";
  ASSERT_EQ(ERROR_SUCCESS, SetPrinterDataW(admin, const_cast<LPWSTR>(u"Name"), REG_SZ,
                                            reinterpret_cast<LPBYTE>(const_cast<char16_t*>(text)), sizeof(text)));
  ClosePrinter(admin);

  HANDLE h = Open();
  // Filled with a known byte so that a partial copy would show. The wide query reports the full
  // size of 953 whether it gets four bytes or no buffer at all, and the value's name is matched
  // without regard to case.
  BYTE probe[4] = {0xAB, 0xAB, 0xAB, 0xAB};
  DWORD type = 0, need = 0;
  EXPECT_EQ(ERROR_MORE_DATA, GetPrinterDataW(h, const_cast<LPWSTR>(u"ZVDeviceProperty"), &type, probe, 4, &need));
  EXPECT_EQ(953u, need);
  EXPECT_EQ(REG_BINARY, type);
  EXPECT_EQ(0xAB, probe[0]) << "a probe that is too small leaves the buffer alone";
  EXPECT_EQ(ERROR_MORE_DATA, GetPrinterDataW(h, const_cast<LPWSTR>(u"zvdeviceproperty"), &type, nullptr, 0, &need));
  std::string got(953, '\0');
  EXPECT_EQ(ERROR_SUCCESS, GetPrinterDataW(h, const_cast<LPWSTR>(u"ZVDeviceProperty"), &type,
                                           reinterpret_cast<LPBYTE>(got.data()), 953, &need));
  EXPECT_EQ(prop, got);
  DWORD v = 0;
  EXPECT_EQ(ERROR_SUCCESS, GetPrinterDataW(h, const_cast<LPWSTR>(u"Count"), &type, reinterpret_cast<LPBYTE>(&v), 4, &need));
  EXPECT_EQ(REG_DWORD, type);
  EXPECT_EQ(1u, v);
  char a[16] = {};
  // The narrow call converts the text: the accented letter becomes the single byte E9, which makes
  // four characters and a terminator, hence a size of 5.
  EXPECT_EQ(ERROR_SUCCESS, GetPrinterDataA(h, const_cast<LPSTR>("Name"), &type, reinterpret_cast<LPBYTE>(a), sizeof(a), &need));
  EXPECT_EQ(std::string("Caf\xE9"), a);
  EXPECT_EQ(5u, need);
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetPrinterDataW(h, const_cast<LPWSTR>(u"WAT"), &type, nullptr, 0, &need));
  ClosePrinter(h);

  // The print server's spool folder.
  HANDLE server = nullptr;
  // No printer name opens the print server itself, which answers for values of its own.
  ASSERT_TRUE(OpenPrinterW(nullptr, &server, nullptr));
  char16_t dir[MAX_PATH];
  EXPECT_EQ(ERROR_SUCCESS, GetPrinterDataW(server, const_cast<LPWSTR>(u"DefaultSpoolDirectory"), &type,
                                           reinterpret_cast<LPBYTE>(dir), sizeof(dir), &need));
  EXPECT_TRUE(std::filesystem::is_directory(zv::MapPath(std::u16string_view(dir))));
  ClosePrinter(server);
}

// The refusal is a property of the printer and takes effect when it is opened. A handle with use
// access can still be had, and on it the calls that change something are the ones refused.
TEST_F(Spool, AdministerCanBeRefusedAndWritesNeedIt) {
  PrinterSpec p;
  p.name = u"Locked";
  p.driver = kDriver;
  p.port = u"NulPort";
  p.refuseAdminister = true;
  ASSERT_EQ(ERROR_SUCCESS, AddPrinter(p));
  PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
  HANDLE h = nullptr;
  EXPECT_FALSE(OpenPrinterW(const_cast<LPWSTR>(u"Locked"), &h, &d));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  // PRINTER_ALL_ACCESS includes the administer right, so asking for everything is refused like
  // asking for that right alone.
  d.DesiredAccess = PRINTER_ALL_ACCESS;
  EXPECT_FALSE(OpenPrinterW(const_cast<LPWSTR>(u"Locked"), &h, &d));
  PRINTER_DEFAULTSA da{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
  EXPECT_FALSE(OpenPrinterA(const_cast<LPSTR>("Locked"), &h, &da));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());

  h = Open(u"Locked", PRINTER_ACCESS_USE);
  BYTE b = 0;
  // The write is refused for lack of access, and the read that follows must say the value does not
  // exist. Together they show that nothing was stored on the way to the error.
  EXPECT_EQ(ERROR_ACCESS_DENIED, SetPrinterDataW(h, const_cast<LPWSTR>(u"WAT"), REG_BINARY, &b, 1));
  DWORD need = 0;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetPrinterDataW(h, const_cast<LPWSTR>(u"WAT"), nullptr, nullptr, 0, &need));
  PRINTER_INFO_2W info{};
  EXPECT_FALSE(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&info), 0));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  ClosePrinter(h);

  HANDLE missing = nullptr;
  EXPECT_FALSE(OpenPrinterW(const_cast<LPWSTR>(u"No Such Printer"), &missing, nullptr));
  EXPECT_EQ(ERROR_INVALID_PRINTER_NAME, GetLastError());
  // The failed open leaves the handle null, and closing a null handle is an error with its own
  // code, not a quiet success.
  EXPECT_FALSE(ClosePrinter(missing));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
}

TEST_F(Spool, PrinterInformationAndStoredDevmode) {
  HANDLE h = Open(kPrinter, PRINTER_ALL_ACCESS);
  // A DEVMODEW of 220 bytes followed by 16 bytes of the driver's private data. The marker 5A sits
  // at offset 220, the first private byte, so a copy that stops at the public part would lose it.
  std::vector<BYTE> dm(220 + 16, 0);
  auto* w = reinterpret_cast<DEVMODEW*>(dm.data());
  zv::StrCopy(w->dmDeviceName, CCHDEVICENAME, u"ZV Test Printer");
  w->dmSize = 220;
  w->dmDriverExtra = 16;
  w->dmPaperSize = 9;
  dm[220] = 0x5A;
  // Apart from the DEVMODE the structure is zero. The names and the comment read back below are
  // still those from SetUp, so a null string leaves the stored one as it was.
  PRINTER_INFO_2W set{};
  set.pDevMode = w;
  ASSERT_TRUE(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&set), 0)) << GetLastError();
  // A size smaller than the public structure is refused. The earlier DEVMODE stays stored, as the
  // reads that follow show.
  w->dmSize = 100;
  EXPECT_FALSE(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&set), 0));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());

  auto buf = Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterW(h, 2, b, cb, n); });
  auto* p2 = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  EXPECT_EQ(std::u16string(kPrinter), p2->pPrinterName);
  EXPECT_EQ(std::u16string(kFilePort), p2->pPortName);
  EXPECT_EQ(std::u16string(kDriver), p2->pDriverName);
  EXPECT_EQ(nullptr, p2->pServerName);
  ASSERT_NE(nullptr, p2->pDevMode);
  EXPECT_EQ(9, p2->pDevMode->dmPaperSize);
  EXPECT_EQ(16, p2->pDevMode->dmDriverExtra);
  EXPECT_EQ(0x5A, reinterpret_cast<BYTE*>(p2->pDevMode)[220]);

  // The narrow form is shorter: its two name fields of 32 characters take one byte a character
  // instead of two, so 220 - 64 = 156. The private data must move with it, from offset 220 to
  // offset 156.
  auto a = Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterA(h, 2, b, cb, n); });
  auto* a2 = reinterpret_cast<PRINTER_INFO_2A*>(a.data());
  EXPECT_EQ(std::string("ZV Test Printer"), a2->pDevMode->dmDeviceName);
  EXPECT_EQ(156, a2->pDevMode->dmSize);
  EXPECT_EQ(9, a2->pDevMode->dmPaperSize);
  EXPECT_EQ(0x5A, reinterpret_cast<BYTE*>(a2->pDevMode)[156]);

  auto one = Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterW(h, 1, b, cb, n); });
  auto* p1 = reinterpret_cast<PRINTER_INFO_1W*>(one.data());
  EXPECT_EQ(std::u16string(kPrinter), p1->pName);
  EXPECT_EQ(std::u16string(u"test"), p1->pComment);
  // The description is made of printer and driver, each followed by a comma, and nothing after the
  // last one. The comment is given in its own field.
  EXPECT_EQ(std::u16string(kPrinter) + u"," + kDriver + u",", p1->pDescription);
  DWORD small = 0;
  EXPECT_FALSE(GetPrinterW(h, 3, nullptr, 0, &small));
  EXPECT_EQ(ERROR_INVALID_LEVEL, GetLastError());
  ClosePrinter(h);

  // A connection to a network printer.
  PrinterSpec net;
  // The name alone makes this a connection: no attributes are set, yet the printer reports the
  // network attribute, with the part before the queue as its server. It is also opened in another
  // letter case than it was added with.
  net.name = u"\\\\server\\queue";
  net.driver = kDriver;
  net.port = u"NulPort";
  ASSERT_EQ(ERROR_SUCCESS, AddPrinter(net));
  h = Open(u"\\\\SERVER\\Queue");
  auto four = Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterW(h, 4, b, cb, n); });
  auto* p4 = reinterpret_cast<PRINTER_INFO_4W*>(four.data());
  EXPECT_EQ(std::u16string(u"\\\\server"), p4->pServerName);
  EXPECT_TRUE(p4->Attributes & PRINTER_ATTRIBUTE_NETWORK);
  ClosePrinter(h);

  // Local printers and connections are separate sets. Asking for the local ones gives one printer;
  // asking for both gives two.
  DWORD need = 0, count = 0;
  EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 1, nullptr, 0, &need, &count));
  std::vector<BYTE> e(need);
  ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 1, e.data(), need, &need, &count));
  ASSERT_EQ(1u, count);
  EXPECT_EQ(std::u16string(kPrinter), reinterpret_cast<PRINTER_INFO_1W*>(e.data())->pName);
  EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, nullptr, 0, &need, &count));
  e.resize(need);
  ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, e.data(), need, &need, &count));
  EXPECT_EQ(2u, count);
}

// Covers what is listed for ports and for a printer's forms. Ports come in the order they were
// added, the two from SetUp first, so the TCP port added here has index 2.
TEST_F(Spool, PortsAndForms) {
  ASSERT_EQ(ERROR_SUCCESS, AddPort({u"IP_127.0.0.1", PortKind::TcpIp, u"127.0.0.1", 9100}));
  DWORD need = 0, count = 0;
  EXPECT_FALSE(EnumPortsW(nullptr, 2, nullptr, 0, &need, &count));
  std::vector<BYTE> buf(need);
  ASSERT_TRUE(EnumPortsW(nullptr, 2, buf.data(), need, &need, &count));
  ASSERT_EQ(3u, count);
  auto* ports = reinterpret_cast<PORT_INFO_2W*>(buf.data());
  EXPECT_EQ(std::u16string(u"IP_127.0.0.1"), ports[2].pPortName);
  EXPECT_EQ(std::u16string(u"TCPMON.DLL"), ports[2].pMonitorName);
  EXPECT_EQ(std::u16string(u"Local Port"), ports[0].pMonitorName);
  // The narrow form, as the serial-number library reads it.
  EXPECT_FALSE(EnumPortsA(nullptr, 2, nullptr, 0, &need, &count));
  std::vector<BYTE> narrow(need);
  ASSERT_TRUE(EnumPortsA(nullptr, 2, narrow.data(), need, &need, &count));
  EXPECT_EQ(std::string("IP_127.0.0.1"), reinterpret_cast<PORT_INFO_2A*>(narrow.data())[2].pPortName);
  EXPECT_EQ(std::string("TCPMON.DLL"), reinterpret_cast<PORT_INFO_2A*>(narrow.data())[2].pMonitorName);
  // The monitor's registry key, where the parts of the driver look for it.
  HKEY k = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                          "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\IP_127.0.0.1",
                          0, KEY_READ, &k));
  char ip[128] = {};
  DWORD cb = sizeof(ip);
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(k, "IPAddress", nullptr, nullptr, reinterpret_cast<BYTE*>(ip), &cb));
  EXPECT_EQ(std::string("127.0.0.1"), ip);
  RegCloseKey(k);

  HANDLE h = Open();
  EXPECT_FALSE(EnumFormsW(h, 1, nullptr, 0, &need, &count));
  // The buffer is used again for the forms, so the pointers into the port list are no longer valid
  // from here on.
  buf.assign(need, 0);
  ASSERT_TRUE(EnumFormsW(h, 1, buf.data(), need, &need, &count));
  // 118 built-in forms come first and the printer's one form after them, which puts that form at
  // index 118.
  ASSERT_EQ(119u, count);
  auto* forms = reinterpret_cast<FORM_INFO_1W*>(buf.data());
  // Form i is paper size i + 1: 1 Letter, 9 A4, 70 A6.
  EXPECT_EQ(std::u16string(u"Letter"), forms[0].pName);
  // Letter is 8.5 by 11 inches; at 25.4 mm an inch this is 215.9 by 279.4 mm, given in thousandths
  // of a millimetre.
  EXPECT_EQ(215900, forms[0].Size.cx);
  EXPECT_EQ(279400, forms[0].Size.cy);
  EXPECT_EQ(std::u16string(u"A4"), forms[8].pName);
  EXPECT_EQ(210000, forms[8].Size.cx);
  EXPECT_EQ(297000, forms[8].ImageableArea.bottom);
  EXPECT_EQ(std::u16string(u"A6"), forms[69].pName);
  EXPECT_EQ(FORM_BUILTIN, forms[8].Flags);
  EXPECT_EQ(std::u16string(u"Own Form"), forms[118].pName);
  EXPECT_EQ(FORM_PRINTER, forms[118].Flags);
  EXPECT_EQ(5000, forms[118].ImageableArea.left);
  ClosePrinter(h);
}

// Whatever form a printer is given is stored so that the printer still
// opens and lists it: a comma in the name (the record's separator) and the
// farthest coordinates a LONG holds.
TEST_F(Spool, FormsWithCommasAndExtremeCoordinatesReadBack) {
  PrinterSpec p;
  p.name = u"Odd Forms";
  p.driver = kDriver;
  p.port = kFilePort;
  // The text "%41" looks like the escape for the letter A. If the percent sign were stored as it
  // is and then decoded on reading, the name would come back as "Card, wide A".
  p.forms = {{u"Card, wide %41", {100000, 150000}, {INT32_MIN, 0, INT32_MAX, 145000}}};
  ASSERT_EQ(ERROR_SUCCESS, AddPrinter(p));
  std::u16string name = p.name;
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
  DWORD need = 0, count = 0;
  EXPECT_FALSE(EnumFormsW(h, 1, nullptr, 0, &need, &count));
  std::vector<BYTE> buf(need);
  ASSERT_TRUE(EnumFormsW(h, 1, buf.data(), need, &need, &count));
  ASSERT_EQ(119u, count);
  const auto* own = reinterpret_cast<FORM_INFO_1W*>(buf.data()) + 118;
  EXPECT_EQ(std::u16string(u"Card, wide %41"), own->pName);
  EXPECT_EQ(INT32_MIN, own->ImageableArea.left);
  EXPECT_EQ(INT32_MAX, own->ImageableArea.right);
  ClosePrinter(h);
}

// Follows two jobs through one handle. EndDocPrinter sends the job before it returns, so the port
// file can be read right after it.
TEST_F(Spool, JobsReachTheFilePortWholeWithIncreasingIds) {
  HANDLE h = Open();
  DWORD first = Print(h, "first job\n", u"Report");
  // While spooling, the job is there with its document name.
  auto buf = Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetJobW(h, first, 2, b, cb, n); });
  auto* j = reinterpret_cast<JOB_INFO_2W*>(buf.data());
  EXPECT_EQ(std::u16string(u"Report"), j->pDocument);
  EXPECT_EQ(std::u16string(u"RAW"), j->pDatatype);
  EXPECT_EQ(std::u16string(kPrinter), j->pPrinterName);
  EXPECT_TRUE(j->Status & JOB_STATUS_SPOOLING);
  EXPECT_EQ(1u, j->TotalPages);
  EXPECT_GE(j->Submitted.wYear, 2024);
  ASSERT_TRUE(EndDocPrinter(h));
  DWORD need = 0;
  // A job that was delivered is removed, so its id is now unknown. The error code tells this apart
  // from a call that merely lacks a buffer, which fails as well.
  EXPECT_FALSE(GetJobW(h, first, 1, nullptr, 0, &need));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  DWORD second = Print(h, "second job\n");
  // Ids go on rising although the first job is gone, so an id that a caller still holds does not
  // come to mean a later job.
  EXPECT_GT(second, first);
  ASSERT_TRUE(EndDocPrinter(h));
  EXPECT_EQ("first job\nsecond job\n", Slurp(FilePortTarget(kFilePort)));

  // Outside a document.
  DWORD w = 0;
  EXPECT_FALSE(WritePrinter(h, const_cast<char*>("x"), 1, &w));
  EXPECT_EQ(ERROR_SPL_NO_STARTDOC, GetLastError());
  EXPECT_FALSE(EndDocPrinter(h));
  // An aborted document never reaches the port.
  Print(h, "aborted\n");
  EXPECT_TRUE(AbortPrinter(h));
  EXPECT_EQ("first job\nsecond job\n", Slurp(FilePortTarget(kFilePort)));
  // A spooled metafile would need rendering; its datatype is refused at the start with id 0, so no
  // document is open afterwards.
  DOC_INFO_1W emf{const_cast<LPWSTR>(u"d"), nullptr, const_cast<LPWSTR>(u"NT EMF 1.008")};
  EXPECT_EQ(0u, StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&emf)));
  EXPECT_EQ(ERROR_INVALID_DATATYPE, GetLastError());
  ClosePrinter(h);
}

// Two children print twelve jobs each to the same port at the same time. Jobs from both may
// alternate in the file, but one must never start inside another.
TEST_F(Spool, TwoProcessesPrintingToOnePortKeepTheirJobsApart) {
  constexpr int kJobs = 12;
  pid_t kids[2];
  for (int k = 0; k < 2; ++k) {
    kids[k] = fork();
    ASSERT_GE(kids[k], 0);
    // The child leaves through _exit with a number for the step that failed, because an assertion
    // made here would be recorded in the child's copy of the test and not reach the parent. _exit
    // also keeps the child from running the rest of the test program.
    if (kids[k] == 0) {
      PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ACCESS_USE};
      HANDLE h = nullptr;
      if (!OpenPrinterW(const_cast<LPWSTR>(kPrinter), &h, &d)) _exit(2);
      for (int n = 0; n < kJobs; ++n) {
        DOC_INFO_1W di{const_cast<LPWSTR>(u"job"), nullptr, nullptr};
        if (!StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&di))) _exit(3);
        // A job is a header such as "<1:3>" for child 1 and its job 3, then 20,000 times that
        // child's letter, then "</>". This lets the reader find where a job starts and whose bytes
        // it holds.
        std::string head = "<" + std::to_string(k) + ":" + std::to_string(n) + ">";
        std::string body(20000, char('a' + k));
        DWORD w = 0;
        // Many small writes, so that the two processes interleave.
        if (!WritePrinter(h, head.data(), DWORD(head.size()), &w)) _exit(4);
        for (size_t off = 0; off < body.size(); off += 1000)
          if (!WritePrinter(h, body.data() + off, 1000, &w)) _exit(4);
        if (!WritePrinter(h, const_cast<char*>("</>"), 3, &w)) _exit(4);
        if (!EndDocPrinter(h)) _exit(5);
      }
      ClosePrinter(h);
      _exit(0);
    }
  }
  for (pid_t kid : kids) {
    int status = 0;
    waitpid(kid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(0, WEXITSTATUS(status));
  }
  std::string out = Slurp(FilePortTarget(kFilePort));
  // Every job whole: its header, 20,000 bytes of its own letter, its end.
  size_t pos = 0;
  // The job number expected next from each child. The order between the children is open, but the
  // jobs of one child must appear in the order it printed them.
  int seen[2] = {0, 0};
  while (pos < out.size()) {
    ASSERT_EQ('<', out[pos]);
    size_t close = out.find('>', pos);
    ASSERT_NE(std::string::npos, close);
    int k = out[pos + 1] - '0';
    ASSERT_TRUE(k == 0 || k == 1);
    EXPECT_EQ("<" + std::to_string(k) + ":" + std::to_string(seen[k]) + ">", out.substr(pos, close - pos + 1));
    ++seen[k];
    EXPECT_EQ(std::string(20000, char('a' + k)), out.substr(close + 1, 20000));
    EXPECT_EQ("</>", out.substr(close + 1 + 20000, 3));
    // Moves past header, body and end mark. For the first header "<0:0>" the closing bracket is at
    // 4, so the next job must begin at 4 + 1 + 20000 + 3 = 20008.
    pos = close + 1 + 20000 + 3;
  }
  EXPECT_EQ(kJobs, seen[0]);
  EXPECT_EQ(kJobs, seen[1]);
}

TEST_F(Spool, TcpIpPortJobIsReceivedWholeByALoopbackListener) {
  Listener printer;
  ASSERT_EQ(ERROR_SUCCESS, AddPort({u"IP_127.0.0.1_test", PortKind::TcpIp, u"127.0.0.1", printer.port()}));
  PrinterSpec p;
  p.name = u"Network";
  p.driver = kDriver;
  p.port = u"IP_127.0.0.1_test";
  ASSERT_EQ(ERROR_SUCCESS, AddPrinter(p));
  std::string job;
  // 300,000 bytes are more than the listener's 64 KB buffer holds, so they arrive in several
  // reads. The characters run from '0' to 'z' in a pattern that repeats after 75, which makes lost
  // or swapped pieces show.
  for (int i = 0; i < 300000; ++i) job += char('0' + (i * 31) % 75);
  HANDLE h = Open(u"Network");
  Print(h, job);
  ASSERT_TRUE(EndDocPrinter(h)) << GetLastError();
  ClosePrinter(h);
  // This returns once the connection is closed, so it also shows that sending the job ends the
  // connection.
  EXPECT_EQ(job, printer.Received());
}

// Four printers on four ports that fail in different ways. EndDocPrinter must report the cause of
// each failure, and the job must stay with its error status so that it can be sent again later.
TEST_F(Spool, PortFailuresAreReportedAndTheJobKeptForARestart) {
  DWORD closed = ClosedPort();
  ASSERT_EQ(ERROR_SUCCESS, AddPort({u"IP_dead", PortKind::TcpIp, u"127.0.0.1", closed}));
  ASSERT_EQ(ERROR_SUCCESS, AddPort({u"IP_far", PortKind::TcpIp, u"192.0.2.7", 9100}));
  ASSERT_EQ(ERROR_SUCCESS, AddPort({u"C:\\Full\\port.prn", PortKind::File, u"", 0}));
  ASSERT_EQ(ERROR_SUCCESS, AddPort({u"C:\\Gone\\port.prn", PortKind::File, u"", 0}));
  ASSERT_TRUE(zv::CreateDirectories(zv::MapPath(std::u16string_view(u"C:\\Full"))));
  // The disk of C:\Full is full.
  const auto full = zv::MapPath(std::u16string_view(u"C:\\Full\\port.prn"));
  // The hook is asked before a write with the path and the size; an error number makes that write
  // fail, 0 lets it pass. Comparing the path limits the full disk to this one port, so spooling
  // the job still works.
  zv::SetWriteFaultHook([full](const std::filesystem::path& p, size_t) { return p == full ? ENOSPC : 0; });
  struct Case {
    const char16_t* port;
    DWORD error;
  } cases[] = {{u"IP_dead", ERROR_CONNECTION_REFUSED},
               {u"IP_far", ERROR_ACCESS_DENIED},  // only loopback addresses are used
               {u"C:\\Full\\port.prn", ERROR_DISK_FULL},
               {u"C:\\Gone\\port.prn", ERROR_PATH_NOT_FOUND}};  // a port that cannot be opened
  int n = 0;
  for (auto& c : cases) {
    // The printers are named in the order of the cases. The restart below depends on it: Failing0
    // is the one whose connection was refused.
    std::u16string name = u"Failing" + zv::ToU16(std::to_string(n++));
    PrinterSpec p;
    p.name = name;
    p.driver = kDriver;
    p.port = c.port;
    ASSERT_EQ(ERROR_SUCCESS, AddPrinter(p));
    HANDLE h = Open(name.c_str());
    DWORD id = Print(h, "data that cannot be delivered");
    EXPECT_FALSE(EndDocPrinter(h)) << zv::ToUtf8(c.port);
    EXPECT_EQ(c.error, GetLastError()) << zv::ToUtf8(c.port);
    DWORD need = 0;
    auto buf = Query([&](LPBYTE b, DWORD cb, LPDWORD nd) { return GetJobW(h, id, 1, b, cb, nd); });
    EXPECT_TRUE(reinterpret_cast<JOB_INFO_1W*>(buf.data())->Status & JOB_STATUS_ERROR);
    (void)need;
    ClosePrinter(h);
  }

  zv::SetWriteFaultHook(nullptr);
  EXPECT_EQ("", Slurp(full));  // nothing of the job that did not fit

  // The job in error goes out whole once the printer listens.
  Listener printer;
  // Adding a port under a name that exists replaces its settings. The printer keeps its port name
  // and now reaches the listener.
  ASSERT_EQ(ERROR_SUCCESS, AddPort({u"IP_dead", PortKind::TcpIp, u"127.0.0.1", printer.port()}));
  HANDLE h = Open(u"Failing0");
  // Ids begin at 1 for each printer, and this printer has had a single job. A delivered job is
  // removed, so the query that follows must fail.
  EXPECT_TRUE(SetJobW(h, 1, 0, nullptr, JOB_CONTROL_RESTART)) << GetLastError();
  EXPECT_EQ("data that cannot be delivered", printer.Received());
  DWORD need = 0;
  EXPECT_FALSE(GetJobW(h, 1, 1, nullptr, 0, &need));
  ClosePrinter(h);
}

// One handle writes while another controls the job, which shows that the job's state is shared
// between handles and is not kept in the one that started it.
TEST_F(Spool, CancelPauseAndResumeFromAnotherHandle) {
  HANDLE writer = Open();
  HANDLE admin = Open(kPrinter, PRINTER_ALL_ACCESS);
  DWORD id = Print(writer, "part one ");
  // The writer learns of the cancel at its next write. Ending the document then still succeeds, so
  // a program that always calls EndDocPrinter sees no second error, but the port file is not even
  // created.
  ASSERT_TRUE(SetJobW(admin, id, 0, nullptr, JOB_CONTROL_CANCEL));
  DWORD w = 0;
  EXPECT_FALSE(WritePrinter(writer, const_cast<char*>("part two"), 8, &w));
  EXPECT_EQ(ERROR_PRINT_CANCELLED, GetLastError());
  EXPECT_TRUE(EndDocPrinter(writer));
  EXPECT_FALSE(std::filesystem::exists(FilePortTarget(kFilePort)));

  id = Print(writer, "held job");
  // Pausing while the job is being spooled does not stop the writer. It holds back the sending,
  // which JOB_CONTROL_RESUME then does before it returns.
  ASSERT_TRUE(SetJobW(admin, id, 0, nullptr, JOB_CONTROL_PAUSE));
  ASSERT_TRUE(EndDocPrinter(writer));
  EXPECT_FALSE(std::filesystem::exists(FilePortTarget(kFilePort)));
  // Status text and priority are taken from the structure, but its Status field is not: that is
  // zero here, and the job is still paused afterwards.
  JOB_INFO_1W status{};
  status.pStatus = const_cast<LPWSTR>(u"waiting for paper");
  status.Priority = 5;
  ASSERT_TRUE(SetJobW(admin, id, 1, reinterpret_cast<LPBYTE>(&status), 0));
  auto buf = Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetJobA(admin, id, 1, b, cb, n); });
  auto* j = reinterpret_cast<JOB_INFO_1A*>(buf.data());
  EXPECT_EQ(std::string("waiting for paper"), j->pStatus);
  EXPECT_EQ(5u, j->Priority);
  EXPECT_TRUE(j->Status & JOB_STATUS_PAUSED);
  ASSERT_TRUE(SetJobW(admin, id, 0, nullptr, JOB_CONTROL_RESUME));
  EXPECT_EQ("held job", Slurp(FilePortTarget(kFilePort)));
  EXPECT_FALSE(SetJobW(admin, 999, 0, nullptr, JOB_CONTROL_CANCEL));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  ClosePrinter(writer);
  ClosePrinter(admin);
}

// With the keep attribute a delivered job stays listed as printed together with its data. A
// restart can therefore send it a second time, and it goes away when it is deleted.
TEST_F(Spool, PrintedJobsAreKeptWhenThePrinterKeepsThem) {
  PrinterSpec p;
  p.name = u"Keeper";
  p.driver = kDriver;
  p.port = kFilePort;
  p.attributes = PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS;
  ASSERT_EQ(ERROR_SUCCESS, AddPrinter(p));
  HANDLE h = Open(u"Keeper");
  DWORD id = Print(h, "once ");
  ASSERT_TRUE(EndDocPrinter(h));
  auto buf = Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetJobW(h, id, 1, b, cb, n); });
  auto* j = reinterpret_cast<JOB_INFO_1W*>(buf.data());
  EXPECT_TRUE(j->Status & JOB_STATUS_PRINTED);
  EXPECT_EQ(1u, j->PagesPrinted);
  ASSERT_TRUE(SetJobW(h, id, 0, nullptr, JOB_CONTROL_RESTART));
  EXPECT_EQ("once once ", Slurp(FilePortTarget(kFilePort)));
  ASSERT_TRUE(SetJobW(h, id, 0, nullptr, JOB_CONTROL_DELETE));
  DWORD need = 0;
  EXPECT_FALSE(GetJobW(h, id, 1, nullptr, 0, &need));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  ClosePrinter(h);
}

TEST_F(Spool, NulPortDiscardsAndOutputFileTakesTheJob) {
  PrinterSpec p;
  p.name = u"Nowhere";
  p.driver = kDriver;
  p.port = u"NulPort";
  ASSERT_EQ(ERROR_SUCCESS, AddPrinter(p));
  HANDLE h = Open(u"Nowhere");
  Print(h, "gone");
  EXPECT_TRUE(EndDocPrinter(h));
  // The output file named in the document takes the place of the port for this one job. The
  // printer is still on the port that discards its data, so bytes in the file cannot have come by
  // way of the port.
  DOC_INFO_1W di{const_cast<LPWSTR>(u"to file"), const_cast<LPWSTR>(u"C:\\Output\\saved.prn"), nullptr};
  ASSERT_NE(0u, StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&di)));
  DWORD w = 0;
  ASSERT_TRUE(WritePrinter(h, const_cast<char*>("kept"), 4, &w));
  ASSERT_TRUE(EndDocPrinter(h));
  EXPECT_EQ("kept", Slurp(zv::MapPath(std::u16string_view(u"C:\\Output\\saved.prn"))));
  ClosePrinter(h);
}

TEST_F(Spool, DamagedDriverRecordIsReportedAndLeftAsItIs) {
  std::filesystem::path rec;
  // SetUp installs a single driver, so the one entry found here is its record.
  for (auto& e : std::filesystem::directory_iterator(zv::Root() / "spool" / "drivers")) rec = e.path();
  // "G0" is not a pair of hex digits, so the added line cannot be decoded. The printer's own
  // record is intact and opening still works; the error shows when the driver is asked for.
  std::string damaged = Slurp(rec) + "Dependent=%G0\n";
  { std::ofstream(rec, std::ios::binary | std::ios::trunc) << damaged; }
  HANDLE h = Open();
  DWORD need = 0;
  EXPECT_FALSE(GetPrinterDriverW(h, nullptr, 2, nullptr, 0, &need));
  EXPECT_EQ(ERROR_INVALID_DATA, GetLastError());
  ClosePrinter(h);
  EXPECT_EQ(damaged, Slurp(rec));
}

TEST_F(Spool, DamagedPrinterRecordIsRefusedAndLeftAsItIs) {
  auto file = zv::Root() / "spool" / "printers";
  std::filesystem::path rec;
  for (auto& e : std::filesystem::directory_iterator(file)) rec = e.path() / "printer.rec";
  std::string text = Slurp(rec);
  // Half of the record, then a data line whose name holds an escape that is not hex. Either the
  // loss or the bad line is reason to refuse the record.
  std::string damaged = text.substr(0, text.size() / 2) + "\nData=3,%ZZ,00\n";
  { std::ofstream(rec, std::ios::binary | std::ios::trunc) << damaged; }
  HANDLE h = nullptr;
  EXPECT_FALSE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &h, nullptr));
  EXPECT_EQ(ERROR_INVALID_DATA, GetLastError());
  DWORD need = 0, count = 0;
  // The size query may succeed because nothing is left to list, or fail for want of a buffer. Both
  // are accepted here; the fill that follows settles that the damaged printer is left out.
  EXPECT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &need, &count) || GetLastError() == ERROR_INSUFFICIENT_BUFFER);
  // One byte more than needed, so that the buffer has an address even when the size is 0.
  std::vector<BYTE> buf(need + 1);
  EXPECT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buf.data(), DWORD(buf.size()), &need, &count));
  EXPECT_EQ(0u, count);
  EXPECT_EQ(damaged, Slurp(rec));
}

// A record rewritten in place to the same size, inode and time stamp (an
// editor, or a writer within one clock tick) is read as it now is, not as it
// was parsed before; so is one written by the spooler itself.
TEST_F(Spool, ARewrittenPrinterRecordIsReadAsItNowIs) {
  HANDLE h = Open();
  // Reads through a handle that was opened before the record changed, so an open handle must not
  // answer from a snapshot. It takes the handle by reference and so follows the reopening further
  // down.
  auto comment = [&] {
    auto buf = Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterW(h, 2, b, cb, n); });
    return std::u16string(reinterpret_cast<PRINTER_INFO_2W*>(buf.data())->pComment);
  };
  ASSERT_EQ(u"test", comment());
  const std::filesystem::path rec = PrinterDir(kPrinter) / "printer.rec";
  ASSERT_NO_FATAL_FAILURE(RewriteInPlace(rec, "\nComment=test\n", "\nComment=tset\n"));
  EXPECT_EQ(u"tset", comment());

  PRINTER_INFO_2W set{};
  // Starts from the printer's present values so that only the comment changes. The strings in the
  // copied structure still point into this buffer, which must therefore live until SetPrinterW has
  // returned. The new comment is as long as the old one, so the spooler's own write does not
  // change the record's size either.
  auto current = Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterW(h, 2, b, cb, n); });
  set = *reinterpret_cast<PRINTER_INFO_2W*>(current.data());
  set.pComment = const_cast<LPWSTR>(u"tess");
  ClosePrinter(h);
  h = Open(kPrinter, PRINTER_ALL_ACCESS);
  ASSERT_TRUE(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&set), 0)) << GetLastError();
  EXPECT_EQ(u"tess", comment());
  ClosePrinter(h);
}

// The bytes this process has read from files so far (the kernel's count of
// its reads); 0 when the system does not say.
uint64_t BytesReadByProcess() {
  // The file holds pairs of a name and a number. The count includes reads answered from the
  // system's cache, so rereading a file shows even when the disk is not touched.
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

// A record that has settled (its last change more than a second old) is read
// once and then kept while its file stays that same file: later reads look at
// the file's status only. A change in place to the same size and
// modification time, another process's write of the record (a new file of
// the same size renamed over it) and the record's removal are seen at the
// next read.
TEST_F(Spool, ASettledPrinterRecordIsKeptWhileItsFileStaysTheSame) {
  // A second printer for the child process to change, with a comment of four letters so that a new
  // one can have the same length.
  PrinterSpec second;
  second.name = u"ZV Second Printer";
  second.driver = kDriver;
  second.port = u"NulPort";
  second.comment = u"test";
  ASSERT_EQ(ERROR_SUCCESS, AddPrinter(second));
  {
    // A value of 64 KB makes the record far longer than what else a read of
    // the printer reads.
    HANDLE admin = Open(kPrinter, PRINTER_ALL_ACCESS);
    std::vector<BYTE> value(64 * 1024, 0x5A);
    std::u16string valueName = u"Large";
    ASSERT_EQ(0u, SetPrinterDataW(admin, valueName.data(), REG_BINARY, value.data(), DWORD(value.size())));
    ClosePrinter(admin);
  }
  // A record counts as settled when its last change is more than a second old, so wait a little
  // longer than that before the first read.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  auto comment = [&](const char16_t* printer) {
    HANDLE h = Open(printer);
    auto buf = Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterW(h, 2, b, cb, n); });
    ClosePrinter(h);
    return std::u16string(reinterpret_cast<PRINTER_INFO_2W*>(buf.data())->pComment);
  };
  // These reads parse both records and keep them; what follows measures and tests the kept copies.
  ASSERT_EQ(u"test", comment(kPrinter));
  ASSERT_EQ(u"test", comment(second.name.c_str()));
  const std::filesystem::path rec = PrinterDir(kPrinter) / "printer.rec";
  const std::filesystem::path rec2 = PrinterDir(second.name) / "printer.rec";
  const uint64_t size = std::filesystem::file_size(rec);
  const uint64_t before = BytesReadByProcess();
  // Twenty reads together must take fewer bytes than the record is long. Reading it even once more
  // would go past that limit, while the small reads around it stay far below. A count of 0 means
  // the system gives none, and the check is skipped.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(u"test", comment(kPrinter));
  if (before != 0) {
    EXPECT_LT(BytesReadByProcess() - before, size) << "the record was read again";
  }

  // In place, the same size, inode and modification time: the change time
  // tells.
  ASSERT_NO_FATAL_FAILURE(RewriteInPlace(rec, "\nComment=test\n", "\nComment=tset\n"));
  EXPECT_EQ(u"tset", comment(kPrinter));
  // Another process's spooler writes the record (a new file of the same
  // size renamed over the kept one).
  const uint64_t size2 = std::filesystem::file_size(rec2);
  // The child has its own memory, so nothing tells this process that its kept copy is out of date
  // except the file itself.
  const pid_t kid = fork();
  ASSERT_GE(kid, 0);
  if (kid == 0) {
    PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(second.name.c_str()), &h, &admin)) _exit(2);
    DWORD need = 0;
    GetPrinterW(h, 2, nullptr, 0, &need);
    std::vector<BYTE> info(need);
    if (!GetPrinterW(h, 2, info.data(), need, &need)) _exit(3);
    auto* pi = reinterpret_cast<PRINTER_INFO_2W*>(info.data());
    pi->pComment = const_cast<LPWSTR>(u"tess");
    if (!SetPrinterW(h, 2, info.data(), 0)) _exit(4);
    ClosePrinter(h);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(kid, waitpid(kid, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(0, WEXITSTATUS(status));
  // Confirms the setup: the new record has the same size, so the change cannot have been noticed
  // from the size.
  EXPECT_EQ(size2, std::filesystem::file_size(rec2));
  EXPECT_EQ(u"tess", comment(second.name.c_str()));
  // Gone: the printer is unknown, not answered from before.
  std::filesystem::remove(rec2);
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ACCESS_USE};
  EXPECT_FALSE(OpenPrinterW(const_cast<LPWSTR>(second.name.c_str()), &h, &d));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME), GetLastError());
}

// So is a driver's record: what a reader gets is the file's text as it now
// is, whatever it parsed from the file before.
TEST_F(Spool, ARewrittenDriverRecordIsReadAsItNowIs) {
  // The same handle serves the whole test, so each answer has to come from the driver record as it
  // is at that moment.
  HANDLE h = Open();
  auto dataFile = [&] {
    auto buf = Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterDriverW(h, nullptr, 3, b, cb, n); });
    const std::u16string path = reinterpret_cast<DRIVER_INFO_3W*>(buf.data())->pDataFile;
    return path.substr(path.rfind(u'\\') + 1);
  };
  ASSERT_EQ(u"zvdrv.ini", dataFile());
  const std::filesystem::path rec = zv::Root() / "spool" / "drivers" / (FolderName(kDriver) + ".rec");
  ASSERT_NO_FATAL_FAILURE(RewriteInPlace(rec, "\nDataFile=zvdrv.ini\n", "\nDataFile=zvdrv.inj\n"));
  EXPECT_EQ(u"zvdrv.inj", dataFile());
  // A record that no longer parses is refused, not answered from before.
  ASSERT_NO_FATAL_FAILURE(RewriteInPlace(rec, "Version=", "Version!"));
  DWORD need = 0;
  EXPECT_FALSE(GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &need));
  // A query without a buffer fails for a good record too. The error must therefore be another one
  // than the missing buffer, or the old record was used.
  EXPECT_NE(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
  ClosePrinter(h);
}

TEST_F(Spool, InstallRefusesNamesThatWouldEscapeTheirFolders) {
  PrinterSpec p;
  p.driver = kDriver;
  p.port = u"NulPort";
  // In turn: empty, a backslash, the record's separator, a server without a queue, a queue with a
  // further part, and a control character.
  for (const char16_t* bad : {u"", u"a\\b", u"a,b", u"\\\\server", u"\\\\server\\q\\x", u"tab\there"}) {
    p.name = bad;
    EXPECT_EQ(ERROR_INVALID_PRINTER_NAME, AddPrinter(p)) << zv::ToUtf8(bad);
  }
  // Dots and slashes are allowed in a name, as the folder name is an escaped form of it. The first
  // dot becomes %2E and each slash %2F, so "../../etc" is stored as the single folder
  // "%2E.%2F..%2Fetc".
  p.name = u"../../etc";
  ASSERT_EQ(ERROR_SUCCESS, AddPrinter(p));
  // Stored in a folder of its own below the printers, found again by name.
  EXPECT_TRUE(std::filesystem::exists(zv::Root() / "spool" / "printers" / "%2E.%2F..%2Fetc" / "printer.rec"));
  HANDLE h = Open(u"../../ETC");
  EXPECT_TRUE(ClosePrinter(h));
  // A long name of characters that are escaped still makes a usable folder.
  p.name = std::u16string(200, u'\u00e9');
  // At three or more characters for an escape, 200 letters would take at least 600, beyond the 255
  // bytes Linux file systems commonly allow for a name. The folder name must be shortened and
  // still tell long names apart. The lookup with capital letters shows that case is also ignored
  // outside ASCII.
  ASSERT_EQ(ERROR_SUCCESS, AddPrinter(p));
  h = Open(std::u16string(200, u'\u00c9').c_str());
  EXPECT_TRUE(ClosePrinter(h));
  p.name = std::u16string(199, u'\u00e9') + u"x";
  ASSERT_EQ(ERROR_SUCCESS, AddPrinter(p)) << "a name with the same start is another printer";
  p.name = kPrinter;
  EXPECT_EQ(ERROR_PRINTER_ALREADY_EXISTS, AddPrinter(p));
  // Opening names that are no printer leaves no trace.
  size_t locks = std::distance(std::filesystem::directory_iterator(zv::Root() / "spool" / "locks"), {});
  for (int i = 0; i < 5; ++i) {
    std::u16string name = u"Ghost " + zv::ToU16(std::to_string(i));
    EXPECT_FALSE(OpenPrinterW(name.data(), &h, nullptr));
  }
  EXPECT_EQ(locks, size_t(std::distance(std::filesystem::directory_iterator(zv::Root() / "spool" / "locks"), {})));
  // From here the name is good, so the errors come from the port and then from the driver.
  p.name = u"Other";
  p.port = u"LPT9:";
  EXPECT_EQ(ERROR_UNKNOWN_PORT, AddPrinter(p));
  p.port = u"NulPort";
  p.driver = u"Missing";
  EXPECT_EQ(ERROR_UNKNOWN_PRINTER_DRIVER, AddPrinter(p));
  DriverSpec d;
  d.name = u"..\\evil";
  EXPECT_EQ(ERROR_INVALID_PARAMETER, InstallDriver(d));
  // More steps up than the path has folders would lead above the drive, so the port is refused
  // when it is added.
  EXPECT_EQ(ERROR_BAD_PATHNAME, AddPort({u"C:\\..\\..\\escape.prn", PortKind::File, u"", 0}));
}


TEST_F(Spool, EmptyEnumerationsSucceedWithNothingNeeded) {
  // Only a damaged printer: it is left out, and nothing to give is no error.
  std::filesystem::path record = PrinterDir(kPrinter) / "printer.rec";
  { std::ofstream(record, std::ios::trunc) << "damaged"; }
  for (DWORD level : {1u, 2u, 4u}) {
    // Both start with values other than zero, to show that the call sets them and does not merely
    // leave them alone.
    DWORD need = 123, count = 7;
    EXPECT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, level, nullptr, 0, &need, &count)) << GetLastError();
    EXPECT_EQ(0u, need);
    EXPECT_EQ(0u, count);
  }
  ASSERT_EQ(ERROR_SUCCESS, DeletePrinter(kPrinter));
  DWORD need = 1, count = 1;
  BYTE one = 0;
  // With a buffer at hand the answer must be the same as without one.
  EXPECT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, &one, 1, &need, &count));
  EXPECT_EQ(0u, need);
  EXPECT_EQ(0u, count);
}

TEST_F(Spool, FilePortsAndOutputFilesStayInsideTheRoot) {
  // A port named by a rooted path is on the root's current drive, not the host.
  ASSERT_EQ(ERROR_SUCCESS, AddPort({u"/zvspool-host/out.prn", PortKind::File, u"", 0}));
  EXPECT_EQ(zv::Root() / "c" / "zvspool-host" / "out.prn", FilePortTarget(u"/zvspool-host/out.prn"));
  EXPECT_EQ(ERROR_BAD_PATHNAME, AddPort({u"relative\\out.prn", PortKind::File, u"", 0}));
  // A link inside the root that leads out of it is refused.
  std::filesystem::path outside = zv::Root().parent_path() / "zvspool-outside";
  std::error_code ec;
  std::filesystem::remove_all(outside, ec);
  std::filesystem::create_directories(outside);
  // The link lies on the mapped drive and its target beside the root, so the Windows path looks
  // ordinary and the way out appears only when the link is followed.
  std::filesystem::create_symlink(outside, zv::MapPath(std::u16string_view(u"C:\\Out")));
  EXPECT_EQ(ERROR_BAD_PATHNAME, AddPort({u"C:\\Out\\port.prn", PortKind::File, u"", 0}));
  // A link put in place after the port was added: the job is refused, never
  // written through it.
  std::filesystem::remove_all(zv::MapPath(std::u16string_view(u"C:\\Output")));
  std::filesystem::create_symlink(outside, zv::MapPath(std::u16string_view(u"C:\\Output")));
  // The port was accepted while its folder was real. The refusal now has to come from a check made
  // when the job is sent, and EndDocPrinter reports it.
  HANDLE h = Open();
  Print(h, "must not leave the root");
  EXPECT_FALSE(EndDocPrinter(h));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  DOC_INFO_1W di{const_cast<LPWSTR>(u"to file"), const_cast<LPWSTR>(u"C:\\Out\\saved.prn"), nullptr};
  // An output file is checked at the start of the document, so no job begins whose data would have
  // no place to go.
  EXPECT_EQ(0u, StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&di)));
  EXPECT_EQ(ERROR_BAD_PATHNAME, GetLastError());
  ClosePrinter(h);
  EXPECT_TRUE(std::filesystem::is_empty(outside));
  std::filesystem::remove_all(outside, ec);
}

// A job whose writer died while spooling it is dropped by the next writer;
// one whose sender died while sending it is kept in error for a restart.
TEST_F(Spool, JobsOfADeadWriterAreDroppedOrKeptForARestart) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ACCESS_USE};
    OpenPrinterW(const_cast<LPWSTR>(kPrinter), &h, &d);
    DOC_INFO_1W di{const_cast<LPWSTR>(u"doc"), nullptr, nullptr};
    StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&di));
    DWORD w = 0;
    WritePrinter(h, const_cast<char*>("half a document"), 15, &w);
    // SIGKILL cannot be caught, so no cleanup runs: the document is left open and its job stays
    // behind marked as spooling.
    raise(SIGKILL);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(std::vector<DWORD>{1}, ListJobIds(kPrinter));
  JobRecord j;
  ASSERT_EQ(ERROR_SUCCESS, ReadJob(kPrinter, 1, j));
  EXPECT_TRUE(j.status & JOB_STATUS_SPOOLING);

  // The sender of the next job dies in the middle of writing it to the port.
  std::string earlier = Slurp(FilePortTarget(kFilePort));
  std::string big(1 << 20, 'B');
  child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int writes = 0;
    // The child kills itself at its third write to the port file. Two writes have gone through by
    // then, and with 1 MB to send the job is not finished, so the file ends in part of a job.
    zv::SetWriteFaultHook([&](const std::filesystem::path& p, size_t) {
      if (p == FilePortTarget(kFilePort) && ++writes == 3) raise(SIGKILL);
      return 0;
    });
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ACCESS_USE};
    OpenPrinterW(const_cast<LPWSTR>(kPrinter), &h, &d);
    DOC_INFO_1W di{const_cast<LPWSTR>(u"doc"), nullptr, nullptr};
    StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&di));
    DWORD w = 0;
    WritePrinter(h, big.data(), DWORD(big.size()), &w);
    EndDocPrinter(h);
    _exit(0);
  }
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_GT(Slurp(FilePortTarget(kFilePort)).size(), earlier.size());  // part of the job reached the file

  HANDLE h = Open();
  // Starting a job is what cleans up after the dead writers. The port file is also cut back to its
  // length before the broken job, since otherwise this one would follow half of another.
  DWORD next = Print(h, "next job");
  ASSERT_TRUE(EndDocPrinter(h)) << GetLastError();
  // The dead writer's spooling job is gone; the one cut short while sent is
  // kept in error, and the port file holds whole jobs only.
  std::vector<DWORD> ids = ListJobIds(kPrinter);
  ASSERT_EQ(1u, ids.size());
  EXPECT_NE(next, ids[0]);
  ASSERT_EQ(ERROR_SUCCESS, ReadJob(kPrinter, ids[0], j));
  EXPECT_EQ(0u, j.status & (JOB_STATUS_SPOOLING | JOB_STATUS_PRINTING));
  EXPECT_TRUE(j.status & JOB_STATUS_ERROR);
  EXPECT_EQ(earlier + "next job", Slurp(FilePortTarget(kFilePort)));
  // A restart sends it whole.
  EXPECT_TRUE(SetJobW(h, ids[0], 0, nullptr, JOB_CONTROL_RESTART)) << GetLastError();
  // The restarted job is added at the end of the file, behind the job that was printed meanwhile,
  // and not at the place it was first sent to.
  EXPECT_EQ(earlier + "next job" + big, Slurp(FilePortTarget(kFilePort)));
  ClosePrinter(h);
}

// The note a killed sender leaves beside the port's lock (the file's length
// before its job) only ever cuts the port's own file: a note planted in the
// lock folder naming another file leaves that file alone, and the lock folder
// is closed to everyone but its owner.
TEST_F(Spool, APortNoteCutsOnlyThePortsOwnFile) {
  HANDLE h = Open();
  Print(h, "first job\n");
  ASSERT_TRUE(EndDocPrinter(h)) << GetLastError();
  const std::filesystem::path locks = zv::Root() / "spool" / "locks";
  struct stat st;
  ASSERT_EQ(0, ::stat(locks.c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 0777);
  // The note lies beside the port's lock under the port's folder name. It has two lines: a length,
  // and the path of the file the length belongs to.
  const std::filesystem::path note = locks / ("port-" + FolderName(kFilePort) + ".pending");
  const auto target = FilePortTarget(kFilePort);
  const std::filesystem::path outside = zv::Root().parent_path() / "zvspool-victim.txt";
  const std::string victim = "a file outside the root\n";
  ASSERT_TRUE(zv::ReplaceFileAtomic(outside, victim));
  struct Case {
    std::string note;
    std::string portAfter;  // the port file after the next job
  };
  // Each case prints one more job to the same file, so the expected text grows from case to case.
  // The number with twenty digits is 2 to the power of 64, one more than 64 bits hold; wrapped to
  // 0 it would empty the file. The last note is valid: 10 is the length of "first job\n", so the
  // rest is cut off before "seventh" is added.
  const Case cases[] = {
      {"0\n" + outside.string() + "\n", "first job\nsecond\n"},           // another file: dropped
      {"3\n" + target.string() + "/../printer.prn\n", "first job\nsecond\nthird\n"},  // not the port's name as written
      {"999\n" + target.string() + "\n", "first job\nsecond\nthird\nfourth\n"},     // past the end: nothing cut
      {"-1\n" + target.string() + "\n", "first job\nsecond\nthird\nfourth\nfifth\n"},  // not a length
      {"18446744073709551616\n" + target.string() + "\n", "first job\nsecond\nthird\nfourth\nfifth\nsixth\n"},
      {"10\n" + target.string() + "\n", "first job\nseventh\n"},  // the port's own: cut back
  };
  const char* jobs[] = {"second\n", "third\n", "fourth\n", "fifth\n", "sixth\n", "seventh\n"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].note);
    ::chmod(locks.c_str(), 0777);  // opened up by someone: closed again before a note is trusted
    // The note is put in place before the job is printed, as a killed sender would have left it.
    // Whether it was obeyed or dropped, it must be gone afterwards, so it cannot act on a later
    // job.
    ASSERT_TRUE(zv::ReplaceFileAtomic(note, cases[i].note));
    Print(h, jobs[i]);
    ASSERT_TRUE(EndDocPrinter(h)) << GetLastError();
    EXPECT_EQ(cases[i].portAfter, Slurp(target));
    EXPECT_EQ(victim, Slurp(outside));
    EXPECT_FALSE(std::filesystem::exists(note));
    ASSERT_EQ(0, ::stat(locks.c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 0777);
  }
  ClosePrinter(h);
  std::filesystem::remove(outside);
}

// A job whose writer ended it but died before sending it is sent by the next
// writer; a job whose sender died can be deleted at once; what dead writers
// left in the jobs folder (record temporaries, data without a record) goes.
TEST_F(Spool, JobsOfADeadWriterAreSentOrDeletedAndLeaveNothing) {
  HANDLE h = Open();
  Print(h, "first\n");
  ASSERT_TRUE(EndDocPrinter(h)) << GetLastError();
  const auto target = FilePortTarget(kFilePort);
  const std::filesystem::path jobs = JobRecordFile(kPrinter, 1).parent_path();
  // The writer is killed as it marks the ended job as being sent (its record
  // temporary made, not yet written).
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HANDLE c = Open();
    Print(c, "queued\n");
    int recordWrites = 0;
    // Set after Print, so that record writes from the start of the job are not counted. A record
    // is first written to a temporary whose name contains ".job.", which is what the filter looks
    // for. The first such write in EndDocPrinter records the end of the document; the second is
    // cut off.
    zv::SetWriteFaultHook([&](const std::filesystem::path& p, size_t) {
      if (p.filename().string().find(".job.") != std::string::npos && ++recordWrites == 2) raise(SIGKILL);
      return 0;
    });
    EndDocPrinter(c);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  std::vector<DWORD> ids = ListJobIds(kPrinter);
  ASSERT_EQ(1u, ids.size());
  JobRecord j;
  ASSERT_EQ(ERROR_SUCCESS, ReadJob(kPrinter, ids[0], j));
  // Neither spooling, printing nor in error: the document is complete and waits to be sent, so it
  // must not be dropped like a half-written one.
  EXPECT_EQ(0u, j.status & (JOB_STATUS_SPOOLING | JOB_STATUS_PRINTING | JOB_STATUS_ERROR));
  EXPECT_EQ("first\n", Slurp(target));
  // Data a writer killed between making it and its record, and a record
  // temporary of another.
  { std::ofstream(JobDataFile(kPrinter, 77)) << "orphan"; }
  { std::ofstream(jobs / ".78.job.0badf00d.tmp") << "half a record"; }

  Print(h, "next\n");
  ASSERT_TRUE(EndDocPrinter(h)) << GetLastError();
  // The waiting job goes out ahead of the new one, so the order of printing is kept although the
  // first writer is dead.
  EXPECT_EQ("first\nqueued\nnext\n", Slurp(target));
  EXPECT_TRUE(ListJobIds(kPrinter).empty());
  std::vector<std::string> left;
  // The file "last-id" is meant to stay in the jobs folder; what else is found there counts as
  // left over.
  for (auto& e : std::filesystem::directory_iterator(jobs))
    if (e.path().filename() != "last-id") left.push_back(e.path().filename().string());
  EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);

  // A sender killed mid-send leaves its job printing; deleting it removes it
  // and its data at once, as no one else will.
  child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Kills at the first write to the port, so the job is marked as printing while none of its
    // bytes have reached the file.
    zv::SetWriteFaultHook([&](const std::filesystem::path& p, size_t) {
      if (p == target) raise(SIGKILL);
      return 0;
    });
    HANDLE c = Open();
    Print(c, "killed while sent\n");
    EndDocPrinter(c);
    _exit(0);
  }
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  ids = ListJobIds(kPrinter);
  ASSERT_EQ(1u, ids.size());
  ASSERT_EQ(ERROR_SUCCESS, ReadJob(kPrinter, ids[0], j));
  EXPECT_TRUE(j.status & JOB_STATUS_PRINTING);
  // Listed as it stands.
  auto listed = Query([&](LPBYTE b, DWORD cb, LPDWORD need) {
    // EnumJobsW also returns a count, which Query does not know of. It is checked on the
    // successful call, since the size query before it has nothing to count.
    DWORD n = 0;
    BOOL ok = EnumJobsW(h, 0, 100, 1, b, cb, need, &n);
    if (ok) {
      EXPECT_EQ(1u, n);
    }
    return ok;
  });
  auto* info = reinterpret_cast<JOB_INFO_1W*>(listed.data());
  EXPECT_EQ(ids[0], info->JobId);
  EXPECT_EQ(1u, info->Position);
  EXPECT_EQ(std::u16string(u"doc"), info->pDocument);
  // The job still says it is printing, but its sender is dead. Deletion must not wait for that
  // process to finish, so record and data are gone when the call returns.
  EXPECT_TRUE(SetJobW(h, ids[0], 0, nullptr, JOB_CONTROL_DELETE)) << GetLastError();
  EXPECT_TRUE(ListJobIds(kPrinter).empty());
  EXPECT_FALSE(std::filesystem::exists(JobDataFile(kPrinter, ids[0])));
  EXPECT_EQ("first\nqueued\nnext\n", Slurp(target));
  ClosePrinter(h);
}

TEST_F(Spool, AFullDiskWhileSpoolingOrSendingKeepsWhatWasThere) {
  HANDLE h = Open();
  Print(h, "first");
  ASSERT_TRUE(EndDocPrinter(h));
  const std::string earlier = Slurp(FilePortTarget(kFilePort));
  // The spool folder's disk fills while the job is written.
  zv::SetWriteFaultHook([](const std::filesystem::path& p, size_t) { return p.extension() == ".spl" ? ENOSPC : 0; });
  DOC_INFO_1W di{const_cast<LPWSTR>(u"doc"), nullptr, nullptr};
  DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&di));
  ASSERT_NE(0u, id);
  DWORD w = 0;
  bool wrote = WritePrinter(h, const_cast<char*>("x"), 1, &w);
  // Read before the hook is reset, as later calls could change the last error.
  DWORD e = GetLastError();
  zv::SetWriteFaultHook(nullptr);
  EXPECT_FALSE(wrote);
  EXPECT_EQ(ERROR_DISK_FULL, e);
  // Closes the failed document on this handle, so that the next one can be started on it.
  EXPECT_TRUE(AbortPrinter(h));
  // The port's disk fills halfway through the job: nothing of it stays in the
  // file, the job stays in error, a restart sends it whole.
  std::string big(300000, 'b');
  const auto target = FilePortTarget(kFilePort);
  // Lets 100,000 bytes through to the port file and then fails. If the job came in writes of
  // 40,000, two would pass and leave 20,000, and the third would fail. What was already written
  // must be taken out again.
  size_t budget = 100000;
  zv::SetWriteFaultHook([&](const std::filesystem::path& p, size_t n) {
    if (p != target) return 0;
    if (n > budget) return ENOSPC;
    budget -= n;
    return 0;
  });
  id = Print(h, big);
  EXPECT_FALSE(EndDocPrinter(h));
  EXPECT_EQ(ERROR_DISK_FULL, GetLastError());
  // The hook refers to local variables of this test and has to go before the restart, which would
  // otherwise fail in the same way.
  zv::SetWriteFaultHook(nullptr);
  EXPECT_EQ(earlier, Slurp(FilePortTarget(kFilePort)));
  JobRecord j;
  ASSERT_EQ(ERROR_SUCCESS, ReadJob(kPrinter, id, j));
  EXPECT_TRUE(j.status & JOB_STATUS_ERROR);
  EXPECT_TRUE(SetJobW(h, id, 0, nullptr, JOB_CONTROL_RESTART)) << GetLastError();
  EXPECT_EQ(earlier + big, Slurp(FilePortTarget(kFilePort)));
  ClosePrinter(h);
}

TEST_F(Spool, ALockThatCannotBeTakenIsAFailure) {
  HANDLE h = Open();
  // The printer's lock file cannot be opened (a folder stands in its place).
  std::filesystem::remove(PrinterLockFile(kPrinter));
  // A folder cannot be opened as a lock file, so taking the lock fails for good and not just for a
  // while.
  std::filesystem::create_directories(PrinterLockFile(kPrinter));
  DOC_INFO_1W di{const_cast<LPWSTR>(u"doc"), nullptr, nullptr};
  // Without the lock no id is given and no job is created: going on unlocked could mix this job
  // with that of another process.
  EXPECT_EQ(0u, StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&di)));
  EXPECT_NE(ERROR_SUCCESS, GetLastError());
  EXPECT_TRUE(ListJobIds(kPrinter).empty());
  ClosePrinter(h);
  std::filesystem::remove(PrinterLockFile(kPrinter));
  // With the folder out of the way the lock file can be made again, so the failed attempt left
  // nothing that blocks the printer.
  zv::FileLock ok(PrinterLockFile(kPrinter), true);
  EXPECT_TRUE(ok.ok());
}

}  // namespace
