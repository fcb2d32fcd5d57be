// zvhost print PRINTER --document NAME [--devmode FILE] [job options]
// [--record FILE]: a drawing script drawn on a printer DC of the printer. The
// job options (copies, collate, monochrome, paper source, duplex, booklet,
// pages per sheet, reverse order, ...) are set in this run's copy of the DEVMODE (the
// printer's stored one or FILE) in the fields the driver's settings are read
// from, as an application and the driver's property sheet leave them. The
// printer's driver rebuilds a DC's DEVMODE from its settings (its document
// event): the command reads the DEVMODE the DC was made with and refuses an
// option the driver does not keep (a duplex job on a printer without a duplex
// unit, a manual-duplex mark), instead of printing without it. --keep-files sets the
// hook's "ZVCLUE" store value to 2 for the run so the job's work files stay.
// With --record the document's stream goes to
// FILE through the capture spooler hook, put in place of the printer's
// UMDModule for this process only (the loader's module substitution); the
// installation is not touched. --mode banding sets the render-mode words of
// the DEVMODE copy to the renderer's GDI banding mode; --printer-fonts sets
// them to the records mode with the printer's fonts and turns on the
// replacement of TrueType faces of a printer font's family (such text goes
// out as text runs). Without --document the raw form of print runs.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/ini.h"
#include "platform/base/strings.h"
#include "platform/gdi/dcdevmode.h"
#include "platform/gdi/docevent.h"
#include "platform/gdi/gdi.h"
#include "common/audf.h"
#include "platform/base/endian.h"
#include "platform/module/module.h"
#include "platform/sync/sync.h"
#include "platform/window/input.h"
#include "platform/spool/spool.h"
#include "spool/store_values.h"
#include "platform/gdi/text.h"
#include "tools/drawscript/drawscript.h"
#include "tools/zvhost/host.h"
#include "tools/zvhost/print_fonts.h"
#include "tools/zvhost/print_stamp.h"
#include "ui/settings/driver_devmode.h"

namespace zvhost {
namespace {

using SetFileFn = BOOL (*)(const char*);
using ResultFn = BOOL (*)(int*);

fs::path ScriptPath(const std::string& name) {
  std::error_code ec;
  // A file of any kind (a folder or a device too): the script reader says
  // what is wrong with it.
  if (fs::exists(name, ec)) return name;
  fs::path sample = fs::path(ZV_DEFAULT_SAMPLES_DIR) / "documents" / name;
  if (name.find('/') == std::string::npos && fs::is_regular_file(sample, ec)) return sample;
  Fail(2, "no drawing script '" + name + "' (a file, or a document of samples/documents)");
}

// The value of the printer driver INI's UMDModule key.
std::string SpoolHookName(HANDLE printer) {
  DWORD need = 0;
  GetPrinterDriverA(printer, nullptr, 2, nullptr, 0, &need);
  if (!need || need > (1u << 20)) return {};
  std::vector<BYTE> buf(need);
  if (!GetPrinterDriverA(printer, nullptr, 2, buf.data(), need, &need)) return {};
  auto* info = reinterpret_cast<DRIVER_INFO_2A*>(buf.data());
  if (!info->pDataFile) return {};
  char value[260] = {};
  GetPrivateProfileStringA("User Mode Printer Driver Information", "UMDModule", "", value, sizeof value,
                           info->pDataFile);
  return value;
}

constexpr char kPrintUsage[] =
    "usage: zvhost print PRINTER --document NAME [--devmode FILE] [--copies N] [--collate] [--monochrome]\n"
    "       [--source N] [--duplex]\n"
    "       [--manual-duplex] [--booklet [--binding N]] [--pages-per-sheet 2|4] [--reverse] [--keep-files]\n"
    "       [--record FILE] [--arranger] [--confidential PASSWORD USER JOB] [--status-utility]\n"
    "       [--save-to FILE] [--mode banding|records] [--printer-fonts] [--watermark ID] [--security-text ID]\n"
    "       [--script FILE]";

struct JobOptions {
  int copies = 0;  // 0: as the DEVMODE has it
  int source = 0;  // dmDefaultSource, the paper source's item id; 0: as the DEVMODE has it
  bool collate = false, duplex = false, manualDuplex = false, booklet = false, reverse = false;
  bool monochrome = false;  // dmColor 1, as an application asks for black and white
  int binding = -1;
  int perSheet = 0;
  bool arranger = false;  // job flag 0x400: the job goes to the job arranger's store
  bool statusUtility = false;           // job flag 0x800
  std::vector<std::string> confidential;  // password, user id, job name
  std::string saveTo;                   // Windows path of a save file
  bool banding = false;                 // --mode banding: the renderer's GDI banding mode
  bool printerFonts = false;            // records mode with the printer's fonts
  bool Any() const {
    return copies || source || collate || duplex || manualDuplex || booklet || reverse || perSheet || arranger || monochrome ||
           statusUtility || !confidential.empty() || !saveTo.empty() || banding || printerFonts;
  }
};

int Number(const std::string& text, int low, int high, const char* what) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end || v < low || v > high)
    Fail(1, std::string(what) + " must be a number from " + std::to_string(low) + " to " + std::to_string(high));
  return int(v);
}

