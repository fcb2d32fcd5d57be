// zvhost print --watermark ID / --security-text ID: the stamp chosen in the
// run's UI core as the stamp dialogs choose it, so that the DEVMODE the
// driver rebuilds carries its record.
#include "tools/zvhost/print_stamp.h"

#include <algorithm>

#include "common/stamp_record.h"
#include "platform/base/endian.h"
#include "tools/zvhost/host.h"
#include "ui/datamgr/datamgr.h"
#include "ui/settings/driver_devmode.h"

namespace zvhost {
namespace {

struct Kind {
  int manager;
  unsigned fid;        // the stamp-selection function
  unsigned colourFid;  // the stamp's colour choice
  size_t record;       // the record's place in the DEVMODE
  const char* option;
};
constexpr Kind kKinds[] = {
    {Stamp::kWatermarkManager, 210, 213, DriverDevmode::kStamp0, "--watermark"},
    {Stamp::kSecurityTextManager, 211, 811, DriverDevmode::kStamp1, "--security-text"},
};

int IdOf(const StampChoice& c, const Kind& k) { return k.manager == Stamp::kWatermarkManager ? c.watermark : c.securityText; }

}  // namespace

std::vector<uint8_t> DevmodeWithStamps(const std::string& printer, const std::vector<uint8_t>& dm,
                                       StampChoice& choice) {
  Printer pr(ToU16(printer));
  UIProc::CDataMgr data;
  if (!data.Initialize(pr.get(), reinterpret_cast<const DEVMODEW*>(dm.data()), 0, 0) || data.Core() == nullptr)
    Fail(3, "the UI data of '" + printer + "' cannot be opened");
  if (data.StampPage() == nullptr)
    Fail(2, "the model of '" + printer + "' has no stamp functions (210 and 211): no stamp can be printed");
  for (const Kind& k : kKinds) {
    const int id = IdOf(choice, k);
    if (id == 0) continue;
    Stamp::CStampManager* m = data.StampManager(k.manager);
    if (m == nullptr || !m->EnsureList(1)) Fail(3, std::string(k.option) + ": the stamps of '" + printer + "' cannot be loaded");
    // The stamp becomes the manager's current record (a backup, id below
    // 0, is no stamp of its own), then the UI shows it.
    if (id < 0 || !m->SetValue(Stamp::CStampDataValue(id), 1) || m->GetValue(1).IntValue() != id)
      Fail(2, std::string(k.option) + " " + std::to_string(id) + ": '" + printer + "' has no such stamp (zvhost stamps " +
                  printer + (k.manager ? " --security-text" : "") + " lists them)");
    // A user stamp becomes an item of the selection function, as the stamp
    // list shows it (the model's items are the built-in stamps only).
    std::vector<DWORD> items;
    data.Core()->GetItemIds(k.fid, items);
    if (std::find(items.begin(), items.end(), DWORD(id)) == items.end() && Stamp::ListClassOfId(id) == 3)
      data.Core()->AddNewItem(k.fid, DWORD(id), m->GetValue(0).StringValue(), 1, 0);
    // The UI shows a copy: each selection it makes rebuilds the manager's
    // record from the UI, so the manager itself would be read half rebuilt.
    Stamp::COwnedStamp chosen(m->Record());
    if (!data.StampPage()->ShowStampInUI(&chosen, k.manager, nullptr))
      Fail(3, std::string(k.option) + ": the stamp cannot be shown in the UI core");
    DWORD current = 0;
    data.Core()->GetCurrentItemId(801, &current);
    choice.colourMode = current;
    current = 0;
    data.Core()->GetCurrentItemId(k.colourFid, &current);
    choice.colourItem[k.manager] = current;
    if (!data.Core()->GetCurrentItemId(k.fid, &current) || LONG(current) != id)
      Fail(2, std::string(k.option) + " " + std::to_string(id) + ": the printer's settings do not offer it");
  }
  std::vector<uint8_t> out(DriverDevmode::kSize);
  if (!data.DevmodeConverter().GetDEVMODE(out.data(), data.Core(), 0))
    Fail(3, "the DEVMODE with the stamps cannot be written");
  return out;
}

void CheckStampsKept(const std::vector<uint8_t>& dm, const StampChoice& choice) {
  if (dm.size() != DriverDevmode::kSize) Fail(3, "the driver's DEVMODE has another size");
  for (const Kind& k : kKinds) {
    const int id = IdOf(choice, k);
    if (id == 0 || zv::le::geti16(dm.data(), k.record + StampRecord::kId) == id) continue;
    // The driver keeps a watermark in a colour job only with colour item 0
    // (black) and in a greyscale job only with another; a security text in
    // a colour job only with item 3 (black) and in a greyscale job only
    // with another.
    const unsigned black = k.manager == Stamp::kWatermarkManager ? 0 : 3;
    const bool colourJob = choice.colourMode == 2;
    const unsigned item = choice.colourItem[k.manager];
    std::string why = "the driver drops the stamp";
    if ((item == black) != colourJob)
      why = std::string("in a ") + (colourJob ? "colour" : "greyscale") + " job the driver keeps only a " +
            (k.manager ? "security text" : "watermark") + (colourJob ? " of" : " not of") + " colour item " +
            std::to_string(black) + " of function " + std::to_string(k.colourFid) + ", and this one has item " +
            std::to_string(item);
    Fail(2, "the printer's settings do not keep " + std::string(k.option) + " " + std::to_string(id) + ": " + why);
  }
}

}  // namespace zvhost
