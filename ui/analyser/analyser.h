// The print-data analyser: one run takes a file (print data framed by the
// job language, text lines, the analyser's own log or a form file), cuts it
// into items, offers each item to the chain of command handlers and keeps
// the state they share. Every run is quiet: no message, no log file; a
// failure shows only as the result 0 of AnalyzeFile.
//
// A state serves one run: Init (the constructor does it), AnalyzeFile,
// Terminate (the destructor does it too).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/gdi/text.h"
#include "ui/analyser/band_layer.h"
#include "ui/analyser/chooser.h"
#include "ui/analyser/engine_build.h"
#include "ui/analyser/page_raster.h"

namespace zv::analyser {

// The reading position in the input (or in a macro's data during replay).
// `end` points at the zero byte that ends the bytes.
struct Cursor {
  const char* p = nullptr;
  const char* end = nullptr;
  size_t Left() const { return p && end > p ? static_cast<size_t>(end - p) : 0; }
};

// A font registered by "Fcm": the ten font settings, the font (owned) and
// the three text flags.
struct FontRecord {
  std::array<int32_t, 10> settings{};
  HFONT font = nullptr;
  uint32_t fixedAdvanceOff = 0;
  uint32_t doubleByteText = 0;
  uint32_t halfWidthOff = 0;
};

struct Position {
  int32_t x = 0;
  int32_t y = 0;
};

// What a handler that does not draw yet records of the command it took.
struct HandledCommand {
  int row = 0;
  std::string mnemonic;  // as held (reversed)
  std::vector<int32_t> params;
};

// A pattern of the pattern store: its pixels in the raster's form (1-bit
// rows padded to 4 bytes, 8-bit rows, 32-bit pixels).
// A registered one-bit bit image (rows of rowLength bytes).
struct BitImage {
  Bytes data;
  int32_t width = 0, height = 0, rowLength = 0;
  int32_t depth = 1;
  int32_t four = 4, zero = 0;
};
// The settings of the image headers ("Ircs", "Irs").
struct ImageSettings {
  int32_t compression = 0;  // 0, 5, 10, 11, 20 or 30
  int32_t depth = 0;        // bits per pixel
  int32_t sourceWidth = 0, sourceHeight = 0;  // pixels of the data
  int32_t width = 0, height = 0;              // dots of the box
  int32_t bgrOrder = 0;                       // 24-bit data is blue, green, red
};

struct PatternRecord {
  Bytes data;
  int32_t width = 0, height = 0;
  int32_t unitsPerLine = 0;
  int32_t bitsPerPixel = 0;
  int32_t four = 4, zero = 0;
  int32_t RowBytes() const {
    return bitsPerPixel == 1 ? (width + 31) / 32 * 4
           : bitsPerPixel == 8 ? width
           : bitsPerPixel == 4 ? (width + 1) / 2
                               : width * 4;
  }
};

// The path table: 8 paths of at most 2,048 subpaths, each subpath a start
// point and segments (kinds: 0 arc, 1 bow, 2 ellipse, 3 fan, 4 Béziers, 5
// lines, 6 rectangle, 7 rounded rectangle). Kinds 6 and 7 keep their
// numbers (x, y, width, height and the radii) in `points` too.
struct PathSegment {
  uint8_t kind = 0;
  std::vector<int32_t> points;  // x, y pairs (kinds 0 to 5)
};
struct Subpath {
  int32_t startX = 0, startY = 0;
  int32_t segmentCount = 0;
  int32_t segmentCapacity = 0;
  int32_t closed = 0;
  std::vector<PathSegment> segments;  // segmentCapacity records
};
struct PathRecord {
  static constexpr int32_t kSubpaths = 2048;
  int32_t subpathCount = 0;
  int32_t subpathCapacity = kSubpaths;
  std::vector<Subpath> subpaths;  // grown on use, never beyond kSubpaths
  Subpath& At(int32_t i) {
    if (static_cast<size_t>(i) >= subpaths.size()) subpaths.resize(static_cast<size_t>(i) + 1);
    return subpaths[static_cast<size_t>(i)];
  }
};
constexpr int32_t kPathCount = 8;
constexpr int32_t kSegmentStep = 32;

// What a drawing operation paints, for the choice of its logical-function
// slot.
enum class DrawKind { FigureFill, FigureOutline, RegisteredBitImage, DirectBitImage, Image };
int LogicalFunctionSlot(DrawKind kind, bool monoLanguage);
// Whether "Efw" may store `code` in `slot`.
bool AcceptsLogicalFunction(int32_t slot, uint8_t code, bool monoLanguage);

// A page image as the page end stores it: the BMP heads (compression 30 or
// 10 with the compressed size, or 0) and the data.
struct PageImage {
  Bytes head;
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// One item of a run as the dispatcher saw it (for the host tool's listing).
struct ItemTrace {
  std::string item;
  bool command = false;
  std::string mnemonic;         // as held, when `command`
  std::vector<int32_t> params;  // the last parsed parameters of the item
  int row = 0;                  // the handler row that acted (0: none)
};

class CPrintDataAnalyzer {
 public:
  static constexpr size_t kMaxParams = 32768;
  static constexpr size_t kMnemonicSize = 20;  // 19 letters and a zero

