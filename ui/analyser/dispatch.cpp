/*
 * Routes each input item to the handlers for its command and applies the short state-setting
 * commands directly. A fixed table gives the order; an index built from it on first use lets
 * Dispatch jump from one matching row to the next instead of testing every row. Dispatch relies on
 * the mnemonic and pending flag being set beforehand, and handlers read the same analyser object,
 * usually calling ParseParams before they use params. FindCommandRow searches the table without
 * running anything, which the encoded vector decoder uses to resolve its stored command names.
 */
#include "ui/analyser/dispatch.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace zv::analyser {

bool CommandRow::Matches(std::string_view mnemonic) const {
  for (std::string_view m : mnemonics)
    if (m == mnemonic) return true;
  return false;
}

const std::vector<CommandRow>& CommandChain() {
  // Each number is the row's place plus one, and Dispatch returns it, which leaves 0 free to mean
  // that no row took the item. Rows 1 to 23 are unguarded and 24 to 61 guarded, so the end
  // commands "Mme" and "Mofe" are still dispatched while recordingMacro is set. Row 2 has no
  // handler, so callers must test pageEnd before calling through the pointer.
  static const std::vector<CommandRow> rows = {
      {1, {"Epilcwohs"}, false, false, RecordCommand},
      {2, {}, true, false, nullptr},
      {3, {"E{mac"}, false, false, HandleColourAdjust},
      {4, {"F{bd", "I{bd"}, false, false, HandleBitImageStore},
      {5, {"F{ib", "I{ib"}, false, false, HandleDirectBitImage},
      {6, {"E{rlp"}, false, false, HandlePalette},
      {7, {"I{tcb"}, false, false, HandleImageTable},
      {8, {"I{rc"}, false, false, HandleImageData},
      {9, {"I{uc"}, false, false, HandleImageData},
      {10, {"I{r"}, false, false, HandleImageData},
      {11, {"I{u"}, false, false, HandleImageData},
      {12, {"E{ps"}, false, false, HandlePatternStore},
      {13, {"E{pc"}, false, false, HandlePatternStore},
      {14, {"E{ce"}, false, false, HandleEncodedVectors},
      {15, {"Ece"}, false, false, HandleEncodedVectors},
      {16, {"M{ofi"}, false, false, HandleFormAttributes},
      {17, {"M{ofr"}, false, false, HandleFormSetup},
      {18, {"M{ofp"}, false, false, HandleFormOverlay},
      {19, {"M{ofs"}, false, false, HandleFormOverlay},
      {20, {"M{ofd"}, false, false, HandleFormDelete},
      {21, {"M{ofa"}, false, false, HandleFormName},
      {22, {"Mme"}, false, false, HandleMacroEnd},
      {23, {"Mofe"}, false, false, HandleFormEnd},
      {24, {"Oscp"}, false, true, HandleDepth},
      {25, {"Mmb"}, false, true, HandleMacroBegin},
      {26, {"M{ofb"}, false, true, HandleFormBegin},
      {27, {"Eol"}, false, true, HandlePageStart},
      {28, {"Eac"}, false, true, HandleClip},
      {29, {"Emc"}, false, true, HandleClip},
      {30, {"Efw"}, false, true, HandleLogicalFunction},
      {31, {"Ehr"}, false, true, HandleReset},
      {32, {"Emm"}, false, true, HandleMode},
      {33, {"Eum"}, false, true, HandleUnit},
      {34, {"Esp"}, false, true, HandlePaper},
      {35, {"Eop"}, false, true, HandleOrientation},
      {36, {"Egic"}, false, true, HandleInputGamma},
      {37, {"Fcb", "Icb"}, false, true, HandleBitImageCompression},
      {38, {"Fbd", "Ibd"}, false, true, HandleBitImageDraw},
      {39, {"Irs"}, false, true, HandleImageHeader},
      {40, {"Ircs"}, false, true, HandleImageHeader},
      {41, {"X"}, false, true, HandlePositionSet},
      {42, {"Y"}, false, true, HandlePositionSet},
      {43, {"H"}, false, true, HandlePositionSet},
      {44, {"V"}, false, true, HandlePositionSet},
      {45, {"Pba"}, false, true, HandleBitImageAdvance},
      {46, {"Pm"}, false, true, HandlePositionMemory},
      {47, {"Pc"}, false, true, HandlePositionRecall},
      {48, {"Pflc"}, false, true, HandleLineFeedColumn},
      {49, {"Epf", "Epb"}, false, true, HandleColour},
      {50, {"Ecc"}, false, true, HandleColour},
      {51, {"Ecb"}, false, true, HandleColour},
      {52, {"Epc"}, false, true, HandlePatternSelect},
      {53, {"Eps"}, false, true, HandlePatternSelect},
      {54, {"Gmwa"}, false, true, HandleTint},
      {55, {"Gld"}, false, true, HandleLineType},
      {56, {"Gwl", "Gmd", "Gras", "Gri", "Gml", "Gpl"}, false, true, HandleLineAttribute},
      {57,
       {"Gpgb", "Gpvm", "Gplc", "Gpne", "Gpac", "Gprd", "Gr", "Gpnl", "Gl", "Gb", "Gp", "Gpzb", "Gprr", "Gpvae", "Ge",
        "Gvae", "Gpvfe", "Gvfe"},
       false, true, HandlePath},
      {58, {"Mms"}, false, true, HandleMacroRun},
      {59, {"Fss"}, false, true, HandleFontSetting},
      {60, {"Fps", "Fft", "Few", "Fts", "Fmw", "Fmh", "Fls", "For"}, false, true, HandleFontSetting},
      {61, {"Fcm"}, false, true, HandleFontSelect},
  };
  return rows;
}

