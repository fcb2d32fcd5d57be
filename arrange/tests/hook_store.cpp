/*
 * Completes a simulated printer's driver INI, opens the job store for that printer, then sends
 * whole documents through the hook. Print depends on what the constructor leaves behind: the INI
 * path goes into each settings record, and the machine's current job id passes from one document
 * to the next. Append bypasses the hook and writes to a file directly.
 */
#include "arrange/tests/hook_store.h"

#include <filesystem>
#include <fstream>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "spool/entry_points.h"

namespace zv::arr::test {

namespace fs = std::filesystem;

HookStore::HookStore(bool withResourceModule, const std::u16string& printer)
    : m(zv::spool::PortKind::File, u"FILE1:", u"", printer) {
  fs::copy_file(ZV_TEST_IDLE_PROGRAM, m.driverFolder / "idle");
  std::ofstream ini(m.driverFolder / "zv.ini", std::ios::app);
  ini << "PreviewJobEditExe=idle\r\n";
  if (withResourceModule) {
    fs::copy_file(ZV_TEST_UILIB, m.driverFolder / "res.so");
    ini << "ResourceModule=res.so\r\n";
  }
  // Closing flushes the buffered lines, so the INI is complete before any document is printed.
  ini.close();
  iniPath = zv::U16ToMb(zv::spool::DriverFolderWindows(u"ZV Test Driver")) + "\\zv.ini";
  spl::SetStoreLockWait(10000);
  const std::string name = zv::U16ToMb(printer);
  spl::SplOpenJobStore(store, name.c_str(), name.size(), spl::StoreUserName().c_str());
  spl::SplSetStoreWord(store, 2, 1);  // as a running arranger
}

bool HookStore::Print(int pages, const std::u16string& document, const std::function<void(jsr::Editor&)>& edit) {
  // The first call sees 0 and, under the default name, prints into the document the machine
  // already has open. Later calls, or a first call with another name, end that document and start
  // a new one.
  if (documents++) {
    EndDocPrinter(m.printer);
    DOC_INFO_1W di{const_cast<LPWSTR>(document.c_str()), nullptr, nullptr};
    m.jobId = StartDocPrinterW(m.printer, 1, reinterpret_cast<LPBYTE>(&di));
  } else if (document != u"test document") {
    EndDocPrinter(m.printer);
    DOC_INFO_1W di{const_cast<LPWSTR>(document.c_str()), nullptr, nullptr};
    m.jobId = StartDocPrinterW(m.printer, 1, reinterpret_cast<LPBYTE>(&di));
  }
  void* job = spl::SplStartDoc(m.printer, m.jobId);
  if (!job) return false;
  auto record = spl::test::Settings([&](jsr::Editor& e) {
    e.U32(jsr::kJobFlags, jsr::kJobFlagArranger);
    e.Text(jsr::kIniPath, jsr::kIniPathSize, iniPath);
    // The caller's edits run last, so they can override the flag and path set above.
    if (edit) edit(e);
  });
  bool ok = spl::test::Deliver(job, spl::test::SettingsBlock(spoolstream::RecJobSettings, record));
  // PrintPage stands left of the && so the remaining pages are still sent after one fails.
  for (int p = 0; p < pages; ++p) ok = spl::test::PrintPage(job, p + 1) && ok;
  // The outcome of SplEndDoc is read from the last error, so a stale value must be cleared first.
  SetLastError(0);
  spl::SplEndDoc(job);
  ok = ok && GetLastError() == 0;
  spl::SplClose(job);
  return ok;
}

void HookStore::Append(const std::string& windowsPath, const std::vector<uint8_t>& bytes) {
  // The temporary stream closes at the end of the statement, before Append returns.
  std::ofstream(zv::MapPath(std::string_view(windowsPath)), std::ios::app | std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace zv::arr::test