  CPrintDataAnalyzer();
  ~CPrintDataAnalyzer();
  CPrintDataAnalyzer(const CPrintDataAnalyzer&) = delete;
  CPrintDataAnalyzer& operator=(const CPrintDataAnalyzer&) = delete;

  // Constructs the state anew (the constructor has done it once).
  CPrintDataAnalyzer& Init();
  // Analyses the file at `path` (a Windows path; a host path is taken too).
  // Without a path the file chooser picks it (a run without an owner window
  // gets "cancel"). 1 when the input was recognised and interpreted, else 0.
  // Never throws.
  int AnalyzeFile(HWND window, const WCHAR* path, int mode);
  // The form the spooler hook calls: the path in the ANSI code page.
  int AnalyzeFile(HWND window, const std::string& path, int mode);
  // The same run over bytes in memory, as if read from `path` (its name
  // decides the form-file prologue and the output folder).
  int AnalyzeBuffer(std::string bytes, const std::u16string& path);
  // Releases everything the state holds.
  void Terminate();

  // ---- the stream reader (reader.cpp) ----
  int ReadNextToken(Cursor& cur, std::string& item);
  int ParseParams(const std::string& item, char letter);
  // A zeroed block of `count` bytes holding the command's data; null when
  // the count is negative or beyond what a block may hold.
  std::unique_ptr<uint8_t[]> ReadBlock(Cursor& cur, int32_t count);
  // Offers one item to the command chain (dispatch.cpp); the row that acted.
  int Dispatch(Cursor& cur, const std::string& item);

  // ---- device state and page end (device.cpp) ----
  void ResetDeviceState();
  void ResetGraphicsSettings();
  void ReleasePageResources();
  void ReleaseFonts();
  // The page end of a form feed or "Eecrof": the tint block, the turn and
  // the stored page image, then the page's fonts and font settings go and
  // the page number grows.
  void EndPage(bool force);
  void FlushLog(bool force);
  void SetPageExtent(int32_t width, int32_t height);
  // The page start of "Eol" (offsets x and y); a second one in one page
  // does nothing.
  void StartPage(int32_t offsetX, int32_t offsetY);
  int StorePattern(int32_t id, int32_t width, int32_t height, int32_t bitsPerPixel, const uint8_t* data,
                   bool compressed, size_t size);
  // The tint block of "Gmwa" (kind, mode) over pattern 255.
  void SetTintBlock(int32_t kind, int32_t mode);

  // ---- the engine build's set-up (engine set-up in device.cpp) ----
  // The engine's records of the page that has just been started.
  void InitRasterEngine();
  // A page that the data starts implicitly gets its offsets of 0.2 inch.
  void EmitResolutionCommand();
  // The page start "Eol" from `token`; `forced` skips the mnemonic test.
  // 1 when the page was started, else 0.
  int StartPageCommand(const std::string& token, bool forced);
  // Whether drawing reaches a page: one has been started and has records.
  bool CanDraw() const;

  // ---- paths and figures (paths.cpp) ----
  void AllocPathTable();
  void ClearPath(int32_t path);
  // Gives the path to the engine (nothing for a number outside the table).
  void ReplayPath(int32_t path);
  // 1 when the figure was drawn (or there was nothing to draw), 0 when the
  // engine failed.
  int DrawPath(int32_t path, int32_t mode, int32_t winding);
  // Room for one more segment of the current subpath; false when there is
  // none (the table's limits, or no memory).
  bool ReserveSegment();
  // Path 0 made the rectangle (x1, y1) to (x2, y2) of `rect` (width x2 - x1)
  // and made the engine's clip region, combined with the one in force when
  // rect[4] is not 0 (clips.cpp).
  void ApplyClipRect(const std::array<int32_t, 5>& rect);
  // The parameter i when the command gave it, else 0.
  int32_t Param(int32_t i) const { return i >= 0 && i < paramCount ? params[static_cast<size_t>(i)] : 0; }

  // ---- colours and logical functions (colours.cpp) ----
  void SelectLogicalFunction(int32_t slot);
  void ApplyObjectColours(int32_t kind);
  void ApplyImageColours();
  // The pattern tile of the paint state from pattern `id` (0: none). False
  // when no such pattern is registered (the tile is then left as it was).
  bool SelectPattern(int32_t id);

