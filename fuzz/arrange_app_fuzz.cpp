// The job arranger's command-line argument and the control-font lists it
// reads from the driver UI library. The input up to its first newline is the
// argument; the rest, one byte a character, is a dynamic text list.
// Invariants: an accepted argument has three non-empty fields without
// commas, a printer name without exclamation marks, an instance name of the
// file-safe fields and the id display flag exactly for "Eazfnfdfi"; a font
// from any list has a face, a non-zero size, a positive width and a height
// within the font range.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "arrange/app/command_line.h"
#include "arrange/app/control_font.h"
#include "spool/job_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t nl = input.find('\n');
  const std::string arg = input.substr(0, nl);
  zv::arr::ArrangerArgument a;
  if (zv::arr::ParseArrangerArgument(arg, &a)) {
    for (const std::string* f : {&a.key, &a.printer, &a.user})
      if (f->empty() || f->find(',') != std::string::npos) std::abort();
    if (a.printer.find('!') != std::string::npos) std::abort();
    using zv::spl::FileSafeName;
    if (a.instanceName != FileSafeName(a.key) + "," + FileSafeName(a.printer) + "," + FileSafeName(a.user))
      std::abort();
    if (a.idDisplay != (a.keyword == "Eazfnfdfi")) std::abort();
  }
  std::u16string list;
  if (nl != std::string::npos)
    for (size_t i = nl + 1; i < input.size(); ++i) list += static_cast<char16_t>(static_cast<uint8_t>(input[i]));
  const zv::arr::ControlFont f = zv::arr::ControlFontFromList(zv::arr::SplitDynamicText(list));
  if (f.face.empty() || f.points == 0 || f.width <= 0) std::abort();
  const int h = zv::arr::ControlFontHeight(f.points, 96);
  if (h < -32767 || h > 32767 || zv::arr::ControlFontFace(f).size() > 31) std::abort();
  return 0;
}
