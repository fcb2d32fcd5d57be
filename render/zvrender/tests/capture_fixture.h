// A machine whose printer's spooler hook is the capture module: the test
// takes what the driver sent since the last take (the hook's calls and the
// stream's bytes) and reads the records of a page from a stream.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/module/module.h"
#include "platform/spool/spool.h"
#include "render/spoolstream/reader.h"
#include "render/zvrender/tests/fixture.h"

namespace zvtest {

class CaptureMachine : public Machine {
 protected:
  using CaptureFn = void (*)(std::string*, std::string*);

  HMODULE capture_ = nullptr;

  // The machine, the default device properties and the capture module.
  void SetUp() override {
    Machine::SetUp();
    SetDeviceProperty(MakeProperty());
    capture_ = LoadLibraryW((zv::spool::DriverFolderWindows(kDriver) + u"\\zvcapture.so").c_str());
    ASSERT_NE(nullptr, capture_);
  }
  void TearDown() override {
    if (capture_) FreeLibrary(capture_);
  }
  // The hook's calls and the stream's bytes since the last take.
  std::pair<std::string, std::string> Take() {
    std::string calls, bytes;
    reinterpret_cast<CaptureFn>(GetProcAddress(capture_, "TestCapture"))(&calls, &bytes);
    return {calls, bytes};
  }
};

// The records between a stream's page start and page end; they point into
// `bytes`, which must outlive them.
inline std::vector<zv::spoolstream::SpoolRecord> PageRecords(const std::string& bytes) {
  namespace ss = zv::spoolstream;
  std::vector<ss::SpoolRecord> out;
  ss::SpoolStreamReader r(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  ss::SpoolRecord rec;
  bool page = false;
  while (r.Next(&rec) == ss::SpoolStreamReader::Step::Record) {
    if (rec.kind == ss::RecPageEnd) page = false;
    if (page) out.push_back(rec);
    if (rec.kind == ss::RecPageStart) page = true;
  }
  EXPECT_EQ(bytes.size(), r.offset());
  return out;
}

}  // namespace zvtest