  // ---- bit images (bit_images.cpp) ----
  // The glyph bit image `id` (rows padded to 32 bits) replaced by `size`
  // bytes of data; 1.
  int StoreGlyphBitmap(int32_t id, int32_t width, int32_t height, const uint8_t* data, size_t size);
  // Draws bit image params[0] at (x, y) and moves the position as
  // `bitImageAdvance` says (images.cpp); 0 when no such bit image is
  // registered (nothing drawn, nothing moved).
  int DrawBitImage(int32_t x, int32_t y);

  // ---- encoded vectors (encoded_vectors.cpp) ----
  // Codes 1 on from the names of a code table (each ending in "G").
  void DefineCommandCodes(const uint8_t* names, size_t size);
  // Decodes the encoded stream at the cursor, running its path commands.
  void DecodeVectors(Cursor& cur);

  // ---- palettes (palettes.cpp) ----
  // The registered colour table `id` (4 bytes an entry: blue, green, red,
  // 0), or null.
  const Bytes* FindPalette(int32_t id) const;

  // ---- forms and macros (forms.cpp) ----
  // Makes `data` macro 0, the buffer the reader runs next (the queue owns
  // what it holds; a replay in progress keeps its own). 1.
  int QueueMacroBuffer(std::string data);
  // The reader runs macro `id` next: at once, or when the replay in
  // progress ends.
  void RequestReplay(int32_t id);
  // The form file of `formName` in the form folder; false for a name that
  // cannot be a form's (or no form folder).
  bool FormPath(std::u16string& path);
  // Ends a recording in progress without storing it.
  void CancelRecording();

  // ---- page images (page_image.cpp) ----
  void StorePageImage();
  void StoreMonoPageImage();
  void HandPageImage(const PageImage& image);

  // ---- the state ----
  HWND ownerWindow = nullptr;
  int32_t commandPending = 0;
  char mnemonic[kMnemonicSize] = {};
  std::u16string outputFolder;
  std::u16string inputPath;
  // Colour tables (blue, green, red, 0): the one of 1-bit images (white,
  // then black) and the grey one of 8-bit page images.
  std::array<uint8_t, 2 * 4> monoPalette{};
  std::array<uint8_t, 256 * 4> greyPalette{};
  uint32_t colourRaster = 0;
  int32_t paperWidth = 0, paperHeight = 0, rasterWidth = 0, rasterHeight = 0;
  uint32_t pageNumber = 1;
  std::string logText;
  int32_t dpi = 600;
  int32_t margin = 20;
  int32_t paperRotated = 1;
  int32_t orientation = 0;
  int32_t orientationChanged = 0;
  int32_t inputKind = 0;
  uint32_t inputOffset = 0;
  std::vector<int32_t> params;
  int32_t paramCount = 0;
  uint32_t quiet = 0;
  uint32_t started = 0;
  uint32_t monoLanguage = 0;
  uint32_t interpreting = 1;
  std::array<uint8_t, 6> logicalFunctions{};
  int32_t currentX = 0, currentY = 0;
  uint8_t bitImageCompression = 0;
  int32_t bitImageAdvance = 0;
  std::array<uint32_t, 2> imageSettings{};  // the two image settings the replay saves

  // Macro replay.
  uint32_t macroRunning = 0;
  int32_t macroId = 0;
  uint32_t macroLength = 0;
  std::map<int32_t, std::shared_ptr<const std::string>> macros;
  uint32_t recordingMacro = 0;
  // The recorded stretch: its first byte and the end of the buffer it lies
  // in (a recording ends in the buffer it began in, or is cancelled).
  const char* recordStartPointer = nullptr;
  const char* recordBufferEnd = nullptr;
  uint32_t recordStart = 0;
  // The storage form being recorded and the name of the last form command.
  static constexpr size_t kFormHeaderBytes = 960;
  std::unique_ptr<std::array<uint8_t, kFormHeaderBytes>> formHeader;
  std::string formName;
  // The form folder (empty: "FORM" in the common fallback folder).
  std::u16string formFolder;

  // Fonts and positions.
  std::array<int32_t, 10> fontSettings{};
  HFONT currentFont = nullptr;  // owned by its record in `fonts`
  uint32_t doubleByteText = 0, halfWidthOff = 0, fixedAdvanceOff = 0;
  std::map<int32_t, FontRecord> fonts;
  std::map<int32_t, Position> positions;

  int32_t stopRequested = 0;
  uint32_t formFile = 0;