// The result points into the static table, so it stays valid and must not be freed. DecodeVectors
// compares its handler with HandlePath to decide whether a stored name may run.
const CommandRow* FindCommandRow(std::string_view mnemonic) {
  for (const CommandRow& r : CommandChain())
    if (!r.pageEnd && r.Matches(mnemonic)) return &r;
  return nullptr;
}

char ParamTerminator(const CPrintDataAnalyzer& a) {
  // For "Pflc" the length is 4 and the result is 'c'. The length test keeps an empty mnemonic from
  // indexing before the array.
  const size_t n = std::strlen(a.mnemonic);
  return n ? a.mnemonic[n - 1] : 0;
}

namespace {

// The chain's rows by mnemonic (their places in the chain, in order) and the
// places of the page-end rows, made once.
struct ChainIndex {
  // The keys are views of the string literals in the table, so they outlive the index.
  std::unordered_map<std::string_view, std::vector<size_t>> byMnemonic;
  std::vector<size_t> pageEnds;
  ChainIndex() {
    const std::vector<CommandRow>& chain = CommandChain();
    for (size_t i = 0; i < chain.size(); ++i) {
      if (chain[i].pageEnd) pageEnds.push_back(i);
      for (std::string_view m : chain[i].mnemonics) {
        std::vector<size_t>& at = byMnemonic[m];
        // Places arrive in ascending order, so comparing with the last one is enough to keep a row
        // that lists a mnemonic twice from being entered twice.
        if (at.empty() || at.back() != i) at.push_back(i);
      }
    }
  }
  // The binary search needs ascending places. SIZE_MAX means no place is left, and it loses every
  // std::min against a real one.
  static size_t FirstFrom(const std::vector<size_t>& at, size_t from) {
    const auto it = std::lower_bound(at.begin(), at.end(), from);
    return it == at.end() ? SIZE_MAX : *it;
  }
};

const ChainIndex& Index() {
  static const ChainIndex index;
  return index;
}

}  // namespace

// The chain is walked in its order, every row that takes the item acting;
// the rows that cannot (another mnemonic, no form feed) are stepped over by
// the index. The mnemonic and the pending flag are looked at again after
// each handler, as a walk row by row would.
int CPrintDataAnalyzer::Dispatch(Cursor& cur, const std::string& item) {
  const std::vector<CommandRow>& chain = CommandChain();
  const ChainIndex& index = Index();
  const bool formFeed = item.find("--- FF ---") != std::string::npos;
  int took = 0;
  size_t from = 0;
  // Example: an item with the form feed text while "Fcm" is pending first stops at place 1 and
  // ends the page, then at place 60 for the font row, and 61 is returned.
  while (from < chain.size()) {
    size_t at = formFeed ? ChainIndex::FirstFrom(index.pageEnds, from) : SIZE_MAX;
    if (commandPending) {
      // The lookup compares characters, so a view of the analyser's own buffer finds the literal
      // key.
      const auto it = index.byMnemonic.find(std::string_view(mnemonic));
      if (it != index.byMnemonic.end()) at = std::min(at, ChainIndex::FirstFrom(it->second, from));
    }
    if (at >= chain.size()) break;
    const CommandRow& row = chain[at];
    // Moving past the row before acting means that no row runs twice for one item, even when a
    // handler changes the mnemonic, and that the loop ends.
    from = at + 1;
    if (row.pageEnd) {
      EndPage(false);
      took = row.number;
      continue;
    }
    // A skipped row leaves took as it was. The flag is read here for each row, so a change made by
    // an earlier handler counts.
    if (row.guarded && recordingMacro) continue;
    row.handler(*this, cur, item, row);
    // The handler's own result is not read: took names the last row reached, even if that handler
    // returned 0.
    took = row.number;
  }
  return took;
}