// The printer's stored DEVMODE.
std::vector<uint8_t> StoredPrintDevmode(const std::string& printer) {
  Printer pr(ToU16(printer));
  DWORD err = 0;
  auto info = Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterW(pr.get(), 2, b, cb, n); }, err);
  if (err) Fail(3, "printer '" + printer + "': " + Win32Text(err));
  const auto* pi = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
  if (!pi->pDevMode) Fail(3, "printer '" + printer + "' has no stored DEVMODE");
  const auto* b = reinterpret_cast<const uint8_t*>(pi->pDevMode);
  return std::vector<uint8_t>(b, b + size_t(pi->pDevMode->dmSize) + pi->pDevMode->dmDriverExtra);
}

// Writes the job options into the driver's DEVMODE: the standard copies,
// collate and duplex fields, and the private words the renderer hands on to
// the spooler hook (layout flags, layout kind, booklet binding, collate and
// manual-duplex bits).
void ApplyJobOptions(std::vector<uint8_t>& dm, const JobOptions& o) {
  namespace D = DriverDevmode;
  const uint8_t* c = dm.data();
  if (dm.size() != D::kSize || zv::le::get16(c, D::kDriverVersionOff) != D::kDriverVersion ||
      zv::le::get16(c, D::kSpecVersionOff) != D::kSpecVersion || zv::le::get16(c, D::kDmSize) != D::kStandardSize ||
      zv::le::get16(c, D::kDmDriverExtra) != D::kPrivateSize || zv::le::get16(c, D::kPrivateSizeWord) != D::kPrivateSize)
    Fail(2, "the DEVMODE is not the driver's own: the job options cannot be set in it");
  uint8_t* p = dm.data();
  // As the driver's property sheet hands a DEVMODE back: its state bits
  // (made by the function list, not initialised) cleared, so the driver
  // reads the settings it holds instead of taking its defaults.
  zv::le::put32(p, D::kJobFlags, zv::le::get32(p, D::kJobFlags) & ~0x180u);
  DWORD fields = zv::le::get32(p, D::kFields);
  WORD flags = zv::le::get16(p, D::kWordA);
  if (o.copies) {
    zv::le::put16(p, D::kCopies, WORD(o.copies));
    fields |= D::kDmCopies;
  }
  if (o.source) {
    zv::le::put16(p, D::kDefaultSource, WORD(o.source));
    fields |= D::kDmDefaultSource;
  }
  if (o.monochrome) {
    zv::le::put16(p, D::kColor, 1);
    fields |= D::kDmColor;
  }
  if (o.collate) {
    zv::le::put16(p, D::kCollate, 1);
    fields |= D::kDmCollate;
    zv::le::put32(p, D::kWordD, zv::le::get32(p, D::kWordD) | D::kDCollate);
  }
  if (o.duplex || o.manualDuplex || o.booklet) {
    zv::le::put16(p, D::kDuplex, 2);
    fields |= D::kDmDuplex;
    flags |= D::kADuplex;
  }
  if (o.manualDuplex) zv::le::put32(p, D::kWordE, zv::le::get32(p, D::kWordE) | D::kEManualDuplex);
  if (o.booklet || o.perSheet) {
    flags |= D::kA500;  // page layout on
    zv::le::put16(p, D::kLayout, o.booklet ? 2 : o.perSheet == 2 ? 1 : 3);
  }
  if (o.booklet && o.binding >= 0) zv::le::put16(p, D::kFn810, WORD(o.binding));  // the booklet binding
  if (o.reverse) flags |= D::kA537;  // reverse order
  if (o.arranger) zv::le::put32(p, D::kJobFlags, zv::le::get32(p, D::kJobFlags) | 0x400);
  if (o.statusUtility) zv::le::put32(p, D::kJobFlags, zv::le::get32(p, D::kJobFlags) | 0x800);
  // The private part lands in the job settings 420 bytes further on: the
  // storage mode (3, confidential) at 2208, the texts at 2212, 2220 and 2236
  // and the storage line (bit 11 of 2316). Whether the spooler hook checks
  // the texts at job start (bit 4 of 4974) is the model's capability, which
  // the driver writes into every DEVMODE it rebuilds: no job option.
  auto text = [&](size_t off, size_t size, const std::string& t) {
    std::memset(p + off, 0, size);
    std::memcpy(p + off, t.data(), std::min(t.size(), size - 1));
  };
  if (!o.confidential.empty()) {
    zv::le::put32(p, D::kFn826, 3);
    text(D::kJobPassword, 8, o.confidential[0]);
    text(D::kJobUserId, 16, o.confidential[1]);
    text(D::kJobName, 16, o.confidential[2]);
    zv::le::put32(p, D::kWordD, zv::le::get32(p, D::kWordD) | 0x800);
  }
  if (!o.saveTo.empty()) {
    // The save-to-file block: on (3112 bit 0), kind 2 (3116), the folder
    // (3120, UTF-16) and the name (4528, UTF-16).
    const size_t cut = o.saveTo.rfind('\\');
    const std::u16string folder = ToU16(o.saveTo.substr(0, cut)), name = ToU16(o.saveTo.substr(cut + 1));
    zv::le::put32(p, D::kSrcWord0, zv::le::get32(p, D::kSrcWord0) | 1);
    zv::le::put32(p, D::kSrcFn822, 2);
    std::memset(p + D::kSrcDe, 0, 2 * 261);
    for (size_t i = 0; i < folder.size(); ++i) zv::le::put16(p, D::kSrcDe + 2 * i, folder[i]);
    std::memset(p + 4528, 0, 2 * 31);
    for (size_t i = 0; i < name.size(); ++i) zv::le::put16(p, 4528 + 2 * i, name[i]);
  }
  // The render-mode words: all 0 is the banding mode (the renderer draws
  // the pages into bands with the graphics interface).
  if (o.banding)
    for (size_t off : {D::kState220, D::kState220b, D::kState220c}) zv::le::put16(p, off, 0);
  // The printer's fonts: the render-mode words 2, 2 and 0 (records with
  // device fonts) and the font setting's bit (TrueType faces replaced).
  if (o.printerFonts) {
    zv::le::put16(p, D::kState220, 2);
    zv::le::put16(p, D::kState220b, 2);
    zv::le::put16(p, D::kState220c, 0);
    zv::le::put16(p, D::kWordB, WORD(zv::le::get16(p, D::kWordB) | D::kB817));
  }
  zv::le::put16(p, D::kWordA, flags);
  zv::le::put32(p, D::kFields, fields);
}