  // Device state and the page.
  int32_t pageOffset = 100;
  uint32_t lastStartedPage = 0;
  uint32_t lastDepthPage = 0;
  int32_t currentPaletteId = 0;
  // Bit images by number; kGlyphBitImage holds the glyph of drawn text.
  static constexpr int32_t kGlyphBitImage = 0x10000;
  std::map<int32_t, BitImage> bitImages;
  ImageSettings image;
  // The code table of encoded vectors: names as held, codes 1 to 31.
  static constexpr int kCommandCodes = 32;
  static constexpr size_t kCodeNameSize = 8;  // 7 letters and a zero
  std::array<std::array<char, kCodeNameSize>, kCommandCodes> commandCodes{};
  // The colour tables of "E{rlp" by number (at most kMaxPaletteEntries
  // entries of 4 bytes).
  static constexpr int32_t kMaxPaletteEntries = 65536;
  std::map<int32_t, Bytes> palettes;
  // The tile made of a selected pattern the painters cannot tile as it is
  // (an indexed one through the current palette, a one-bit one narrower
  // than 32 units repeated across 32-bit units).
  Bytes paletteTile;
  std::unique_ptr<PageRaster> pageRaster;
  // The byte budget of a page raster (a larger page is a failed allocation).
  uint64_t pageByteBudget = kDefaultPageBudget;
  int32_t tintKind = 0;
  struct TintSetup {
    int16_t kind = 0;
    uint8_t colour1[4] = {};  // blue, green, red, 0
    uint8_t colour2[4] = {};
  } tintSetup;
  int32_t tintWidth = 0, tintHeight = 0;
  float tintMatrix[4] = {};
  std::unique_ptr<BandLayer> tintBlock;
  // The pattern colours of the pattern commands (red, green, blue).
  std::array<uint8_t, 3> patternForeground{};
  std::array<uint8_t, 3> patternBackground{{0xFF, 0xFF, 0xFF}};
  std::map<int32_t, PatternRecord> patterns;
  std::map<int32_t, PatternRecord> patterns2;
  // The engine build and the drawing state.
  AnalyserEngine engine;
  std::vector<PathRecord> pathTable;
  int32_t currentPath = 0, currentSubpath = 0, currentSegment = 0;
  int32_t pathX = 0, pathY = 0;
  int32_t drawingMode = 0, coordinateMode = 0, fillRule = 0;
  // The last rectangle of "Eac" (x1, y1, x2, y2, combine) and the clip
  // source in force: 0 none, 1 the rectangle, 2 the path clip, 3 both.
  std::array<int32_t, 5> clipRect{};
  int32_t clipMode = 1;
  std::map<int32_t, std::vector<int32_t>> lineTypes;
  std::array<std::array<uint8_t, 3>, 6> objectForeground{};
  std::array<std::array<uint8_t, 3>, 6> objectBackground{};
  // Receives every page image the page end stores (besides the form file).
  std::function<void(const PageImage&, const std::u16string& inputPath)> pageImageSink;

  // What the handlers that do not draw yet took, in order (at most
  // kMaxHandled entries, each with at most its first kMaxHandledParams
  // parameters).
  static constexpr size_t kMaxHandled = 65536;
  static constexpr int32_t kMaxHandledParams = 256;
  std::vector<HandledCommand> handled;
  // Each item of the run, when set (the host tool's listing).
  std::function<void(const ItemTrace&)> itemObserver;
  // The file chooser of a run without a path (the windowless one when unset).
  std::shared_ptr<FileChooser> chooser;

  // Text bytes read while a font is selected (drawn by the text commands).
  uint32_t textBytes = 0;

 private:
  struct Replay {
    bool active = false;
    std::shared_ptr<const std::string> data;  // kept alive while read
    Cursor saved;
    int32_t inputKind = 0;
    uint32_t startOffset = 0;
    int32_t bitImageAdvance = 0;
    uint8_t bitImageCompression = 0;
    std::array<uint32_t, 2> imageSettings{};
    std::array<uint8_t, 6> logicalFunctions{};
  } replay_;

  bool paramsParsed_ = false;  // ParseParams ran for the current item
  bool replayRequested_ = false;  // a replay was asked for during a replay

  int Run(std::string bytes);
  void DrawTextCharacter(Cursor& cur);
  int MainLoop(std::string_view input);
  void StepReplay(Cursor& cur);
  void HeaderLine(std::string_view line);
  void SetMnemonic(std::string_view command);
  bool ReadLine(Cursor& cur, std::string& line);
  void ClearState();
};

// A parameter text as a C integer literal of automatic base (010 is 8, 0x10
// is 16), held in 32 bits.
int32_t ParamValue(const std::string& text);

// The form-file prologue: the job-language frame and page set-up commands
// in front of the form's print data, then a form feed and a zero byte.
// False when the file is not a usable form file.
bool BuildFormPrologue(const std::string& file, const std::u16string& path, std::string& out);

}  // namespace zv::analyser
