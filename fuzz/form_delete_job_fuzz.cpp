// Arbitrary names and colours through the deletion job's builder: the first
// byte is the colour (odd: delete every form), the rest the name.  The rest
// is also walked as a typed names text: the names hold no blank or tab,
// joined they are the text without its blanks and tabs, and the first name
// is the start of the text.  An
// accepted job is the fixed frame around the delete command, whose count
// matches its marker and name and whose name holds only the bytes the
// form-name rule allows; a refused one leaves the output untouched.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ui/formdlg/formdelete.h"
#include "ui/formdlg/formregjobs.h"

namespace {
bool NameByte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || std::strchr("!%'()-_", c);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  const BYTE colour = BYTE(data[0] % 4);
  const bool all = (data[0] >> 7) & 1;
  const std::string name(reinterpret_cast<const char*>(data + 1), size - 1);
  {
    std::string joined, bare;
    for (const std::string& n : UIProc::SplitFormNames(name)) {
      if (n.empty() || n.find_first_of(" \t") != std::string::npos) std::abort();
      joined += n;
    }
    for (char c : name)
      if (c != ' ' && c != '\t') bare += c;
    if (joined != bare) std::abort();
    const std::string first = UIProc::FirstFormName(name);
    if (name.compare(0, first.size(), first) != 0 || first.find_first_of(" \t") != std::string::npos) std::abort();
  }
  std::string job = "untouched";
  const bool ok = UIProc::BuildFormDeleteJob(all ? nullptr : name.c_str(), colour, &job);
  if (!ok) {
    if (job != "untouched") std::abort();
    return 0;
  }
  if (colour != 1 && colour != 2) std::abort();
  const std::string entry("\x1b\x01@RKP \n", 8);
  const std::string line = colour == 1 ? "@RKP EN LA=VKX/PAGE-COLOR\n" : "@RKP EN LA=VKX/PAGE\n";
  const std::string head = entry + line + "\x1d" "10pmE" "\x1d" "0mmE" "\x1d";
  if (job.compare(0, head.size(), head) != 0 || job.size() < head.size() + entry.size()) std::abort();
  if (job.compare(job.size() - entry.size(), entry.size(), entry) != 0) std::abort();
  const std::string command = job.substr(head.size(), job.size() - head.size() - entry.size());
  const size_t mark = command.find("dfo{M");
  if (mark == std::string::npos || mark == 0) std::abort();
  const std::string body = command.substr(mark + 5);
  if (std::to_string(body.size()) != command.substr(0, mark) || body.size() < 5) std::abort();
  const std::string field = body.substr(4);
  if (all) {
    if (body != std::string("\xfc\xfd\xfe\xff" "ALL", 7)) std::abort();
    return 0;
  }
  if (body.compare(0, 4, "\x01\x02\x03\x04", 4) != 0 || field.size() > 24 || field != name.c_str()) std::abort();
  for (unsigned char c : field)
    if (!NameByte(c)) std::abort();
  return 0;
}