// The DEVMODE a printer DC of the printer is made with when the application
// hands it `dm`: the driver's configuration module rebuilds it from its
// settings (the document event before a DC is created), so what the driver
// keeps of the job options is what the job carries. Without such a module the
// DC keeps `dm`. Fails when the driver refuses `dm` or hands back a DEVMODE
// of another size; the print command asks it only when a DC could not be
// made, for that reason (a DC made reads its own DEVMODE).
std::vector<uint8_t> DcDevmode(const std::string& printer, std::vector<uint8_t> dm) {
  std::u16string name = ToU16(printer);
  Printer pr(name);
  DWORD err = 0;
  auto drv = QueryDriverInfo2(pr.get(), err);
  if (err) Fail(3, "the driver of '" + printer + "': " + Win32Text(err));
  const auto* di = reinterpret_cast<const DRIVER_INFO_2W*>(drv.data());
  if (di->pConfigFile == nullptr) return dm;
  HMODULE module = LoadLibraryW(di->pConfigFile);
  auto event = module ? reinterpret_cast<PFN_DrvDocumentEvent>(GetProcAddress(module, "DrvDocumentEvent")) : nullptr;
  if (event == nullptr) {
    if (module) FreeLibrary(module);
    return dm;
  }
  DOCEVENT_CREATEDCPRE in{nullptr, name.data(), reinterpret_cast<PDEVMODEW>(dm.data()), FALSE};
  PDEVMODEW handed = nullptr;
  const INT r = event(pr.get(), nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof in, &in, sizeof handed, &handed);
  std::vector<uint8_t> out = dm;
  if (r == DOCUMENTEVENT_SUCCESS && handed != nullptr) {
    const auto* b = reinterpret_cast<const uint8_t*>(handed);
    out.assign(b, b + size_t(handed->dmSize) + handed->dmDriverExtra);
  }
  event(pr.get(), nullptr, DOCUMENTEVENT_CREATEDCPOST, sizeof handed, &handed, 0, nullptr);
  FreeLibrary(module);
  if (r == DOCUMENTEVENT_FAILURE) Fail(3, "the driver of '" + printer + "' refuses the DEVMODE");
  if (out.size() != DriverDevmode::kSize) Fail(3, "the driver of '" + printer + "' hands back a DEVMODE of another size");
  return out;
}

