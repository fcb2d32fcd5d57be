// The print dialog (template 156 of the UI library), opened by the Print
// buttons of the views before a combined job is printed: the paper source
// (1020, the printer's bins up to number 1000), the copies (box 1016 with
// spin 1005, 1 to 999), option 1017 and monochrome (1018), the driver's own
// sub-dialogs 1236 (1022) and 1246 (1031) through the library's external
// dialog, the extended settings (1023), the defaults (1019) and help (1043).
// Its values live in one 1,924-byte block that the Print command turns into
// the print hand-over's PrintDialogSettings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "arrange/app/dialog_base.h"
#include "arrange/engine/drv_dialog.h"
#include "arrange/engine/print_handover.h"

namespace zv::arr {

class COrleskDoc;

constexpr UINT kPrintTemplate = 156;
constexpr int kPrintCopies = 1016, kPrintCopiesSpin = 1005, kPrintSource = 1020, kPrintOption1017 = 1017,
              kPrintMonochrome = 1018, kPrintDriverSettings = 1022, kPrintDriverOutput = 1031, kPrintExtended = 1023,
              kPrintDefaults = 1019, kPrintHelp = 1043, kPrintPrinterName = 1032;
// The driver's sub-dialogs behind 1022 and 1031.
constexpr int kDriverSettingsDialog = 1236, kDriverOutputDialog = 1246;
// The paper source that stands for "the printer chooses"; the paper code of
// a combined job whose pages differ.
constexpr int32_t kAutoSource = 263;
constexpr uint32_t kMixedPaper = 257;

// The dialogs' own block: the fields of PrintDialogSettings with the four
// 16-bit values of the extended dialog in the order 1039, 1034, 1038, 1041.
// Every byte is zero until the dialog fills it.
#pragma pack(push, 1)
struct PrintDlgBlock {
  int32_t paperSource = 0;
  uint16_t copies = 0;
  uint8_t collate = 0;
  uint8_t option1017 = 0;
  uint8_t monochrome = 0;
  uint8_t pad9 = 0;
  int16_t sourceMode = 0;
  std::array<uint8_t, 904> block1{};
  std::array<uint8_t, 904> block2{};
  uint8_t flag1820 = 0;
  uint8_t pad1821[3] = {};
  int32_t value1824 = 0;
  uint8_t flag1828 = 0;
  uint8_t pad1829[3] = {};
  std::array<uint8_t, 76> block3{};
  uint8_t option1033 = 0;
  uint8_t option1035 = 0;
  uint8_t option1036 = 0;
  uint8_t option1911 = 0;
  int16_t value1039 = 0;
  int16_t value1034 = 0;
  int16_t value1038 = 0;
  int16_t value1041 = 0;
  int16_t printValueA = 0;
  int16_t printValueB = 0;
};
#pragma pack(pop)
static_assert(sizeof(PrintDlgBlock) == 1924);
static_assert(offsetof(PrintDlgBlock, value1039) == 1912 && offsetof(PrintDlgBlock, value1041) == 1918);

// The block field by field in the hand-over's layout.
PrintDialogSettings ToPrintDialogSettings(const PrintDlgBlock& block);

// What the print dialog asks of the printer; by default through the spooler
// client (the printer's driver UI library answers).
class PrintDlgPrinter {
 public:
  virtual ~PrintDlgPrinter() = default;
  // DocumentPropertiesW without buffers: the DEVMODE's size (or an error).
  virtual LONG DevmodeSize(const std::u16string& printer) const;
  // The current DEVMODE into a buffer of the size DevmodeSize answered:
  // DocumentPropertiesW with DM_OUT_BUFFER answering IDOK.
  virtual bool ReadDevmode(const std::u16string& printer, uint8_t* devmode, size_t size) const;
  // DeviceCapabilitiesW: the bins' numbers (DC_BINS) and names (DC_BINNAMES,
  // 24 characters each); the count the printer reports (not positive: none).
  virtual int Bins(const std::u16string& printer, std::vector<uint16_t>* numbers) const;
  virtual int BinNames(const std::u16string& printer, std::vector<std::u16string>* names) const;
  // DC_COLORDEVICE answers 1.
  virtual bool IsColorDevice(const std::u16string& printer) const;
};

class COrleskPrtDlg : public COrleskDlg {
 public:
  struct SOURCE {
    int bin = 0;
    std::u16string name;
  };

  COrleskPrtDlg(const ArrangerContext& app, HWND parent);
  ~COrleskPrtDlg() override;
  UINT GetTemplateId() const override { return kPrintTemplate; }
  BOOL OnInitDialog() override;
  void OnOK() override;
  bool OnCommand(WORD id, WORD code) override;

  // Set by the caller before DoModal.
  void SetPrinterName(const std::u16string& name) { printerName_ = name; }
  void SetPortName(const std::u16string& name) { portName_ = name; }
  void SetDocument(COrleskDoc* doc) { doc_ = doc; }
  void SetJobPaperSize(uint32_t code) { jobPaperSize_ = code; }
  // The printer's private values the Print command read: bit 11 of word
  // 2,316 and the 76 bytes at 2,208.
  void SetPrinterValues(uint8_t flag1828, const std::array<uint8_t, 76>& block3);
  // The printer queries (the spooler client's when not set); kept by the
  // caller.
  void SetPrinter(const PrintDlgPrinter* printer) { printer_ = printer; }

  const PrintDlgBlock& Settings() const { return settings_; }
  PrintDlgBlock& MutableSettings() { return settings_; }
  const std::vector<SOURCE>& Sources() const { return sources_; }
  // The driver's dialog context (none without the UI library).
  CDrvDialog* DriverDialog() { return driverDialog_.get(); }

 private:
  // Empties the source box and fills it from the printer's bins (read the
  // first time only); false when the printer reports no bins or names.
  bool FillPaperSources();
  void CopiesChanged();
  void DriverSettings();
  void DriverOutput();
  void Extended();
  void Defaults();
  std::u16string Text(UINT id) const;
  HWND Item(int id) const { return GetDlgItem(Hwnd(), id); }

  const PrintDlgPrinter* printer_ = nullptr;
  std::vector<SOURCE> sources_;
  COrleskDoc* doc_ = nullptr;
  uint32_t jobPaperSize_ = kMixedPaper;
  PrintDlgBlock settings_{};
  std::u16string printerName_, portName_;
  std::unique_ptr<CDrvDialog> driverDialog_;
  bool fixingCopies_ = false;
};

// The Print command's dialog and print: the dialog for the document's
// printer, port and common paper code with the printer's values read by the
// command; on OK the print (COrleskDoc::Print), and message 10005 when it
// fails. The dialog's end code.
struct PrintRequest;
INT_PTR RunPrintDialog(const ArrangerContext& app, COrleskDoc* doc, HWND parent, const PrintRequest& request,
                       const PrintDlgPrinter* printer = nullptr);

}  // namespace zv::arr
