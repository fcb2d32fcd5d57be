// A machine for the spooler hook's tests: a fresh root with a driver whose
// INI names no job-control module, a printer on a chosen port, a spooler
// document to hook, canned streams built with the SpoolStream writer and
// delivered the way the renderer's output stream delivers them, and a
// readable form of the control files.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/tests/sanitizers.h"
#include "platform/spool/spool.h"
#include "render/spoolstream/job_settings.h"
#include "spool/job.h"

namespace zv::spl::test {

namespace jsr = spoolstream::jsr;

// A fresh root under the test's root; the previous one is left in place.
void FreshRoot();
// A fresh root that starts as a copy of a prepared one: the first call of a
// program for `name` runs `prepare` on a root of its own (say, installing the
// sample printer; false when it failed), kept as the pattern, and every call
// copies the pattern into a new root, which the case may change at will.
// False when the preparation failed (then for every later call too).
bool FreshRootFrom(const std::string& name, const std::function<bool()>& prepare);
using zv::test::kUnderSanitizers;

struct Machine {
  explicit Machine(zv::spool::PortKind kind = zv::spool::PortKind::File, const std::u16string& portName = u"FILE1:",
                   const std::u16string& monitor = u"", const std::u16string& printerNameIn = u"ZV Test");
  ~Machine();
  HANDLE printer = nullptr;
  DWORD jobId = 0;
  std::u16string printerName = u"ZV Test";
  std::string portFile;  // host path a file port (or a monitor's port) writes to
  std::filesystem::path driverFolder;  // host path of the driver's files (zv.ini)
};

// A settings record with the fixed head values, copies 1 and the given edits.
std::vector<uint8_t> Settings(const std::function<void(jsr::Editor&)>& edit = {});
// The 7,424-byte record (kind, flags, extra length, record) plus extra bytes.
std::vector<uint8_t> SettingsBlock(uint8_t kind, const std::vector<uint8_t>& record, size_t extra = 0);

// Delivers a block as an output stream does: again and again until the hook
// has taken it all; false when a call fails or takes nothing.
bool Deliver(void* job, const std::vector<uint8_t>& bytes);
// One page of a few records (page start, a rectangle, page end).
std::vector<uint8_t> PageRecords(int marker);
// StartPage, the page's records, EndPage; the EndPage result is returned
// (FALSE while no job-control module is installed: the worker cannot start).
bool PrintPage(void* job, int marker = 0);

// The control (or group) file's opcodes in readable form: page entries by
// their page number ("3"), a blank page "b", a blank page with settings "s",
// 255 "|", 5 n "c<n>", 251 v "m<v>", 252 "set", 253 "^", 254 "end", 7 "/".
std::string Readable(const SplJob& job, bool group = false);
std::string ReadableOps(const SplJob& job, const std::vector<uint8_t>& ops);
std::vector<uint8_t> ControlOps(const SplJob& job, bool group = false);
// The work files of the job's folder (names).
std::vector<std::string> WorkFiles(const SplJob& job);
std::vector<std::string> WorkFilesIn(const std::string& windowsFolder);

}  // namespace zv::spl::test