int RecordCommand(CPrintDataAnalyzer& a, Cursor&, const std::string& item, const CommandRow& row) {
  a.ParseParams(item, ParamTerminator(a));
  // Once the list is full, further commands are still parsed but no longer recorded.
  if (a.handled.size() < CPrintDataAnalyzer::kMaxHandled) {
    // Limits the copy to the first kMaxHandledParams values; a shorter command keeps just its
    // paramCount values.
    const int32_t kept = std::min<int32_t>(a.paramCount, CPrintDataAnalyzer::kMaxHandledParams);
    a.handled.push_back({row.number, a.mnemonic, std::vector<int32_t>(a.params.begin(), a.params.begin() + kept)});
  }
  return 1;
}

int HandleReset(CPrintDataAnalyzer& a, Cursor&, const std::string&, const CommandRow&) {
  a.ReleasePageResources();
  a.ResetDeviceState();
  return 1;
}

// "Pflc": in the monochrome language a page with a paper size that the data
// starts here gets its offsets first; the command itself is recorded.
int HandleLineFeedColumn(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row) {
  if (a.monoLanguage && a.paperWidth != 0) a.EmitResolutionCommand();
  return RecordCommand(a, cur, item, row);
}

// Reads the digit straight from the item without ParseParams: "<GS>" fills places 0 to 3, so
// "<GS>3" gives 3. A short item or a non-digit returns 0 and keeps the earlier value.
int HandleBitImageCompression(CPrintDataAnalyzer& a, Cursor&, const std::string& item, const CommandRow&) {
  // The single digit that follows "<GS>".
  if (item.size() < 5 || item[4] < '0' || item[4] > '9') return 0;
  a.bitImageCompression = static_cast<uint8_t>(item[4] - '0');
  return 1;
}

int HandlePositionSet(CPrintDataAnalyzer& a, Cursor&, const std::string& item, const CommandRow&) {
  // These mnemonics are one letter long, so the same letter ends the parameters and picks the
  // case. X and Y replace the position, while H and V add to it.
  const char letter = a.mnemonic[0];
  a.ParseParams(item, letter);
  const int32_t v = a.params[0];
  switch (letter) {
    case 'X': a.currentX = v; break;
    case 'Y': a.currentY = v; break;
    // Adding as unsigned makes overflow wrap instead of being undefined. With currentX 100 and v
    // -30 the sum wraps to 70.
    case 'H': a.currentX = static_cast<int32_t>(static_cast<uint32_t>(a.currentX) + static_cast<uint32_t>(v)); break;
    case 'V': a.currentY = static_cast<int32_t>(static_cast<uint32_t>(a.currentY) + static_cast<uint32_t>(v)); break;
    default: return 0;
  }
  return 1;
}

int HandleBitImageAdvance(CPrintDataAnalyzer& a, Cursor&, const std::string& item, const CommandRow&) {
  a.ParseParams(item, 'a');
  a.bitImageAdvance = a.params[0];
  return 1;
}

// Only notes the request, as a flag and the macro's id; no macro content is processed here.
int HandleMacroRun(CPrintDataAnalyzer& a, Cursor&, const std::string& item, const CommandRow&) {
  a.ParseParams(item, 's');
  a.macroRunning = 1;
  a.macroId = a.params[0];
  return 1;
}

int HandleFontSetting(CPrintDataAnalyzer& a, Cursor&, const std::string& item, const CommandRow&) {
  // A view, not a copy, so the comparisons below depend on the mnemonic staying unchanged through
  // ParseParams. back() needs a non-empty mnemonic, which rows 59 and 60 ensure.
  const std::string_view m(a.mnemonic);
  a.ParseParams(item, m.back());
  if (m == "Fss") {
    a.fontSettings[0] = a.params[0];
    a.fontSettings[1] = a.params[1];
    return 1;
  }
  // "Fss" fills slots 0 and 1 above; these names take one value each in slots 2 to 9. The slots do
  // not follow the listing order: "Fts" goes to 9.
  static constexpr struct {
    std::string_view name;
    int slot;
  } kSlots[] = {{"Fps", 2}, {"Fft", 3}, {"Few", 4}, {"Fts", 9}, {"Fmw", 5}, {"Fmh", 6}, {"Fls", 7}, {"For", 8}};
  for (const auto& s : kSlots)
    if (s.name == m) {
      a.fontSettings[s.slot] = a.params[0];
      return 1;
    }
  return 0;
}

}  // namespace zv::analyser
