// The editing of the combined job in the job list view and the layout view
// (the pool's jobs added and deleted, the switch between the views, the
// choices, turns and quick archive) with every choice
// (the combined job's first nodes and the pool's jobs, then each operation and its items, flags
// and values) taken from the input bytes, at most 200 steps; the invariants
// of the sequence must hold after each step. A run over corpus folders
// keeps inputs to 256 bytes and schedules them without libFuzzer's
// rare-feature weighting unless it names its own bound and schedule.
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
// Such a run also schedules its inputs without libFuzzer's rare-feature
// weighting (-entropic=0) unless it names its own choice: the target's runs
// touch some 50,000 features, most of them met by few inputs in a short run,
// and keeping their frequencies cost a quarter of the run; without it a run
// makes some 1.3 to 1.5 times the inputs a processor second and reaches the
// same coverage (docs/design/build.md).
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::vector<char*> args;
  static char bound[] = "-max_len=256";
  static char unweighted[] = "-entropic=0";
  bool folder = false, named_bound = false, named_weighting = false;
  for (int i = 1; i < *argc; ++i) {
    const char* a = (*argv)[i];
    if (std::strncmp(a, "-max_len=", 9) == 0) named_bound = true;
    if (std::strncmp(a, "-entropic=", 10) == 0) named_weighting = true;
    std::error_code ec;
    if (a[0] != '-' && std::filesystem::is_directory(a, ec)) folder = true;
  }
  if (!folder || (named_bound && named_weighting)) return 0;
  args.assign(*argv, *argv + *argc);
  if (!named_weighting) args.insert(args.begin() + 1, unweighted);
  if (!named_bound) args.insert(args.begin() + 1, bound);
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
