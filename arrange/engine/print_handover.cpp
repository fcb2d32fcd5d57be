/*
 * Carries the print dialog's values into the two forms the print needs. Print copies them into a
 * PrintSettings, which the flow applies to each section, and has BuildPrintDevmode write them,
 * with the first page's layout, into a DEVMODE kept in the pool. The DEVMODE is built in a private
 * buffer and copied out once the driver accepts it. Only then does PrintCombinedJobFlow start.
 */
#include "arrange/engine/print_handover.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "arrange/engine/combined_job.h"
#include "arrange/engine/context.h"
#include "arrange/engine/drv_ui_dll.h"
#include "arrange/engine/pooled_job.h"
#include "arrange/engine/print_flow.h"
#include "arrange/engine/settings_files.h"
#include "platform/base/endian.h"

namespace zv::arr {

namespace {

// A view of DEVMODE bytes by offset: it neither owns the buffer nor checks bounds. W and D read
// with one argument and write with two.
struct Dm {
  uint8_t* p;
  uint16_t W(size_t off) const { return le::get16(p, off); }
  uint32_t D(size_t off) const { return le::get32(p, off); }
  void W(size_t off, uint16_t v) { le::put16(p, off, v); }
  void D(size_t off, uint32_t v) { le::put32(p, off, v); }
  void Bit16(size_t off, uint16_t bit, bool on) { W(off, static_cast<uint16_t>(on ? W(off) | bit : W(off) & ~bit)); }
  void Bit32(size_t off, uint32_t bit, bool on) { D(off, on ? D(off) | bit : D(off) & ~bit); }
  // Removal comes last, so a bit given in both masks ends up cleared.
  void Fields(uint32_t add, uint32_t remove = 0) { D(ui::kDmFields, (D(ui::kDmFields) | add) & ~remove); }
};

}  // namespace

void TakeOutputDialogValues(const uint8_t* devmode, PrintDialogSettings* dialog) {
  dialog->printValueA = static_cast<int16_t>(le::get16(devmode, 240));
  dialog->sourceMode = static_cast<int16_t>(le::get16(devmode, 2374));
  // The mask keeps bits 14 and 15: 0xC123 becomes 0xC000, held as -16384, and Print's cast to
  // uint16_t restores 0xC000.
  dialog->printValueB = static_cast<int16_t>(le::get16(devmode, 280) & 0xC000);
}

int BuildPrintDevmode(const ArrangerContext& app, const CCombinedJob* combined, const PrintDialogSettings& d,
                      uint8_t* out) {
  const CPageData* f = combined ? combined->GetFirstPage() : nullptr;
  if (!f || !out || !app.ui) return 0;
  std::vector<uint8_t> buf(app.ui->DefaultDevmode().begin(), app.ui->DefaultDevmode().end());
  Dm m{buf.data()};
  const bool portrait = f->GetOrientation() == 1;
  m.W(ui::kDmOrientation, portrait ? 1 : 2);
  m.Fields(ui::kFieldOrientation | ui::kFieldPaperSize);
  const int index = PaperIndexOf(f->GetPaperSize());
  if (index < 0) return 0;
  m.W(ui::kDmPaperSize, kSheetPapers[index].code);
  m.W(ui::kDmPaperLength, kSheetPapers[index].length);
  m.W(ui::kDmPaperWidth, kSheetPapers[index].width);
  m.W(ui::kDmCopies, d.copies);
  // The dialog's monochrome choice wins over the page; otherwise colour needs page mode 2.
  m.W(ui::kDmColor, d.monochrome ? 1 : f->GetColorMode() == 2 ? 2 : 1);
  m.Fields(ui::kFieldCopies | ui::kFieldColor | ui::kFieldDuplex);
  // Kept aside while the switch sets or clears bit 0x4, then written once with bits 0x9 cleared:
  // 0x000D ends as 0x0004 for a duplex page and as 0 for a simplex one.
  uint16_t w = m.W(238);
  switch (f->GetDuplex()) {
    case 0:
      m.W(ui::kDmDuplex, 1);
      w = static_cast<uint16_t>(w & ~0x4u);
      break;
    case 1:
    case 3:
      w |= 0x4;
      // The standard values are 2 for long-edge and 3 for short-edge turning, so the same page
      // duplex value maps differently for portrait and landscape.
      m.W(ui::kDmDuplex, portrait ? 2 : 3);
      m.W(268, f->GetDuplex() == 3 ? 2 : 0);
      break;
    case 2:
      w |= 0x4;
      m.W(ui::kDmDuplex, portrait ? 3 : 2);
      m.W(268, 1);
      break;
    default:
      return 0;
  }
  m.Bit32(2316, 0x20, d.collate != 0);
  // The private collate bit is set either way; the public member is filled and announced only if
  // bit 0x20 of 2344 is on. Otherwise its field bit is cleared, marking the member as unused.
  if (m.D(2344) & 0x20) {
    m.Fields(ui::kFieldCollate);
    m.W(ui::kDmCollate, d.collate ? 1 : 0);
  } else {
    m.Fields(0, ui::kFieldCollate);
  }
  for (size_t off : {2388u, 2390u, 232u, 234u}) m.W(off, 600);
  if (m.D(2344) & 0x40) {
    m.W(ui::kDmPrintQuality, 600);
    m.Fields(ui::kFieldPrintQuality);
  } else {
    m.Fields(0, ui::kFieldPrintQuality);
  }
  m.W(2322, 0);
  m.W(238, static_cast<uint16_t>(w & ~0x9u));
  m.W(2320, 19);
  m.W(236, 27);
  m.Bit32(2450, 0x10, d.option1017 != 0);
  m.W(ui::kDmDefaultSource, static_cast<uint16_t>(d.paperSource));
  m.Fields(ui::kFieldDefaultSource);
  m.W(2374, static_cast<uint16_t>(d.sourceMode));
  // The three blocks adjoin without overlap: 400 + 904 = 1304, 1304 + 904 = 2208, and the last
  // ends at 2284.
  std::memcpy(buf.data() + 400, d.block1.data(), d.block1.size());
  std::memcpy(buf.data() + 1304, d.block2.data(), d.block2.size());
  std::memcpy(buf.data() + 2208, d.block3.data(), d.block3.size());
  m.Bit32(2340, 0x2, d.flag1820 != 0);
  m.Bit32(2340, 0x8, d.option1033 != 0);
  m.D(2336, static_cast<uint32_t>(d.value1824));
  m.Bit32(2316, 0x800, d.flag1828 != 0);
  m.W(2452, static_cast<uint16_t>(d.value1039));
  m.W(2332, static_cast<uint16_t>(d.value1034));
  // Only these two bits of word 280 change; its top two keep the default's value, and the dialog's
  // choice for them travels in the pool's printValueB.
  m.Bit16(280, 0x100, d.option1035 != 0);
  m.Bit16(280, 0x1, d.option1036 != 0);
  m.Bit32(2348, 0x40, d.option1911 != 0);
  m.W(270, static_cast<uint16_t>(d.value1038));
  m.W(272, static_cast<uint16_t>(d.value1041));
  if (!app.ui->ValidatePrint(buf.data(), ui::kReasonStart)) return 0;
  std::memcpy(out, buf.data(), buf.size());
  return 1;
}

int Print(const ArrangerContext& app, const CCombinedJob* combined, const PrintDialogSettings& d,
          IProgress* progress) {
  // No paper size, duplex or orientation is set here, as the flow takes them from the pages.
  PrintSettings s;
  s.paperSource = static_cast<uint32_t>(d.paperSource);
  s.copies = static_cast<int16_t>(d.copies);
  s.collate = d.collate;
  s.extraFlag1 = d.option1017;
  s.colorMode = d.monochrome ? 1 : 2;
  s.extraValue1 = d.sourceMode;
  s.stampBlock = d.block1;
  s.stampBlock2 = d.block2;
  s.extraFlag2 = d.flag1820;
  s.extraValue2 = static_cast<uint32_t>(d.value1824);
  s.extraFlag3 = d.flag1828;
  s.storageBlock = d.block3;
  s.extraFlag4 = d.option1033;
  s.extraFlag5 = d.option1035;
  s.extraFlag6 = d.option1036;
  s.ean128 = d.option1911;
  // Each value goes where its DEVMODE word lies in the settings record.
  s.extraValue3 = d.value1038;
  s.extraValue4 = d.value1041;
  s.extraValue6 = d.value1034;
  s.extraValue5 = d.value1039;
  std::unique_ptr<CPooledJob> pool(new (std::nothrow) CPooledJob());
  if (!pool) return 1;
  std::vector<uint8_t> dm(ui::kDevmodeSize, 0);
  // A print whose DEVMODE cannot be built stops here, before any work file.
  if (!BuildPrintDevmode(app, combined, d, dm.data())) return kPrintNoDevmode;
  std::memcpy(pool->Devmode().data(), dm.data(), dm.size());
  pool->printValueA = static_cast<uint16_t>(d.printValueA);
  pool->printValueB = static_cast<uint16_t>(d.printValueB);
  // The pool is destroyed when this returns, so nothing may keep a pointer to it.
  return PrintCombinedJobFlow(app, pool.get(), combined, s, progress);
}

}  // namespace zv::arr
