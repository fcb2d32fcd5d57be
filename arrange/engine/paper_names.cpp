/*
 * Maps paper codes to text ids, fetches the texts from the UI library and fills them into a
 * message format. FormatSupportedPaperText joins the names it gets from GetPaperSizeName and hands
 * them to FormatTexts with two further texts. Without a UI library the results are empty strings.
 */
#include "arrange/engine/paper_names.h"

#include "arrange/engine/drv_ui_dll.h"

namespace zv::arr {

namespace {

struct PaperText {
  uint32_t code, text;
};
// In the order they are searched.
constexpr PaperText kPaperTexts[] = {
    {9, 10110},   {8, 10113},   {12, 10111},  {13, 10112},  {88, 10117},  {1, 10118},  {43, 10114},
    {11, 10115},  {70, 10116},  {6, 10119},   {5, 10120},   {7, 10121},   {14, 10122}, {3, 10123},
    {515, 10124}, {516, 10125}, {530, 10126}, {256, 10127}, {257, 10042},
};
constexpr uint32_t kOtherPaperText = 10128;
constexpr uint32_t kSupportedPaperFormat = 10003;
constexpr uint32_t kSupportedPaperText2 = 10061;
constexpr uint32_t kSupportedPaperText3 = 10063;

}  // namespace

uint32_t PaperSizeTextId(uint32_t code) {
  for (const PaperText& p : kPaperTexts)
    if (p.code == code) return p.text;
  return kOtherPaperText;
}

std::u16string GetPaperSizeName(const CDrvUIDll* ui, std::u16string* text, uint32_t code) {
  std::u16string name = ui ? ui->GetString(PaperSizeTextId(code)) : std::u16string();
  if (text) *text = name;
  return name;
}

std::u16string FormatTexts(const std::u16string& format, std::initializer_list<std::u16string> args) {
  std::u16string out;
  auto arg = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    // A percent sign at the very end is plain text; this test also guarantees that rest has a
    // first character below.
    if (format[i] != u'%' || i + 1 >= format.size()) {
      out += format[i];
      continue;
    }
    const std::u16string_view rest = std::u16string_view(format).substr(i + 1);
    size_t directive = 0;
    if (rest.starts_with(u"s") || rest.starts_with(u"S"))
      directive = 1;
    else if (rest.starts_with(u"ls"))
      directive = 2;
    if (rest[0] == u'%') {
      out += u'%';
      ++i;
    } else if (directive) {
      // A directive without an argument left vanishes, and surplus arguments are ignored. The
      // inserted text is not scanned again, so a percent sign inside it stays.
      if (arg != args.end()) out += *arg++;
      i += directive;
    } else {
      // Only the percent sign is added; the next round adds the character after it, so "%d" comes
      // out as "%d".
      out += format[i];
    }
  }
  return out;
}

std::u16string FormatSupportedPaperText(const CDrvUIDll* ui, const std::map<uint32_t, std::u16string>& supported,
                                        std::u16string* text) {
  std::u16string names;
  // This list, not the map, fixes the order of the names.
  for (uint32_t code : {8u, 9u, 12u, 13u}) {
    if (!supported.count(code)) continue;
    if (!names.empty()) names += u",";
    names += GetPaperSizeName(ui, nullptr, code);
  }
  std::u16string out;
  if (ui)
    out = FormatTexts(ui->GetString(kSupportedPaperFormat),
                      {names, ui->GetString(kSupportedPaperText2), ui->GetString(kSupportedPaperText3)});
  if (text) *text = out;
  return out;
}

}  // namespace zv::arr
