// A records-mode PDEV whose output stream collects the bytes in memory, and
// helpers to read the records back with the stream library's reader.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/output_stream.h"
#include "platform/base/memory.h"
#include "platform/gdi/ddi_objects.h"
#include "render/spoolstream/reader.h"
#include "render/zvrender/devmode.h"
#include "render/zvrender/recorder.h"

namespace zvtest {

inline BOOL CollectBytes(HANDLE user, LPVOID bytes, DWORD size, LPDWORD written) {
  static_cast<std::string*>(user)->append(static_cast<const char*>(bytes), size);
  *written = size;
  return TRUE;
}

class RecorderPdev {
 public:
  // colour job or not; clipPaths: complex clips recorded as paths (else
  // broken into rectangles); arranger: job flag 0x400.
  explicit RecorderPdev(bool colour = true, bool clipPaths = true, bool arranger = false) {
    using namespace zvrender;
    p = static_cast<RenderPDEV*>(GlobalAlloc(GPTR, sizeof(RenderPDEV)));
    p->renderMode = RenderModeRecords | (colour ? kModeColour : 0);
    SetPW(p->devmode, 0, WORD(kPrivateSize));
    if (clipPaths) SetPW(p->devmode, 2230, 0x02);
    if (arranger) SetPD(p->devmode, 2128, kJobForArranger);
    OutputStreamOptions o{};
    o.callback = &CollectBytes;
    EXPECT_EQ(kOutputStreamOk, OutputStreamCreate(&o, &p->stream));
    p->stream->callbackUser = &bytes;
    EXPECT_TRUE(EnableVectorPDEV(p, 0, nullptr, 0, nullptr));
    so.dhpdev = reinterpret_cast<DHPDEV>(p);
  }
  ~RecorderPdev() {
    zvrender::DisableVectorPDEV(p);
    OutputStreamClose(p->stream);
    GlobalFree(p);
  }
  // Flushes and hands out the records written since the last call.
  std::vector<zv::spoolstream::SpoolRecord> Take() {
    OutputStreamFlush(p->stream);
    taken_ = bytes.substr(0);
    bytes.clear();
    std::vector<zv::spoolstream::SpoolRecord> out;
    zv::spoolstream::SpoolStreamReader r(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(taken_.data()), taken_.size()));
    zv::spoolstream::SpoolRecord rec;
    while (r.Next(&rec) == zv::spoolstream::SpoolStreamReader::Step::Record) out.push_back(rec);
    EXPECT_EQ(taken_.size(), r.offset()) << "the stream has damaged records";
    return out;
  }
  // The kinds of the records written since the last call, as "31 32 33".
  std::string Kinds() {
    std::string s;
    for (auto& r : Take()) {
      char b[4];
      std::snprintf(b, sizeof b, "%02x", r.kind);
      s += (s.empty() ? "" : " ") + std::string(b);
    }
    return s;
  }
  zvrender::RenderPDEV* p = nullptr;
  SURFOBJ so{};
  std::string bytes;

 private:
  std::string taken_;
};

// A path of points given in pixels (28.4 inside).
inline std::shared_ptr<zv::ddi::Path> PathOf(std::initializer_list<std::pair<LONG, LONG>> pts, bool close) {
  auto path = std::make_shared<zv::ddi::Path>();
  bool first = true;
  for (auto [x, y] : pts) {
    POINTFIX f{x * 16, y * 16};
    if (first)
      path->MoveTo(f);
    else
      path->LineTo(f);
    first = false;
  }
  if (close) path->Close();
  return path;
}

}  // namespace zvtest
