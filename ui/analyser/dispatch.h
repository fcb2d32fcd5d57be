// The command chain of the analyser: every row names the mnemonics it takes
// (held reversed, as the reader builds them) and its handler. The rows are
// tried in order for each item; a handler acts only on its own command.
//
// Rows whose handlers are not built yet take RecordCommand: it parses the
// parameters up to the command's first letter and records the row, the
// mnemonic and the parameters in the analyser's `handled` list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/analyser/analyser.h"

namespace zv::analyser {

struct CommandRow;
// A handler: the analyser state, the input cursor, the item and its row;
// 1 when it acted.
using CommandHandler = int (*)(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);

struct CommandRow {
  int number;                              // 1 to 61
  std::vector<std::string_view> mnemonics;  // as held
  bool pageEnd;                            // the form-feed row: any item holding "--- FF ---"
  bool guarded;                            // skipped while a form or macro is recorded
  CommandHandler handler;
  bool Matches(std::string_view mnemonic) const;
};

// The 61 rows in their order.
const std::vector<CommandRow>& CommandChain();
// The row that takes a mnemonic (null when none does).
const CommandRow* FindCommandRow(std::string_view mnemonic);

// The letter the parameters of a command run up to: its first letter in
// arrival order (the last of the mnemonic as held); 0 for an empty one.
char ParamTerminator(const CPrintDataAnalyzer& a);

// The handlers of this library.
int RecordCommand(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
int HandleReset(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
int HandleLineFeedColumn(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
int HandlePalette(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
int HandleEncodedVectors(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
int HandleBitImageStore(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
int HandleImageHeader(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
// images.cpp: "Fbd", "Ibd", "F{ib", "I{ib" and the image data blocks.
int HandleBitImageDraw(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
int HandleDirectBitImage(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
int HandleImageData(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
// forms.cpp: macros, storage forms, overlays, form set-up and deletion.
int HandleMacroBegin(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
int HandleMacroEnd(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
int HandleFormBegin(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
int HandleFormAttributes(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
int HandleFormEnd(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
int HandleFormName(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
int HandleFormOverlay(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
int HandleFormSetup(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
int HandleFormDelete(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
int HandleImageTable(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
int HandleClip(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
int HandlePath(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
int HandleLineType(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
int HandleLineAttribute(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
int HandlePatternStore(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
int HandleColour(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
int HandlePatternSelect(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
int HandleLogicalFunction(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
int HandleBitImageCompression(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
int HandlePositionSet(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
int HandleBitImageAdvance(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
int HandleMacroRun(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
int HandleFontSetting(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
// device.cpp: "Esp", "Eum", "Eop", "Eol", "Emm", "Oscp" (colour or grey
// output), "Gmwa", "E{mac", "Egic".
int HandlePaper(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
int HandleUnit(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
int HandleOrientation(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
int HandlePageStart(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
int HandleMode(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
int HandleDepth(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
int HandleTint(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
int HandleColourAdjust(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
int HandleInputGamma(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
// font_commands.cpp: "Fcm", "Pm", "Pc".
int HandleFontSelect(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
int HandlePositionMemory(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);
int HandlePositionRecall(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow& row);

}  // namespace zv::analyser
