/*
 * Shows the modal print dialog over one settings block and prints the document when it ends with
 * OK. RunPrintDialog hands the request's values to the dialog before DoModal; OnInitDialog then
 * sets the defaults, fills the paper sources and seeds the driver's dialog from the block. The
 * driver and extended sub-dialogs write their results into the block as each is accepted, while
 * OnOK reads the copies, the source and the two check boxes from the controls.
 * ToPrintDialogSettings carries the finished block to the document's Print. Printer queries go
 * through a PrintDlgPrinter, which the caller may replace.
 */
#include "arrange/app/print_dlg.h"

#include <algorithm>
#include <cstring>

#include "arrange/app/combo_box.h"
#include "arrange/app/ext_settings_dlg.h"
#include "arrange/app/help_topic.h"
#include "arrange/app/job_list_view.h"
#include "arrange/app/orlesk_doc.h"
#include "arrange/engine/drv_ui_dll.h"
#include "platform/base/dialog_results.h"
#include "platform/base/endian.h"
#include "platform/base/strings.h"
#include "platform/spool/devcaps.h"
#include "platform/spool/docprops.h"
#include "platform/spool/printerui.h"
#include "platform/window/controls.h"
#include "platform/window/menu.h"

namespace zv::arr {

namespace {

constexpr size_t kDevmode = ui::kDevmodeSize;
constexpr size_t kBinName = 24;
// More bins than any printer has: a larger count is not believed.
constexpr int kMostBins = 1000;
// A limit on a bin's number, where kMostBins limits how many bins there are; FillPaperSources
// leaves out bins above it.
constexpr int kHighestBin = 1000;
constexpr UINT kTextCannotPrint = 10005, kTextCaption = 10000;
constexpr size_t kCopiesChars = 3;
constexpr int kFewestCopies = 1, kMostCopies = 999;

// Private DEVMODE offsets the dialog moves values through.
constexpr size_t kDmValueA = 240, kDmValueB = 280, kDmBlock1 = 400, kDmBlock2 = 1304, kDmBlock3 = 2208,
                 kDmFlags2316 = 2316, kDmValue2336 = 2336, kDmFlags2340 = 2340, kDmSourceMode = 2374;
// Masks within the 32-bit words at 2316 and 2340; the block keeps each flag as a byte of 0 or 1
// instead.
constexpr uint32_t kFlag1828Bit = 0x800, kFlag1820Bit = 0x2;
// The second driver block's word that turns option 1017 off.
constexpr size_t kBlock2Word736 = 736;

// Resets a driver block to zeros and three words: the one at 4 is the block's own size, the one at
// 728 the caller's value, 2000 for block1 and 2070 for block2.
void DriverBlock(std::array<uint8_t, 904>* block, uint32_t value728) {
  block->fill(0);
  le::put32(block->data(), 0, 0x20000);
  le::put32(block->data(), 4, 904);
  le::put32(block->data(), 728, value728);
}

// A control missing from the template counts as unchecked, and so does the indeterminate state.
bool Checked(HWND button) { return button && SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }

}  // namespace

// Copied by name, not as raw memory, because the two layouts order their fields differently. A
// field added to the block has to be added here too, or the print never sees it.
PrintDialogSettings ToPrintDialogSettings(const PrintDlgBlock& b) {
  PrintDialogSettings s;
  s.paperSource = b.paperSource;
  s.copies = b.copies;
  s.collate = b.collate;
  s.option1017 = b.option1017;
  s.monochrome = b.monochrome;
  s.sourceMode = b.sourceMode;
  s.block1 = b.block1;
  s.block2 = b.block2;
  s.flag1820 = b.flag1820;
  s.value1824 = b.value1824;
  s.flag1828 = b.flag1828;
  s.block3 = b.block3;
  s.option1033 = b.option1033;
  s.option1035 = b.option1035;
  s.option1036 = b.option1036;
  s.option1911 = b.option1911;
  s.value1038 = b.value1038;
  s.value1041 = b.value1041;
  s.value1034 = b.value1034;
  s.value1039 = b.value1039;
  s.printValueA = b.printValueA;
  s.printValueB = b.printValueB;
  return s;
}

// ---- The printer through the spooler client ---------------------------------------

LONG PrintDlgPrinter::DevmodeSize(const std::u16string& printer) const {
  // DocumentPropertiesW takes a writable name, hence the copy. With mode 0 it fills nothing and
  // answers the bytes a DEVMODE needs, the driver's private part included.
  std::u16string name = printer;
  return DocumentPropertiesW(nullptr, nullptr, name.data(), nullptr, nullptr, 0);
}

// The size is not passed on: the driver writes its whole DEVMODE, so the caller has to match the
// buffer to DevmodeSize first, as OnInitDialog does.
bool PrintDlgPrinter::ReadDevmode(const std::u16string& printer, uint8_t* devmode, size_t size) const {
  (void)size;
  std::u16string name = printer;
  return DocumentPropertiesW(nullptr, nullptr, name.data(), reinterpret_cast<PDEVMODEW>(devmode), nullptr,
                             DM_OUT_BUFFER) == IDOK;
}

int PrintDlgPrinter::Bins(const std::u16string& printer, std::vector<uint16_t>* numbers) const {
  numbers->clear();
  const int n = DeviceCapabilitiesW(printer.c_str(), nullptr, DC_BINS, nullptr, nullptr);
  // Zero and negative answers go back as they are, and a count beyond the limit becomes -1, so
  // 1200 bins read as a failure. Callers need only test for a positive result.
  if (n <= 0 || n > kMostBins) return n > kMostBins ? -1 : n;
  std::vector<uint16_t> out(size_t(n), 0);
  const int got = DeviceCapabilitiesW(printer.c_str(), nullptr, DC_BINS, reinterpret_cast<LPWSTR>(out.data()), nullptr);
  if (got <= 0) return got;
  // The second call may report fewer entries than the first; with 5 announced and 3 delivered, the
  // 2 untouched zeros are cut off.
  out.resize(size_t(std::min(got, n)));
  *numbers = std::move(out);
  return int(numbers->size());
}

int PrintDlgPrinter::BinNames(const std::u16string& printer, std::vector<std::u16string>* names) const {
  names->clear();
  const int n = DeviceCapabilitiesW(printer.c_str(), nullptr, DC_BINNAMES, nullptr, nullptr);
  if (n <= 0 || n > kMostBins) return n > kMostBins ? -1 : n;
  std::vector<char16_t> out(size_t(n) * kBinName, 0);
  const int got = DeviceCapabilitiesW(printer.c_str(), nullptr, DC_BINNAMES, out.data(), nullptr);
  if (got <= 0) return got;
  for (int i = 0; i < std::min(got, n); ++i) {
    // A name that fills its whole slot has no terminator, so the search stops at the slot's end
    // instead of running into the next name.
    const char16_t* p = out.data() + size_t(i) * kBinName;
    names->emplace_back(p, std::find(p, p + kBinName, u'\0'));
  }
  return int(names->size());
}

// A failed query (-1) counts as no colour, which makes OnInitDialog choose 3 for value1034.
bool PrintDlgPrinter::IsColorDevice(const std::u16string& printer) const {
  return DeviceCapabilitiesW(printer.c_str(), nullptr, DC_COLORDEVICE, nullptr, nullptr) == 1;
}

// ---- The dialog ---------------------------------------------------------------

namespace {
// One shared instance, made at first use; it has no state, so every dialog without a printer of
// its own can use it.
const PrintDlgPrinter& SpoolerPrinter() {
  static const PrintDlgPrinter printer;
  return printer;
}
}  // namespace

COrleskPrtDlg::COrleskPrtDlg(const ArrangerContext& app, HWND parent)
    : COrleskDlg(app, kPrintTemplate, parent) {
  if (app.ui) driverDialog_ = std::make_unique<CDrvDialog>(*app.ui);
}

COrleskPrtDlg::~COrleskPrtDlg() = default;

// To be called before DoModal: OnInitDialog gives these two fields no defaults and copies them
// into the driver's DEVMODE as they stand.
void COrleskPrtDlg::SetPrinterValues(uint8_t flag1828, const std::array<uint8_t, 76>& block3) {
  settings_.flag1828 = flag1828;
  settings_.block3 = block3;
}

std::u16string COrleskPrtDlg::Text(UINT id) const { return app_.ui ? app_.ui->GetString(id) : std::u16string(); }

// The order of the steps matters: the DEVMODE supplies sourceMode, which FillPaperSources needs,
// and the driver's dialog is seeded last, when the block is complete.
BOOL COrleskPrtDlg::OnInitDialog() {
  const BOOL base = COrleskDlg::OnInitDialog();
  if (!base) return base;
  const PrintDlgPrinter& printer = printer_ ? *printer_ : SpoolerPrinter();
  PrintDlgBlock& s = settings_;
  // 2. The defaults, and with the printer's 7,000-byte DEVMODE the rest.
  s.monochrome = 0;
  s.collate = 0;
  s.option1017 = 0;
  s.copies = 1;
  s.paperSource = kAutoSource;
  std::vector<uint8_t> dm(kDevmode, 0);
  // The private offsets fit only a DEVMODE of exactly this size. With any other size, or a failed
  // read, the fields set below keep the values they had, zero in a new dialog.
  if (printer.DevmodeSize(printerName_) == LONG(kDevmode) && printer.ReadDevmode(printerName_, dm.data(), kDevmode)) {
    s.sourceMode = int16_t(le::get16(dm.data(), kDmSourceMode));
    s.value1039 = 1;
    s.option1033 = 1;
    s.option1035 = s.option1036 = s.option1911 = 0;
    s.value1034 = printer.IsColorDevice(printerName_) ? 0 : 3;
    s.value1038 = s.value1041 = 0;
    DriverBlock(&s.block1, 2000);
    DriverBlock(&s.block2, 2070);
    s.flag1820 = 0;
    s.value1824 = 1025;
    s.printValueA = 307;
    s.printValueB = 0x4000;
    s.collate = 1;
  }
  // 3. The copies.
  SendMessageW(Item(kPrintCopies), EM_LIMITTEXT, kCopiesChars, 0);
  // EM_LIMITTEXT restricts typing only, not text set by code, so the number is cut to three
  // characters here.
  SetDlgItemTextW(Hwnd(), kPrintCopies, ToU16(std::to_string(s.copies)).substr(0, kCopiesChars).c_str());
  SendMessageW(Item(kPrintCopiesSpin), UDM_SETRANGE32, kFewestCopies, kMostCopies);
  // 4. The paper sources.
  if (!FillPaperSources()) {
    // With no sources to offer the dialog ends itself as cancelled, so RunPrintDialog does not
    // print, and the remaining steps are skipped.
    const std::u16string text = Text(kTextCannotPrint), caption = Text(kTextCaption);
    MessageBoxW(Hwnd(), text.c_str(), caption.c_str(), MB_ICONWARNING);
    EndDialog(Hwnd(), IDCANCEL);
    return base;
  }
  // 5. Pages of different papers print from the printer's choice.
  COrleskComboBox box(Item(kPrintSource));
  if (jobPaperSize_ == kMixedPaper) {
    s.paperSource = kAutoSource;
    if (box.Hwnd()) EnableWindow(box.Hwnd(), FALSE);
  }
  // Selected only now because both FillPaperSources and the mixed-paper rule can set the source
  // back to kAutoSource.
  box.SelectByData(s.paperSource);
  // 6. The printer's name.
  if (!printerName_.empty()) SetDlgItemTextW(Hwnd(), kPrintPrinterName, printerName_.c_str());
  // 7. The driver's dialog on the application's DEVMODE with the block's values.
  if (app_.ui) {
    // A working copy, so that the library's default DEVMODE stays unchanged.
    std::vector<uint8_t> d(app_.ui->DefaultDevmode().begin(), app_.ui->DefaultDevmode().end());
    le::put16(d.data(), kDmValueA, uint16_t(s.printValueA));
    le::put16(d.data(), kDmSourceMode, uint16_t(s.sourceMode));
    // Only the top two bits come from the block, the lower 14 stay the DEVMODE's: 0x8123 with
    // printValueB 0x4000 gives 0x4123.
    le::put16(d.data(), kDmValueB, uint16_t((le::get16(d.data(), kDmValueB) & 0x3FFF) | (uint16_t(s.printValueB) & 0xC000)));
    std::memcpy(d.data() + kDmBlock1, s.block1.data(), s.block1.size());
    std::memcpy(d.data() + kDmBlock2, s.block2.data(), s.block2.size());
    const uint32_t f2340 = le::get32(d.data(), kDmFlags2340);
    // Sets or clears the one bit and keeps its neighbours: 0x5 becomes 0x7 with the flag, and 0x7
    // becomes 0x5 without it.
    le::put32(d.data(), kDmFlags2340, s.flag1820 ? f2340 | kFlag1820Bit : f2340 & ~kFlag1820Bit);
    le::put32(d.data(), kDmValue2336, uint32_t(s.value1824));
    const uint32_t f2316 = le::get32(d.data(), kDmFlags2316);
    le::put32(d.data(), kDmFlags2316, s.flag1828 ? f2316 | kFlag1828Bit : f2316 & ~kFlag1828Bit);
    std::memcpy(d.data() + kDmBlock3, s.block3.data(), s.block3.size());
    // Runs after the last value is written and before Init, so the driver's dialog starts from the
    // DEVMODE as validation leaves it.
    app_.ui->ValidatePrint(d.data(), ui::kReasonStart);
    if (driverDialog_) driverDialog_->Init(d.data());
  }
  return base;
}

bool COrleskPrtDlg::FillPaperSources() {
  COrleskComboBox box(Item(kPrintSource));
  if (box.Hwnd()) SendMessageW(box.Hwnd(), CB_RESETCONTENT, 0, 0);
  if (sources_.empty()) {
    const PrintDlgPrinter& printer = printer_ ? *printer_ : SpoolerPrinter();
    std::vector<std::u16string> names;
    std::vector<uint16_t> bins;
    if (printer.BinNames(printerName_, &names) <= 0 || printer.Bins(printerName_, &bins) <= 0) return false;
    // Names and numbers are paired by index, so a surplus in the longer list is dropped. Bin 1000
    // is kept, 1001 is not.
    for (size_t i = 0; i < std::min(names.size(), bins.size()); ++i)
      if (bins[i] <= kHighestBin) sources_.push_back(SOURCE{bins[i], names[i]});
  }
  size_t shown = sources_.size();
  // In source mode 2 only the first source is shown. sources_ itself stays whole, so a later
  // change of mode in DriverOutput brings the full list back without asking the printer again.
  if (settings_.sourceMode == 2) {
    settings_.paperSource = kAutoSource;
    shown = std::min<size_t>(shown, 1);
  }
  if (box.Hwnd())
    for (size_t i = 0; i < shown; ++i) box.AddEntry(sources_[i].name, sources_[i].bin);
  return true;
}

// Runs at each change of the copies box and puts 1 in place of a number outside 1 to 999, so a box
// that reads as 0 turns to 1 at once.
void COrleskPrtDlg::CopiesChanged() {
  if (fixingCopies_) return;
  WCHAR text[16] = {};
  GetDlgItemTextW(Hwnd(), kPrintCopies, text, 16);
  const int32_t n = DynamicNumber(text);
  if (n >= kFewestCopies && n <= kMostCopies) return;
  // Setting the text sends EN_CHANGE before the call returns; the flag makes that nested call
  // leave at once.
  fixingCopies_ = true;
  SetDlgItemTextW(Hwnd(), kPrintCopies, u"1");
  fixingCopies_ = false;
}

// The reverse of the copying in OnInitDialog, for the fields this sub-dialog owns. The block
// changes only after the dialog was accepted and its DEVMODE read; DriverOutput takes the other
// three values.
void COrleskPrtDlg::DriverSettings() {
  if (!app_.printer || !driverDialog_) return;
  if (driverDialog_->Show(Hwnd(), kDriverSettingsDialog) != 1) return;
  std::vector<uint8_t> d(kDevmode, 0);
  if (!driverDialog_->GetDevmode(d.data())) return;
  PrintDlgBlock& s = settings_;
  std::memcpy(s.block1.data(), d.data() + kDmBlock1, s.block1.size());
  std::memcpy(s.block2.data(), d.data() + kDmBlock2, s.block2.size());
  s.value1824 = int32_t(le::get32(d.data(), kDmValue2336));
  s.flag1828 = (le::get32(d.data(), kDmFlags2316) & kFlag1828Bit) ? 1 : 0;
  s.flag1820 = (le::get32(d.data(), kDmFlags2340) & kFlag1820Bit) ? 1 : 0;
  std::memcpy(s.block3.data(), d.data() + kDmBlock3, s.block3.size());
}

void COrleskPrtDlg::DriverOutput() {
  if (!app_.printer || !driverDialog_) return;
  if (driverDialog_->Show(Hwnd(), kDriverOutputDialog) != 1) return;
  std::vector<uint8_t> d(kDevmode, 0);
  if (!driverDialog_->GetDevmode(d.data())) return;
  PrintDlgBlock& s = settings_;
  s.printValueA = int16_t(le::get16(d.data(), kDmValueA));
  s.sourceMode = int16_t(le::get16(d.data(), kDmSourceMode));
  // Keeps the top two bits only, as OnInitDialog expects them: 0x4123 is stored as 0x4000.
  s.printValueB = int16_t(le::get16(d.data(), kDmValueB) & 0xC000);
  COrleskComboBox box(Item(kPrintSource));
  // Read before the refill, which empties the box and loses the selection. The refill is needed
  // because sourceMode may have changed just above.
  const int selected = box.GetSelectedData();
  FillPaperSources();
  box.SelectByData(selected);
}

// The extended dialog works on a copy of the block, so cancelling it discards its edits.
void COrleskPrtDlg::Extended() {
  COrleskExtDlg ext(app_, doc_);
  ext.MutableSettings() = settings_;
  if (ext.DoModal() == IDOK) settings_ = ext.Settings();
}

// Resets the controls only; OnOK moves them into the block later. Values accepted in the driver
// and extended dialogs stay as they are.
void COrleskPrtDlg::Defaults() {
  SetDlgItemTextW(Hwnd(), kPrintCopies, u"1");
  if (HWND box = Item(kPrintSource)) SendMessageW(box, CB_SETCURSEL, 0, 0);
  if (HWND c = Item(kPrintMonochrome)) SendMessageW(c, BM_SETCHECK, BST_UNCHECKED, 0);
  if (HWND c = Item(kPrintOption1017)) SendMessageW(c, BM_SETCHECK, BST_UNCHECKED, 0);
}

// A listed id counts as handled even when its notification code is not acted on; false is for
// other ids only.
bool COrleskPrtDlg::OnCommand(WORD id, WORD code) {
  switch (id) {
    case kPrintCopies:
      if (code == EN_CHANGE) CopiesChanged();
      return true;
    case kPrintDriverSettings:
      if (code == BN_CLICKED) DriverSettings();
      return true;
    case kPrintDriverOutput:
      if (code == BN_CLICKED) DriverOutput();
      return true;
    case kPrintExtended:
      if (code == BN_CLICKED) Extended();
      return true;
    case kPrintDefaults:
      if (code == BN_CLICKED) Defaults();
      return true;
    case kPrintHelp:
      if (code == BN_CLICKED) ShowHelpPage(app_, u"chap01_3.htm", u"S-00300-00500-00100");
      return true;
  }
  return false;
}

void COrleskPrtDlg::OnOK() {
  PrintDlgBlock& s = settings_;
  s.monochrome = Checked(Item(kPrintMonochrome)) ? 1 : 0;
  // Set for every accepted print, also when the DEVMODE could not be read and OnInitDialog left it
  // 0.
  s.collate = 1;
  s.option1017 = Checked(Item(kPrintOption1017)) ? 1 : 0;
  // The number comes from the spin control's position, not from the box's text; without the spin
  // the block keeps its earlier copies.
  if (HWND spin = Item(kPrintCopiesSpin)) s.copies = uint16_t(SendMessageW(spin, UDM_GETPOS32, 0, 0));
  s.paperSource = COrleskComboBox(Item(kPrintSource)).GetSelectedData();
  // Has to follow the reading of the check box, since a nonzero word here overrules it.
  if (le::get16(s.block2.data(), kBlock2Word736) != 0) s.option1017 = 0;
  COrleskDlg::OnOK();
}

// ---- The Print command ------------------------------------------------------------

INT_PTR RunPrintDialog(const ArrangerContext& app, COrleskDoc* doc, HWND parent, const PrintRequest& request,
                       const PrintDlgPrinter* printer) {
  if (!doc || !app.ui) return IDCANCEL;
  COrleskPrtDlg dlg(app, parent);
  dlg.SetPrinter(printer);
  // When the command could not read the printer's DEVMODE, the flag and the 76 bytes stay zero.
  // All the setters come before DoModal because OnInitDialog already uses their values.
  if (request.devmodeRead) dlg.SetPrinterValues(request.flagByte, request.block);
  dlg.SetPrinterName(request.printer);
  dlg.SetPortName(request.port);
  dlg.SetDocument(doc);
  dlg.SetJobPaperSize(request.paperSize);
  const INT_PTR end = dlg.DoModal();
  if (end != IDOK) return end;
  if (doc->Print(ToPrintDialogSettings(dlg.Settings())) != 0) {
    const std::u16string text = app.ui->GetString(kTextCannotPrint), caption = app.ui->GetString(kTextCaption);
    MessageBoxW(parent, text.c_str(), caption.c_str(), MB_ICONWARNING);
  }
  // Tells how the dialog ended, not whether the print worked: a failed print still returns IDOK
  // after its message.
  return end;
}

}  // namespace zv::arr
