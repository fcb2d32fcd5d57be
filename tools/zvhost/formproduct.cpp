// zvhost forms PRINTER caps | spec | fit | face | base: the form-overlay
// product's entry points of the printer's UserIFModule, bound by name as the
// product binds them, one module per run.
#include "tools/zvhost/formproduct.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/endian.h"
#include "platform/base/strings.h"
#include "platform/spool/devcaps.h"
#include "tools/zvhost/host.h"
#include "tools/zvhost/ui_export.h"
#include "ui/module/formexports.h"

namespace zvhost {
namespace {

namespace le = zv::le;

// Calls the form-overlay exports of a printer's UI library with raw byte records and prints or
// saves what they fill in. FormProductCommand picks a handler by the word after the printer name;
// the handler checks its arguments, opens the Printer and binds one export. Caps, Spec and Base
// first ask for counts or sizes and then allocate buffers for a second call, so that order must
// stay. Record fields are reached by byte offset through the little-endian helpers, and buffers
// whose addresses are stored in a record must stay in place until the call returns.
constexpr size_t kSizesRecord = 20;
constexpr size_t kPaperEntry = 24;
// The 8-byte pointer takes bytes 16 to 23 and so ends the 24-byte entry.
constexpr size_t kPaperNamePointer = 16;
// Eleven pointers of 8 bytes each, in the order of the lists array in Spec.
constexpr size_t kListsRecord = 11 * 8;
constexpr size_t kInstallName = 33;
constexpr size_t kFormBaseRecord = 96;
constexpr size_t kFaceText = 101;  // the product's buffer: 100 characters and a zero
static_assert(kListsRecord == 88);

// Accepts a decimal number that uses up the whole text and lies in lo to hi: "12x" converts to 12
// but stops after two characters and is refused. Text that is no number, or too large for a long,
// makes stol throw and ends in the same message. Fail stands outside the try so that the catch
// cannot swallow it.
long Int(const std::string& what, const std::string& text, long lo, long hi) {
  try {
    size_t used = 0;
    const long v = std::stol(text, &used, 10);
    if (used == text.size() && v >= lo && v <= hi) return v;
  } catch (...) {
  }
  Fail(1, "forms: " + what + " takes a number from " + std::to_string(lo) + " to " + std::to_string(hi) + ", not '" +
              text + "'");
}

int Caps(const std::string& printer) {
  Printer pr(zv::ToU16(printer));
  UiExport<PFN_ZVFormDrvSupportCapabilities> caps(pr.get(), "ZVFormDrvSupportCapabilities");
  WORD first = 0, count = 0;
  caps.fn(printer.c_str(), 0, &first, &count);
  // At least one element, so the second call gets a usable pointer even when no kinds were
  // announced.
  std::vector<WORD> kinds(count ? count : 1, 0);
  WORD marker = 0;
  caps.fn(printer.c_str(), 1, &marker, kinds.data());
  std::printf("Request 0: %u, %u form kind(s)\nRequest 1: %u, kinds", unsigned(first), unsigned(count),
              unsigned(marker));
  for (WORD i = 0; i < count; ++i) std::printf(" %u", unsigned(kinds[i]));
  std::printf("\n");
  return 0;
}

// The printer's lists in buffers sized by request 0, as the product sizes
// them; with --out the sizes record and what request 1 wrote, the entries'
// name pointers left out as zeros.
int Spec(const std::string& printer, const std::vector<std::string>& a) {
  std::string out;
  if (a.size() == 4 && a[2] == "--out")
    out = a[3];
  else if (a.size() != 2)
    Fail(1, "usage: zvhost forms PRINTER spec [--out FILE]");
  Printer pr(zv::ToU16(printer));
  UiExport<PFN_ZVFormPrinterSpec> spec(pr.get(), "ZVFormPrinterSpec");
  std::vector<uint8_t> sizes(kSizesRecord, 0);
  if (!spec.fn(printer.c_str(), 0, nullptr, sizes.data())) Fail(4, "the driver UI library gave no sizes record");
  // Takes a byte offset, not an index: word(2) is the second 16-bit word of the record.
  auto word = [&](size_t at) { return size_t(le::get16(sizes.data(), at)); };
  const size_t papers = word(2), paperName = word(4), outputs = word(6), outputName = word(8);
  // A value other than 2 in the colour word counts as one colour.
  const size_t resolutions = word(12), colours = word(14) == 2 ? 2 : 1, kinds = word(18);
  // One spare zero byte per name keeps it terminated for printing when the driver fills the full
  // announced width.
  std::vector<uint8_t> paperEntries(papers * kPaperEntry), outputEntries(outputs * kPaperEntry);
  std::vector<std::vector<uint8_t>> paperNames(papers, std::vector<uint8_t>(paperName + 1)),
      outputNames(outputs, std::vector<uint8_t>(outputName + 1));
  // The entries point into the name vectors, so neither the outer nor the inner vectors may be
  // resized before the export has run.
  for (size_t i = 0; i < papers; ++i)
    le::put64(paperEntries.data(), i * kPaperEntry + kPaperNamePointer, reinterpret_cast<uintptr_t>(paperNames[i].data()));
  for (size_t i = 0; i < outputs; ++i)
    le::put64(outputEntries.data(), i * kPaperEntry + kPaperNamePointer,
              reinterpret_cast<uintptr_t>(outputNames[i].data()));
  // The extra word in res and kindWords keeps their pointers usable when the count is zero; it is
  // neither printed nor written to the file.
  std::vector<uint8_t> pair(4), two(2), triple(6), w200(2), w50(2), res(resolutions * 2 + 2), col(colours * 2),
      install(kInstallName), kindWords(kinds * 2 + 2);
  // The position in this array is the contract: list i goes to byte 8 * i of the record, so the
  // order must not change.
  uint8_t* lists[11] = {pair.data(), paperEntries.data(), two.data(), triple.data(), w200.data(), w50.data(),
                        outputEntries.data(), res.data(), col.data(), install.data(), kindWords.data()};
  std::vector<uint8_t> record(kListsRecord);
  for (size_t i = 0; i < 11; ++i) le::put64(record.data(), i * 8, reinterpret_cast<uintptr_t>(lists[i]));
  if (!spec.fn(printer.c_str(), 1, nullptr, record.data())) Fail(4, "the driver UI library gave no lists");

  std::printf("Sizes:");
  for (size_t at = 0; at < kSizesRecord; at += 2) std::printf(" %zu", word(at));
  std::printf("\n");
  auto show = [](const char* label, const std::vector<uint8_t>& e, const std::vector<std::vector<uint8_t>>& names) {
    for (size_t i = 0; i < names.size(); ++i) {
      const uint8_t* p = e.data() + i * kPaperEntry;
      std::printf("%s %u x %u, printable %u x %u, id %u, %s\n", label, unsigned(le::get16(p, 0)),
                  unsigned(le::get16(p, 2)), unsigned(le::get16(p, 4)), unsigned(le::get16(p, 6)),
                  unsigned(le::get16(p, 8)), reinterpret_cast<const char*>(names[i].data()));
    }
  };
  show("Paper", paperEntries, paperNames);
  show("Output paper", outputEntries, outputNames);
  std::printf("Resolutions:");
  for (size_t i = 0; i < resolutions; ++i) std::printf(" %u", unsigned(le::get16(res.data(), 2 * i)));
  std::printf("\nColours:");
  for (size_t i = 0; i < colours; ++i) std::printf(" %u", unsigned(le::get16(col.data(), 2 * i)));
  // Set after the export has filled the buffer, so the name ends within its 33 bytes for the print
  // below.
  install.back() = 0;
  std::printf("\nInstall name: %s\nForm kinds:", reinterpret_cast<const char*>(install.data()));
  for (size_t i = 0; i < kinds; ++i) std::printf(" %u", unsigned(le::get16(kindWords.data(), 2 * i)));
  std::printf("\n");
  if (out.empty()) return 0;

  // With 2 papers and 1 output paper, names 32 wide, 2 resolutions, 1 colour and 3 kinds the file
  // has 20 + 112 + 56 + 4 + 2 + 33 + 6 = 233 bytes.
  std::vector<uint8_t> file(sizes);
  // Takes the entries by value, so clearing the pointers leaves the caller's copy intact.
  // Addresses differ from run to run and would make equal answers compare as different files.
  auto entries = [&](std::vector<uint8_t> e, const std::vector<std::vector<uint8_t>>& names, size_t width) {
    for (size_t i = 0; i < names.size(); ++i) le::put64(e.data(), i * kPaperEntry + kPaperNamePointer, 0);
    file.insert(file.end(), e.begin(), e.end());
    // Copies width bytes per name, leaving out the spare zero byte.
    for (const auto& n : names) file.insert(file.end(), n.begin(), n.begin() + width);
  };
  entries(paperEntries, paperNames, paperName);
  entries(outputEntries, outputNames, outputName);
  file.insert(file.end(), res.begin(), res.begin() + resolutions * 2);
  file.insert(file.end(), col.begin(), col.end());
  file.insert(file.end(), install.begin(), install.end());
  file.insert(file.end(), kindWords.begin(), kindWords.begin() + kinds * 2);
  if (!WriteOutputFile(fs::path(out), file)) Fail(4, "cannot write " + out);
  std::printf("Wrote %zu bytes to %s\n", file.size(), out.c_str());
  return 0;
}

// fit W H PW PH [TW TH] MODE: the 16-bit words as the product passes them
// (a value beyond 16 bits is refused; negative ones are the product's own).
int Fit(const std::vector<std::string>& a) {
  // The count includes the printer and "fit": 7 means four sizes and MODE, 9 adds TW and TH.
  if (a.size() != 7 && a.size() != 9) Fail(1, "usage: zvhost forms PRINTER fit W H PW PH [TW TH] MODE");
  uint8_t fit[UIProc::kFitInputSize] = {}, form[UIProc::kFormSizeSize] = {};
  static const char* const kNames[] = {"W", "H", "PW", "PH", "TW", "TH"};
  // Stops before MODE: with 7 arguments i runs from 0 to 3, with 9 from 0 to 5.
  for (size_t i = 0; i + 3 < a.size(); ++i) {
    // A negative value keeps its 16-bit pattern, so -1 is passed as 65535.
    const auto v = static_cast<uint16_t>(Int(kNames[i], a[2 + i], -32768, 65535));
    if (i < 4)
      le::put16(fit, 2 * i, v);
    else
      le::put16(form, 2 * (i - 4), v);
  }
  const auto mode = static_cast<WORD>(Int("MODE", a.back(), 0, 65535));
  Printer pr(zv::ToU16(a[0]));
  UiExport<PFN_ZVFormFitMagnification> magnification(pr.get(), "ZVFormFitMagnification");
  // Without TW and TH the export gets a null pointer, not a zeroed form size.
  const WORD r = magnification.fn(fit, a.size() == 9 ? form : nullptr, mode);
  if (r == UIProc::kFitFailure)
    std::printf("No magnification fits (0xFFFF)\n");
  else
    std::printf("%u\n", unsigned(r));
  return 0;
}

int Face(const std::string& printer, const std::vector<std::string>& a) {
  if (a.size() != 3 || a[2].empty() || a[2].size() >= kFaceText)
    Fail(1, "usage: zvhost forms PRINTER face NAME (a resident font's name, \"@\" first for the vertical form, at "
            "most 100 characters)");
  Printer pr(zv::ToU16(printer));
  UiExport<PFN_ZVFormService> service(pr.get(), "ZVFormService");
  // One buffer serves both ways: it carries the resident font's name in and the face name out. The
  // size check above leaves room for the closing zero.
  char text[kFaceText] = {};
  a[2].copy(text, kFaceText - 1);
  const WORD n = service.fn(1, printer.c_str(), text);
  if (n == 0) Fail(4, "no face name for the resident font '" + a[2] + "'");
  std::printf("Face name: %s (%u characters)\n", text, unsigned(n));
  return 0;
}

int Base(const std::string& printer, const std::vector<std::string>& a) {
  if (a.size() != 4 || a[2] != "--out") Fail(1, "usage: zvhost forms PRINTER base --out FILE");
  const std::u16string name = zv::ToU16(printer);
  // The number of records first, as the product asks it.
  const int count = DeviceCapabilitiesW(name.c_str(), nullptr, 1000, nullptr, nullptr);
  // The upper limit matches the WORD in which GetFormBase returns its own count.
  if (count <= 0 || count > 0xFFFF) Fail(4, "the driver answers no form-base records");
  Printer pr(name);
  UiExport<PFN_GetFormBase> base(pr.get(), "GetFormBase");
  // A 2-byte front part and 96 bytes per record: a count of 3 gives 290 bytes.
  std::vector<uint8_t> buffer(2 + size_t(count) * kFormBaseRecord, 0);
  const WORD n = base.fn(pr.get(), buffer.data());
  // More records than were announced would not fit the buffer, so such an answer is refused.
  if (n == 0 || n > count) Fail(4, "the driver UI library gave no form-base records");
  // Cuts the file to the records returned: 2 of 3 announced leave 194 bytes.
  buffer.resize(2 + size_t(n) * kFormBaseRecord);
  if (!WriteOutputFile(fs::path(a[3]), buffer)) Fail(4, "cannot write " + a[3]);
  std::printf("%u form-base record(s): wrote %zu bytes to %s\n", unsigned(n), buffer.size(), a[3].c_str());
  return 0;
}

}  // namespace

// Must name the same words as FormProductCommand handles, since that function does not check for
// unknown ones.
bool IsFormProductCommand(const std::string& sub) {
  return sub == "caps" || sub == "spec" || sub == "fit" || sub == "face" || sub == "base";
}

// Needs at least two arguments and a word accepted by IsFormProductCommand; what matches no test
// is run as base.
int FormProductCommand(const std::vector<std::string>& a) {
  const std::string& printer = a[0];
  const std::string& sub = a[1];
  if (sub == "caps") {
    if (a.size() != 2) Fail(1, "usage: zvhost forms PRINTER caps");
    return Caps(printer);
  }
  if (sub == "spec") return Spec(printer, a);
  if (sub == "fit") return Fit(a);
  if (sub == "face") return Face(printer, a);
  return Base(printer, a);
}

}  // namespace zvhost
