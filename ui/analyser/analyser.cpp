/*
 * Drives one analysis run from the input to its result. AnalyzeFile and AnalyzeBuffer set the
 * input path and output folder and pass the bytes to Run, which tells the kind of input from its
 * first bytes or frames a form file as print data. MainLoop then reads item after item and offers
 * each to Dispatch, with the pending command and its parameters passed through fields of the
 * object. The run itself does not clear those fields, so a second run on the same object needs
 * Init first.
 */
#include "ui/analyser/analyser.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/base/endian.h"
#include "platform/base/strings.h"
#include "ui/analyser/files.h"

namespace zv::analyser {

CPrintDataAnalyzer::CPrintDataAnalyzer() { Init(); }

CPrintDataAnalyzer::~CPrintDataAnalyzer() { Terminate(); }

// Sets plain fields only and frees no GDI object: currentFont is dropped without DeleteObject, so
// ReleaseFonts must have run before.
void CPrintDataAnalyzer::ClearState() {
  ownerWindow = nullptr;
  commandPending = 0;
  std::memset(mnemonic, 0, sizeof mnemonic);
  outputFolder.clear();
  inputPath.clear();
  monoPalette = {255, 255, 255, 0, 0, 0, 0, 0};
  for (int i = 0; i < 256; ++i) {
    greyPalette[i * 4] = greyPalette[i * 4 + 1] = greyPalette[i * 4 + 2] = static_cast<uint8_t>(i);
    greyPalette[i * 4 + 3] = 0;
  }
  pageNumber = 1;
  logText.clear();
  inputKind = 0;
  inputOffset = 0;
  params.assign(kMaxParams, 0);
  paramCount = 0;
  commandCodes = {};
  quiet = 0;
  started = 0;
  monoLanguage = 0;
  logicalFunctions = {};
  currentX = currentY = 0;
  bitImageCompression = 0;
  bitImageAdvance = 0;
  imageSettings = {};
  macroRunning = 0;
  macroId = 0;
  macroLength = 0;
  recordingMacro = 0;
  recordStartPointer = recordBufferEnd = nullptr;
  recordStart = 0;
  formHeader.reset();
  formName.clear();
  replayRequested_ = false;
  fontSettings = {};
  currentFont = nullptr;
  doubleByteText = halfWidthOff = fixedAdvanceOff = 0;
  stopRequested = 0;
  formFile = 0;
  textBytes = 0;
  handled.clear();
  replay_ = Replay{};
  paramsParsed_ = false;
  currentPath = currentSubpath = currentSegment = 0;
  pathX = pathY = 0;
}

// The order matters: Terminate deletes the fonts while their records still exist, and it empties
// pathTable, so AllocPathTable has to follow it.
CPrintDataAnalyzer& CPrintDataAnalyzer::Init() {
  Terminate();
  ClearState();
  AllocPathTable();
  ResetDeviceState();
  return *this;
}

void CPrintDataAnalyzer::Terminate() {
  ReleasePageResources();
  engine.Release();
  pathTable.clear();
  ReleaseFonts();
  macros.clear();
  positions.clear();
  palettes.clear();
  paletteTile.clear();
  replay_ = Replay{};
  logText.clear();
  outputFolder.clear();
  inputPath.clear();
}

// currentFont only borrows a handle from a record, so it is nulled here; otherwise it would name a
// deleted font.
void CPrintDataAnalyzer::ReleaseFonts() {
  for (auto& [number, record] : fonts)
    if (record.font) ::DeleteObject(record.font);
  fonts.clear();
  currentFont = nullptr;
}

void CPrintDataAnalyzer::FlushLog(bool force) {
  // No analysis log is kept: a forced flush drops the text.
  if (force) logText.clear();
}

int CPrintDataAnalyzer::AnalyzeFile(HWND window, const std::string& path, int mode) {
  const std::u16string wide = zv::MbToU16(path, CP_ACP);
  return AnalyzeFile(window, reinterpret_cast<const WCHAR*>(wide.c_str()), mode);
}

int CPrintDataAnalyzer::AnalyzeFile(HWND window, const WCHAR* path, int /*mode*/) {
  try {
    quiet = 1;
    ownerWindow = window;
    if (path) {
      inputPath = path;
    } else {
      std::u16string chosen;
      // Only a null path asks the chooser; an empty string goes on to FolderOfPath. A cancelled
      // choice ends the run with 0.
      if (!ChooseInputFile(chooser.get(), window, chosen, kChooseAnyFile, nullptr)) return 0;
      inputPath = chosen;
    }
    if (!FolderOfPath(inputPath, outputFolder)) return 0;
    if (!CanWriteFolder(outputFolder)) return 0;
    std::string buffer;
    if (!ReadWholeFile(inputPath, buffer)) return 0;
    buffer.pop_back();  // Run adds its own terminating zero
    return Run(std::move(buffer));
  } catch (...) {
    return 0;
  }
}

// Unlike AnalyzeFile, this does not test whether the output folder can be written, and it leaves
// ownerWindow as it was.
int CPrintDataAnalyzer::AnalyzeBuffer(std::string bytes, const std::u16string& path) {
  try {
    quiet = 1;
    inputPath = path;
    if (!FolderOfPath(inputPath, outputFolder)) return 0;
    if (bytes.empty()) return 0;
    return Run(std::move(bytes));
  } catch (...) {
    return 0;
  }
}

// Every rejection comes before out is cleared, so on false the caller's string is unchanged.
bool BuildFormPrologue(const std::string& file, const std::u16string& path, std::string& out) {
  std::u16string ext;
  if (!LowerExtension(path, ext) || ext != u".zfp") return false;
  // The header fields must lie in the file and the print data behind them.
  if (file.size() < form::kHeaderBytes) return false;
  const auto* b = reinterpret_cast<const uint8_t*>(file.data());
  const uint32_t dataOffset = le::get32(b, 0);
  if (dataOffset >= file.size()) return false;
  const bool colour = b[form::kColourOffset] == 1;
  const int resolution = le::geti16(b, form::kResolutionOffset);
  const bool portrait = b[form::kOrientationOffset] == 1;
  const int width = le::geti16(b, form::kWidthOffset);
  const int height = le::geti16(b, form::kHeightOffset);
  // A resolution of 0 or below gives no page (and 72 / 0): not a form.
  if (resolution <= 0) return false;
  // Takes 100 tenths of a millimetre off the size, converts to dots (254 tenths to the inch) and
  // rounds up to a multiple of 32. For 2100 at 600 dpi: 2000 * 600 / 254 + 0.5 gives 4724, which
  // becomes 4736.
  auto dots = [&](int tenths) {
    return (static_cast<int>((tenths - 100) * resolution / 254.0 + 0.5) + 31) / 32 * 32;
  };
  char line[96];
  out.clear();
  out.reserve(file.size() - dataOffset + 160);
  out += "\x1B\x01";
  out += colour ? "@RKP EN LA=VKX/PAGE-COLOR\n" : "@RKP EN LA=VKX/PAGE\n";
  // The size of one dot in points: 600 dpi gives 0.12.
  std::snprintf(line, sizeof line, "\x1D" "0;%.2fmuE", 72.0 / resolution);
  out += line;
  std::snprintf(line, sizeof line, "\x1D" "-1;%d;%dpsE", dots(width), dots(height));
  out += line;
  out += portrait ? "\x1D" "0poE" : "\x1D" "1poE";
  // An offset of 0.2 inch in dots, cut to a whole number: 120 at 600 dpi.
  const int offset = static_cast<int>(resolution * 0.2);
  std::snprintf(line, sizeof line, "\x1D" "%d;%dloE", offset, offset);
  out += line;
  if (colour) out += "\x1D" "2pcsO";
  out.append(file, dataOffset, std::string::npos);
  out += '\x0C';
  return true;
}

int CPrintDataAnalyzer::Run(std::string bytes) {
  const size_t size = bytes.size();
  // Reads past the end give a zero byte, so the signature tests below also hold for very short
  // input.
  const auto at = [&](size_t i) { return i < size ? bytes[i] : '\0'; };
  if (at(0) == 0x1B && at(1) == 0x01 && at(2) == '@' && size >= 3) {
    inputKind = 1;
  } else if (size >= 13 && at(0) == '<' && at(12) == '@') {
    inputKind = 2;
  } else if (size >= 8 && bytes.compare(0, 4, "TXA9") == 0 && bytes.compare(5, 3, "ver") == 0) {
    inputKind = 3;
  } else {
    std::string framed;
    if (!BuildFormPrologue(bytes, inputPath, framed)) return 0;
    bytes.swap(framed);
    // The framed text now starts with the same three bytes as kind 1, so it is read as such;
    // formFile keeps the difference.
    inputKind = 1;
    formFile = 1;
  }
  return MainLoop(bytes);
}

int CPrintDataAnalyzer::MainLoop(std::string_view input) {
  // The page raster object lives from the first run on; its pixels come
  // with the first page start.
  started = 1;
  if (!pageRaster) {
    pageRaster = std::make_unique<PageRaster>();
    // The raster borrows this object's palette, which stays in place because the analyser cannot
    // be copied.
    pageRaster->palette = greyPalette.data();
  }
  pageRaster->quiet = quiet;
  pageRaster->formFile = formFile;
  // Run passes a whole std::string, so end points at its terminating zero, as Cursor requires. A
  // view of part of a string would break that.
  Cursor cur{input.data(), input.data() + input.size()};
  inputOffset = 0;
  std::string item;
  int more = ReadNextToken(cur, item);
  while (more && !stopRequested) {
    // Cleared for each item, so the trace does not show parameters left from an earlier one.
    paramsParsed_ = false;
    int row = 0;
    const bool command = commandPending != 0;
    // Copied before the item is handled, so the trace keeps the name even if a handler changes
    // mnemonic.
    const std::string held = command ? mnemonic : "";
    // Mnemonics are held reversed. This command bypasses Dispatch, ends the page even when
    // interpreting is 0, and stops the run after its trace; the input behind it is not read.
    const bool force = command && held == "Eecrof";
    if (force)
      EndPage(true);
    else if (interpreting)
      row = Dispatch(cur, item);
    if (itemObserver) {
      ItemTrace t;
      t.item = item;
      t.command = command;
      t.mnemonic = held;
      if (paramsParsed_) t.params.assign(params.begin(), params.begin() + paramCount);
      t.row = row;
      itemObserver(t);
    }
    if (force) break;
    more = ReadNextToken(cur, item);
  }
  FlushLog(true);
  // Reaching this point counts as success: the rows returned by Dispatch do not affect the result.
  return 1;
}

}  // namespace zv::analyser
