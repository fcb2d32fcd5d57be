// A page of the monochrome engine for tests: the engine's host calls
// recorded as a transcript that the stream reader checks and paints.
#pragma once

#include <string>
#include <vector>

#include "engine/core/immd.h"
#include "engine/mono/mono_frame.h"
#include "engine/mono/rop_polarity.h"
#include "engine/mono/tests/host_transcript.h"
#include "tools/streamdump/mono_raster.h"
#include "tools/streamdump/mono_transcript.h"

namespace zvmono_test {

using namespace zvmono;


inline uint8_t g_cells[16] = {0, 128, 32, 160, 192, 64, 224, 96, 48, 176, 16, 144, 240, 112, 208, 80};
inline uint8_t g_cells2[12 * 2] = {10, 80, 150, 20, 90, 160, 30, 100, 170, 40, 110, 180,
                            50, 120, 190, 60, 130, 200, 70, 140, 210, 5, 75, 145};

// info points at host and matrix inside this object, so a Page must not be copied. The destructor
// body ends the engine before those members are destroyed.
struct Page {
  Transcript host;
  ImmdMonoScreen matrix{4, 4, 0, g_cells};
  ImmdMonoInitInfo info{&Transcript::callback, &host, 0, 0x10, 600, 0, 0, 0, nullptr, &matrix, 64, 1 << 20, 4};
  ImmdPageGeometry geometry{};
  ImmdEngine* e = nullptr;
  int32_t planes = 1;
  Page(int32_t width, int32_t height, int32_t bandHeight, uint32_t memory, int32_t planeMode = 0,
       uint32_t options = 0x10) {
    info.bandBudgetKb = static_cast<uint16_t>(memory);
    info.optionFlags = options;
    if (planeMode == 1) {
      // Assigned in place, because info already holds the address of matrix. Twelve columns
      // satisfy the rule that two planes need a width divisible by 3.
      matrix = ImmdMonoScreen{12, 2, 0, g_cells2};
      info.tableSelection = 1;
      planes = 2;
    }
    geometry = ImmdPageGeometry{width - 1, height - 1, bandHeight};
    e = MonoInit(&info, &geometry);
    // Repeats by hand the values 600, 1 << 20 and 4 given in info; change both together, or the
    // transcript describes another engine than the one made.
    host.note(1, {width - 1, height - 1, bandHeight, 0, 600, planeMode, static_cast<int32_t>(memory), 1 << 20, 4});
  }
  ~Page() {
    if (e) MonoEnd(e);
  }
  // ASSERT_EQ returns from Open only, so a caller goes on after a failure unless it checks for
  // one. The note is written first so that it precedes whatever the engine sends for the page.
  void Open() {
    host.note(2, {0, 0});
    ASSERT_EQ(MonoNewPage(0, e), 0);
    const int32_t unit[6] = {1, 0, 0, 1, 0, 0};
    ASSERT_EQ(immd::IMMDSetMatrix(unit, e), 0);
  }
  ImmdStatus Close() {
    // The record carries the status, so it can only follow what the engine sends while closing.
    const ImmdStatus st = MonoClosePage(e);
    host.note(8, {st});
    return st;
  }
  // The reader's pages: empty with a message on failure.
  std::vector<streamdump::MonoPageImage> Read(std::string* error) {
    streamdump::MonoTranscript t;
    std::vector<streamdump::MonoPageImage> pages;
    if (!streamdump::ReadMonoTranscript(host.out.data(), host.out.size(), &t, error) ||
        !streamdump::CheckMonoTranscript(t, error) || !streamdump::PaintMonoPages(t, &pages, error))
      return {};
    return pages;
  }
  void Grey(uint8_t g) {
    // Repeats g in the low three bytes: 0x80 gives 0x808080.
    const uint32_t rgb = g * 0x010101u;
    ASSERT_EQ(MonoSetColor(&rgb, 0, e), 0);
  }
  void Rop(uint8_t inkCode) { ASSERT_EQ(MonoSetLogicalFunc(convertRop(inkCode), e), 0); }
  CBandListV* List(int band) {
    CBandRecordV* r = MonoStateOf(e)->records[band];
    return r ? r->list() : nullptr;
  }
  // Opcodes of 0 are dropped, so an index here need not match the command's index in the list.
  std::vector<int> Opcodes(int band) {
    std::vector<int> ops;
    if (CBandListV* l = List(band))
      for (size_t i = 0; i < l->commandCount(); ++i)
        if (int op = l->command(i)->opcode()) ops.push_back(op);
    return ops;
  }
};

}  // namespace zvmono_test