// Each job option the driver's DEVMODE no longer carries after its own
// conversion: the option, and why when that is known.
void CheckJobOptionsKept(const std::vector<uint8_t>& dm, const JobOptions& o) {
  namespace D = DriverDevmode;
  const uint8_t* p = dm.data();
  const WORD a = zv::le::get16(p, D::kWordA);
  const DWORD jobFlags = zv::le::get32(p, D::kJobFlags);
  auto refuse = [](const std::string& option, const std::string& why) {
    Fail(2, "the printer's settings do not keep " + option + (why.empty() ? "" : ": " + why));
  };
  if (o.copies && zv::le::get16(p, D::kCopies) != WORD(o.copies)) refuse("--copies", "");
  if (o.monochrome && zv::le::geti16(p, D::kColor) != 1) refuse("--monochrome", "");
  if (o.source && zv::le::geti16(p, D::kDefaultSource) != o.source)
    refuse("--source " + std::to_string(o.source), "the printer offers no such paper source");
  if (o.collate && !(zv::le::get32(p, D::kWordD) & D::kDCollate)) refuse("--collate", "");
  if (o.manualDuplex && !(zv::le::get32(p, D::kWordE) & D::kEManualDuplex))
    refuse("--manual-duplex", "the driver clears the manual-duplex mark in every DEVMODE it writes, and none of "
                              "its settings sets it");
  if (o.duplex && !(a & D::kADuplex)) refuse("--duplex", "the printer has no duplex unit (its device settings)");
  if (o.booklet && (!(a & D::kA500) || zv::le::get16(p, D::kLayout) != 2)) refuse("--booklet", "");
  if (o.booklet && o.binding >= 0 && zv::le::geti16(p, D::kFn810) != o.binding) refuse("--binding", "");
  if (o.perSheet && (!(a & D::kA500) || zv::le::get16(p, D::kLayout) != (o.perSheet == 2 ? 1 : 3)))
    refuse("--pages-per-sheet", "");
  if (o.reverse && !(a & D::kA537)) refuse("--reverse", "");
  if (o.arranger && !(jobFlags & 0x400)) refuse("--arranger", "");
  if (o.statusUtility && !(jobFlags & 0x800)) refuse("--status-utility", "");
  if (!o.confidential.empty() && zv::le::get32(p, D::kFn826) != 3) refuse("--confidential", "");
  if (!o.confidential.empty()) {
    // The texts themselves stay out of the message.
    const size_t at[] = {D::kJobPassword, D::kJobUserId, D::kJobName};
    const size_t size[] = {D::kJobPasswordSize, D::kJobUserIdSize, D::kJobNameSize};
    for (size_t i = 0; i < 3; ++i)
      if (std::string(reinterpret_cast<const char*>(p) + at[i], strnlen(reinterpret_cast<const char*>(p) + at[i], size[i])) !=
          o.confidential[i])
        refuse("--confidential", "the driver's DEVMODE does not keep the job's password, user and job name");
  }
  if (!o.saveTo.empty() && (!(zv::le::get32(p, D::kSrcWord0) & 1u) ||
                            zv::le::get16(p, D::kSrcFn822) != D::kSrcKindFileOutput))
    refuse("--save-to", "");
  if (o.banding && zv::le::get16(p, D::kState220) != 0) refuse("--mode banding", "");
  if (o.printerFonts && (zv::le::get16(p, D::kState220) != 2 || zv::le::get16(p, D::kState220c) != 0 ||
                         !(zv::le::get16(p, D::kWordB) & D::kB817)))
    refuse("--printer-fonts", "");
}

