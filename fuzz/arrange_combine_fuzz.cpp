// The editing of the combined job in the job list view and the layout view
// (the pool's jobs added and deleted, the switch between the views, the
// choices, turns and quick archive) with every choice
// (the combined job's first nodes and the pool's jobs, then each operation and its items, flags
// and values) taken from the input bytes, at most 200 steps; the invariants
// of the sequence must hold after each step. A run over corpus folders
// keeps inputs to 256 bytes unless it names its own bound.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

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

// A run over corpus folders keeps its inputs to 256 bytes unless it names a
// bound: the seeds are 76 to 120 bytes and an input runs as many steps as
// its bytes choose (2 to 8 bytes a step; 256 bytes make some 60 to 80), so
// a longer input only runs longer. Inputs named one by one (a reproducer)
// are run whole, up to the 200-step cap.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::vector<char*> args;
  static char bound[] = "-max_len=256";
  bool folder = false;
  for (int i = 1; i < *argc; ++i) {
    if (std::strncmp((*argv)[i], "-max_len=", 9) == 0) return 0;
    std::error_code ec;
    if ((*argv)[i][0] != '-' && std::filesystem::is_directory((*argv)[i], ec)) folder = true;
  }
  if (!folder) return 0;
  args.assign(*argv, *argv + *argc);
  args.insert(args.begin() + 1, bound);
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size()) - 1;
  *argv = args.data();
  return 0;
}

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
