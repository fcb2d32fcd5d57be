// The editing of the combined job in the job list view and the layout view
// (the pool's jobs added and deleted, the switch between the views, the
// choices, turns and quick archive) with every choice
// (the combined job's first nodes and the pool's jobs, then each operation and its items, flags
// and values) taken from the input bytes, at most 200 steps; the invariants
// of the sequence must hold after each step.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "arrange/app/arranger_app.h"
#include "arrange/tests/edit_sequence.h"
#include "fuzz/fuzz_check.h"
#include "platform/window/timer.h"
#include "platform/window/window.h"
#include "spool/tests/spool_fixture.h"

namespace {

struct Bench {
  Bench() {
    machine = std::make_unique<zv::spl::test::Machine>();
    std::filesystem::copy_file(ZV_FUZZ_UILIB, machine->driverFolder / "uilib.so",
                               std::filesystem::copy_options::overwrite_existing);
    std::ofstream(machine->driverFolder / "zv.ini", std::ios::app) << "UserIFModule=uilib.dll\r\n";
    app = std::make_unique<zv::arr::COrleskApp>();
    started = app->StartUp("ZV Test Driver,ZV Test,me") == zv::arr::COrleskApp::Start::Started;
    zv::SetScreenSize(1280, 1024);
    zv::UseFakeWindowClock(true);
  }
  std::unique_ptr<zv::spl::test::Machine> machine;
  std::unique_ptr<zv::arr::COrleskApp> app;
  bool started = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Bench bench;
  fuzz_check::Require(bench.started, "the arranger starts on the test machine");
  zv::arr::test::ByteChoices choices(data, size);
  zv::arr::test::EditSequence sequence(*bench.app, choices);
  std::string failure;
  fuzz_check::Require(sequence.Check(&failure), "the first combined job is consistent");
  for (int step = 0; step < 200 && !choices.Done(); ++step) {
    if (!sequence.Step(&failure)) {
      std::fprintf(stderr, "step %d: %s\n", step, failure.c_str());
      fuzz_check::Require(false, "the combined job and its tree stay consistent");
    }
  }
  return 0;
}