// Sets the hook's "ZVCLUE" value in the driver's settings store for this run
// and puts back what was there before when it goes (a value that was not
// there is deleted again).
class KeepFiles {
 public:
  KeepFiles() {
    old_ = zv::spl::StoreReadDword(zv::spl::kDebugKey, "ZVCLUE");
    if (!zv::spl::StoreWriteDword(zv::spl::kDebugKey, "ZVCLUE", 2))
      Fail(3, "cannot set ZVCLUE in the settings store");
  }
  ~KeepFiles() {
    if (old_) {
      zv::spl::StoreWriteDword(zv::spl::kDebugKey, "ZVCLUE", *old_);
      return;
    }
    const std::u16string key = ToU16(zv::spl::kDebugKey);
    HKEY h = nullptr;
    if (ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, key.c_str(), KEY_ALL_ACCESS, &h, nullptr) == 0) {
      ZVAUDFDeleteValue(h, u"ZVCLUE");
      ZVAUDFCloseKey(h);
    }
  }
  KeepFiles(const KeepFiles&) = delete;
  KeepFiles& operator=(const KeepFiles&) = delete;

 private:
  std::optional<DWORD> old_;
};

// Where the hook keeps its work files: the temporary folder (a subfolder
// named by the session when it is not 0).
std::string WorkFolderText() {
  char buf[MAX_PATH] = {};
  if (!GetTempPathA(MAX_PATH, buf)) return "the temporary folder";
  std::string folder = buf;
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  DWORD session = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &session);
  if (session) {
    char sub[16];
    std::snprintf(sub, sizeof sub, "%lx", static_cast<unsigned long>(session));
    folder += std::string("\\") + sub;
  }
  return zv::MapPath(std::string_view(folder)).string();
}

