// A recording stand-in of the spooler job hook for the arranger's tests (not
// a deliverable): the hook's eight exports and the owner-window setter over
// a context of 72 bytes, a trace of every call with the bytes it was given,
// the hook's acceptance rule (with no page open a write must begin with a
// whole 0x11 or 0x12 settings record, and 7,424 plus the extra length
// rounded up to 4 is reported written), and switches that make a call fail.
// Built also without ZVSetRKPComment and without ZVSetOwnerWindow. The test
// reads the trace by loading the same module (RecordHookState).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zv::arr::test {

struct HookCall {
  std::string name;            // "StartDoc", "Comment", "Owner", "Write", "StartPage", "EndPage", "EndDoc", "Close"
  std::vector<uint8_t> bytes;  // what Write and Comment were given
  uint64_t value = 0;          // the job id, the window, the count reported written
  bool ok = true;
};

struct RecordHookState {
  std::vector<HookCall> calls;
  std::string failing;  // the name of a call that fails (empty: none)
  int failAfter = 0;    // the failing call fails from its (failAfter + 1)-th time on
  std::function<void(const std::string& name)> onCall;  // run before each call is recorded
};

}  // namespace zv::arr::test

// Exported by the recording hook: its state, for the test to read and set.
extern "C" zv::arr::test::RecordHookState* RecordHookStateOf();
extern "C" void RecordHookReset();
