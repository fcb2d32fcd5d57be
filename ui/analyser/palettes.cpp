// The palette store: the colour tables of indexed images and patterns
// ("E{rlp").
#include <algorithm>
#include <cstring>

#include "ui/analyser/analyser.h"
#include "ui/analyser/dispatch.h"
#include "ui/analyser/page_raster.h"

namespace zv::analyser {

const Bytes* CPrintDataAnalyzer::FindPalette(int32_t id) const {
  const auto it = palettes.find(id);
  return it == palettes.end() ? nullptr : &it->second;
}

int HandlePalette(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow&) {
  a.ParseParams(item, 'p');
  const int32_t size = a.Param(0), id = a.Param(1), entries = a.Param(3), given = a.Param(4);
  if (given == 0 && !a.recordingMacro) {
    // Deletion: no data block follows. The raster never keeps a deleted
    // table as its palette.
    const Bytes* gone = a.FindPalette(id);
    if (gone && a.pageRaster && a.pageRaster->palette == gone->data()) a.pageRaster->palette = a.greyPalette.data();
    a.palettes.erase(id);
    return 1;
  }
  std::unique_ptr<uint8_t[]> block = a.ReadBlock(cur, size);
  if (a.recordingMacro) return 1;
  if (!block) return 0;
  if (entries < 0 || entries > CPrintDataAnalyzer::kMaxPaletteEntries) return 0;
  // A registered number keeps its table.
  if (a.palettes.count(id)) return 1;
  Bytes table(static_cast<size_t>(entries) * 4, 0);
  // The entries copied are those the block holds, at most the table's.
  const int64_t copied = std::max<int64_t>(0, std::min<int64_t>({given, entries, size / 4}));
  if (copied) std::memcpy(table.data(), block.get(), static_cast<size_t>(copied) * 4);
  a.palettes.emplace(id, std::move(table));
  return 1;
}

}  // namespace zv::analyser