int PrintDocument(const std::vector<std::string>& a) {
  // Before anything of the run reads fontconfig's configuration.
  const bool barcodeConfigured = ConfigureBarcodeFonts();
  std::string printer, document, record, dialogScript;
  std::vector<uint8_t> devmode;
  JobOptions opt;
  StampChoice stamps;
  bool keep = false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == "--copies" && i + 1 < a.size())
      opt.copies = Number(a[++i], 1, 999, "--copies");
    else if (a[i] == "--source" && i + 1 < a.size())
      opt.source = Number(a[++i], 1, 32767, "--source");
    else if (a[i] == "--collate")
      opt.collate = true;
    else if (a[i] == "--monochrome")
      opt.monochrome = true;
    else if (a[i] == "--duplex")
      opt.duplex = true;
    else if (a[i] == "--manual-duplex")
      opt.manualDuplex = true;
    else if (a[i] == "--booklet")
      opt.booklet = true;
    else if (a[i] == "--binding" && i + 1 < a.size())
      opt.binding = Number(a[++i], 0, 3, "--binding");
    else if (a[i] == "--pages-per-sheet" && i + 1 < a.size()) {
      opt.perSheet = Number(a[++i], 2, 4, "--pages-per-sheet");
      if (opt.perSheet == 3) Fail(1, "--pages-per-sheet must be 2 or 4");
    } else if (a[i] == "--reverse")
      opt.reverse = true;
    else if (a[i] == "--keep-files")
      keep = true;
    else if (a[i] == "--arranger")
      opt.arranger = true;
    else if (a[i] == "--status-utility")
      opt.statusUtility = true;
    else if (a[i] == "--confidential" && i + 3 < a.size()) {
      opt.confidential = {a[i + 1], a[i + 2], a[i + 3]};
      i += 3;
      if (opt.confidential[0].size() > 7 || opt.confidential[1].size() > 15 || opt.confidential[2].size() > 15)
        Fail(1, "--confidential: the password has at most 7 characters, the user and the job name 15");
    } else if (a[i] == "--save-to" && i + 1 < a.size()) {
      opt.saveTo = a[++i];
      const size_t cut = opt.saveTo.rfind('\\');
      if (cut == std::string::npos || cut == 0 || cut > 260 || opt.saveTo.size() - cut - 1 > 30 ||
          cut + 1 == opt.saveTo.size())
        Fail(1, "--save-to takes a Windows path (folder up to 260 characters, name up to 30)");
    }
    else if (a[i] == "--mode" && i + 1 < a.size()) {
      const std::string m = a[++i];
      if (m != "banding" && m != "records") Fail(1, "--mode is banding or records");
      opt.banding = m == "banding";
    } else if (a[i] == "--printer-fonts")
      opt.printerFonts = true;
    else if (a[i] == "--watermark" && i + 1 < a.size())
      stamps.watermark = Number(a[++i], 1, 32767, "--watermark");
    else if (a[i] == "--security-text" && i + 1 < a.size())
      stamps.securityText = Number(a[++i], 1, 32767, "--security-text");
    else if (a[i] == "--document" && i + 1 < a.size())
      document = a[++i];
    else if (a[i] == "--record" && i + 1 < a.size())
      record = a[++i];
    else if (a[i] == "--script" && i + 1 < a.size())
      dialogScript = a[++i];
    else if (a[i] == "--devmode" && i + 1 < a.size())
      devmode = ReadDevmodeFile(a[++i]);
    else if (printer.empty() && a[i].rfind("--", 0) != 0)
      printer = a[i];
    else
      Fail(1, kPrintUsage);
  }
  if (printer.empty() || document.empty()) Fail(1, kPrintUsage);
  if (opt.binding >= 0 && !opt.booklet) Fail(1, "--binding goes with --booklet");
  if (opt.booklet && opt.perSheet) Fail(1, "--booklet and --pages-per-sheet are one layout each: give one");
  if (opt.banding && opt.printerFonts) Fail(1, "--printer-fonts prints in the records mode: not with --mode banding");
  const fs::path path = ScriptPath(document);
  zv::drawscript::Script script;
  std::string error;
  if (!zv::drawscript::ParseFile(path, &script, &error)) Fail(2, error);
  // The steps of the dialogs the job brings up (the job-password dialog of a
  // confidential job without its texts): without them no dialog can be shown.
  // A dialog whose steps run out before one ends it ends as Cancel (which
  // cancels a confidential job): the failure says so.
  bool stepped = false, endedByStep = false;
  if (!dialogScript.empty()) {
    LoadDialogScripts("print", dialogScript);
    zv::SetInputObserver([&](HWND, const zv::InputStep& step) {
      stepped = true;
      endedByStep = step.op == zv::InputStep::End;
    });
  }

  HMODULE capture = nullptr;
  std::string hook;
  if (!record.empty()) {
    const fs::path module = fs::path(ZV_DEFAULT_MODULES_DIR) / "zvcapture.so";
    capture = LoadLibraryA(module.c_str());
    auto set = capture ? reinterpret_cast<SetFileFn>(GetProcAddress(capture, "ZvCaptureSetFile")) : nullptr;
    if (!set) Fail(3, "no capture hook module " + module.string());
    if (!set(fs::absolute(record).c_str())) Fail(2, "cannot create " + record);
    {
      Printer pr(ToU16(printer));
      hook = SpoolHookName(pr.get());
    }
    if (hook.empty()) Fail(3, "the driver of '" + printer + "' names no spooler hook (UMDModule)");
    zv::SetModuleSubstitute(hook, module);
  }
  const bool checkOptions = opt.Any() || stamps.Any();
  if (checkOptions) {
    if (devmode.empty()) devmode = StoredPrintDevmode(printer);
    ApplyJobOptions(devmode, opt);
    // The stamps are chosen in a UI core of the DEVMODE with the options.
    if (stamps.Any()) devmode = DevmodeWithStamps(printer, devmode, stamps);
  }
  std::optional<KeepFiles> keeping;
  if (keep) keeping.emplace();
  // Font files beside the documents (fonts/*.ttf) and the package's barcode
  // fonts are known to this run.
  AddDocumentFonts(path.parent_path(), barcodeConfigured);
  const std::u16string name = ToU16(printer);
  HDC dc = CreateDCW(nullptr, name.c_str(), nullptr,
                     devmode.empty() ? nullptr : reinterpret_cast<const DEVMODEW*>(devmode.data()));
  if (!dc) {
    const DWORD why = GetLastError();
    // A DEVMODE the driver refuses, or hands back another of, is said so.
    if (checkOptions) DcDevmode(printer, devmode);
    Fail(3, "cannot open a printer DC on '" + printer + "': " + Win32Text(why));
  }
  // The job options are checked in the DEVMODE the DC was made with, as the
  // driver's document event rebuilt it: nothing is printed when one was not
  // kept.
  if (checkOptions) {
    std::vector<BYTE> kept;
    try {
      if (!zv::PrinterDcDevmode(dc, &kept)) Fail(3, "the DEVMODE of the printer DC on '" + printer + "' is not known");
      if (kept.size() != DriverDevmode::kSize)
        Fail(3, "the driver of '" + printer + "' hands back a DEVMODE of another size");
      CheckJobOptionsKept(kept, opt);
      CheckStampsKept(kept, stamps);
    } catch (...) {
      DeleteDC(dc);
      throw;
    }
  }
  const bool ok = zv::drawscript::Run(dc, script, ToU16(path.filename().string()), &error);
  const DWORD why = ok ? 0 : GetLastError();
  DeleteDC(dc);
  if (!record.empty()) zv::SetModuleSubstitute(hook, {});
  keeping.reset();
  if (!dialogScript.empty()) zv::SetInputObserver({});
  if (!ok) {
    if (stepped && !endedByStep)
      std::fprintf(stderr, "zvhost: print: %s: the steps for a dialog ran out before one ended it: it ended as Cancel\n",
                   dialogScript.c_str());
    if (why == ERROR_PRINT_CANCELLED)
      Fail(3, path.filename().string() + ": not printed: the printer driver could not print the job (" + error + ")");
    Fail(3, path.filename().string() + ": " + error);
  }
  if (keep) std::printf("Work files kept in %s\n", WorkFolderText().c_str());
  if (capture) {
    int pages = 0;
    const bool written = reinterpret_cast<ResultFn>(GetProcAddress(capture, "ZvCaptureResult"))(&pages);
    FreeLibrary(capture);
    std::error_code ec;
    const auto size = fs::file_size(record, ec);
    if (!written || ec) Fail(3, "the stream could not be written to " + record);
    std::printf("Document '%s': %d page(s), %llu bytes recorded to %s\n", path.filename().c_str(), pages,
                static_cast<unsigned long long>(size), record.c_str());
  } else if (!opt.saveTo.empty()) {
    std::printf("Document '%s': %d page(s) saved to %s\n", path.filename().c_str(), script.pages, opt.saveTo.c_str());
  } else if (opt.arranger) {
    std::printf("Document '%s': %d page(s) handed to the job arranger of '%s'\n", path.filename().c_str(),
                script.pages, printer.c_str());
  } else {
    std::printf("Document '%s': %d page(s) printed on '%s'\n", path.filename().c_str(), script.pages,
                printer.c_str());
  }
  return 0;
}

