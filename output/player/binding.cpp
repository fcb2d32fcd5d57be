/*
 * Binds a player's engine entries by ordinal and finds them again. BindImmdEntries sets the
 * context's list and fills immd in the same order, so index i means the same entry in both;
 * ImmdEntry searches the list and gives null while the context has none.
 */
#include "output/player/context.h"
#include "platform/module/module.h"

namespace zvout {

namespace {

// zvoutf's list; zvoutw and zvoutm derive theirs from it.
constexpr uint32_t kListF[] = {
    1000, 1001, 1100, 1101, 1102, 1103, 1104, 1105, 1106, 1107, 1108, 1110, 1111, 1200, 1201, 1202, 1203,
    1204, 1205, 1206, 1207, 1208, 1209, 1210, 1211, 1212, 1213, 1214, 1215, 1216, 1217, 1218, 1300, 1301,
    1302, 1303, 1304, 1305, 1306, 1307, 1308, 1309, 1310, 1311, 1312, 1313, 1400, 1401, 1402, 1500, 1501,
    1502, 1503, 1504, 1600, 1601, 1602, 1700, 1701, 1702, 1703, 1704, 1800, 1801, 1802, 1803, 1804};
static_assert(sizeof(kListF) / sizeof(kListF[0]) == 67);

// W has F's 67 without 1110 and 1111 but with 1805, so 66. M lacks 1805 and has 1108 moved to the
// end, so 65.
struct Lists {
  uint32_t w[66];
  uint32_t m[65];
  Lists() {
    unsigned iw = 0, im = 0;
    for (uint32_t o : kListF) {
      if (o == 1110 || o == 1111) continue;
      w[iw++] = o;
      if (o != 1108) m[im++] = o;
    }
    w[iw++] = 1805;
    m[im++] = 1108;
  }
};
const Lists& TheLists() {
  // Built on first use and kept until the program ends, so contexts may hold pointers into it.
  static const Lists lists;
  return lists;
}

}  // namespace

const uint32_t* ImmdOrdinalList(Player player, unsigned* count) {
  switch (player) {
    case Player::F: *count = 67; return kListF;
    case Player::W: *count = 66; return TheLists().w;
    case Player::M: *count = 65; return TheLists().m;
  }
  *count = 0;
  return nullptr;
}

void* ImmdEntry(const DsplContext* ctx, uint32_t ordinal) {
  if (!ctx || !ctx->ordinals) return nullptr;
  for (unsigned i = 0; i < ctx->ordinalCount; ++i)
    if (ctx->ordinals[i] == ordinal) return ctx->immd[i];
  return nullptr;
}

void BindImmdEntries(DsplContext* ctx) {
  ctx->ordinals = ImmdOrdinalList(ctx->player, &ctx->ordinalCount);
  // An ordinal the module does not export leaves null here.
  for (unsigned i = 0; i < ctx->ordinalCount; ++i)
    ctx->immd[i] = reinterpret_cast<void*>(GetProcAddress(ctx->engineModule, MAKEINTRESOURCEA(ctx->ordinals[i])));
}

}  // namespace zvout
