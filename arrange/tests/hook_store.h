// Job exchange stores for the arranger's tests, written by the hook itself:
// a simulated machine (the hook's test fixture) whose driver INI names an
// arranger program that only starts and ends and a resource module; index
// word 2 is set as a running arranger would set it, so the hook keeps what
// it writes; documents go through the hook's entry points.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "render/spoolstream/job_settings.h"
#include "spool/job_store.h"
#include "spool/tests/spool_fixture.h"

namespace zv::arr::test {

namespace jsr = spoolstream::jsr;

struct HookStore {
  // withResourceModule: the INI names a resource module the reader can load.
  explicit HookStore(bool withResourceModule = true, const std::u16string& printer = u"ZV Test");
  // One document of `pages` pages through the hook; the settings record gets
  // job flag 0x400, the driver INI's path and the edits. True when every
  // entry point succeeded.
  bool Print(int pages, const std::u16string& document = u"test document",
             const std::function<void(jsr::Editor&)>& edit = {});
  std::string In(const std::string& name) const { return store.jobCombine + "\\" + name; }
  std::string InStoreFolder(const std::string& name) const { return store.storeFolder + "\\" + name; }
  // Bytes appended to a store file as they stand (for damaged files).
  static void Append(const std::string& windowsPath, const std::vector<uint8_t>& bytes);

  spl::test::Machine m;
  std::string iniPath;  // the driver INI, Windows path
  spl::JobStore store;
  int documents = 0;
};

}  // namespace zv::arr::test