// Registered ahead of the raw form: with --document this command draws, else
// it hands the arguments to the raw print command.
struct FrontRegistrar {
  FrontRegistrar() {
    Commands().insert(Commands().begin(),
                      Command{"print",
                              "  print PRINTER --document NAME [--devmode FILE] [--record FILE]\n"
                              "        [--copies N] [--collate] [--monochrome] [--source N] [--duplex]\n"
                              "        [--manual-duplex]\n"
                              "        [--booklet [--binding N]]\n"
                              "        [--pages-per-sheet 2|4] [--reverse] [--keep-files] [--arranger]\n"
                              "        [--confidential PASSWORD USER JOB] [--status-utility] [--save-to FILE]\n"
                              "        [--mode banding|records] [--printer-fonts] [--watermark ID] [--security-text ID]\n"
                              "        [--script FILE]\n"
                              "                      draw a drawing script (samples/documents/NAME or a file; its\n"
                              "                      commands are in tools/drawscript/README.md) on a\n"
                              "                      printer DC, with the printer's DEVMODE or the one in FILE, the\n"
                              "                      job options set in this run's copy of it (--source N: the\n"
                              "                      paper source's item id, dmDefaultSource); --keep-files keeps\n"
                              "                      the spooler hook's work files and says where;\n"
                              "                      --record writes its stream to FILE instead of printing;\n"
                              "                      --arranger hands the job to the job arranger's store;\n"
                              "                      --confidential makes it a stored job; --status-utility starts\n"
                              "                      the status utility; --save-to writes it into FILE (C:\\dir\\name);\n"
                              "                      --printer-fonts prints with the printer's fonts (text in a\n"
                              "                      TrueType face of a printer font's family goes out as a run);\n"
                              "                      --watermark and --security-text choose a stamp by its id\n"
                              "                      (zvhost stamps PRINTER lists them) as the stamp dialogs do;\n"
                              "                      --script plays the steps of FILE in the dialogs the job\n"
                              "                      shows (dialog 1238: the job password of a confidential job)\n",
                              30, true, [](const std::vector<std::string>& a) {
                                bool doc = false;
                                for (auto& s : a) doc = doc || s == "--document";
                                if (doc) return PrintDocument(a);
                                bool self = true;
                                for (auto& c : Commands()) {
                                  if (std::string(c.name) != "print") continue;
                                  if (self) {
                                    self = false;
                                    continue;
                                  }
                                  return c.run(a);
                                }
                                Fail(1, "unknown command 'print'");
                              }});
  }
} frontRegistrar;

}  // namespace
}  // namespace zvhost
