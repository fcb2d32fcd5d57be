// zvhost dump-control FILE [--work DIR]: lists a control or group file of the
// spooler hook (each opcode with its offset and operand), then its records
// with the page numbers read from each page file's head.
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/endian.h"
#include "render/spoolstream/page_head.h"
#include "spool/control_walk.h"
#include "tools/zvhost/host.h"

namespace zvhost {
namespace {

namespace ph = zv::spoolstream::pagehead;
using zv::spl::ControlOp;

// Returns at most limit bytes. A file that cannot be opened gives an empty result, and a shorter
// one gives just what it holds, so callers test the size.
std::vector<uint8_t> ReadFileBytes(const fs::path& p, size_t limit) {
  std::ifstream in(p, std::ios::binary);
  std::vector<uint8_t> out;
  if (!in) return out;
  out.resize(limit);
  in.read(reinterpret_cast<char*>(out.data()), std::streamsize(limit));
  // A short read puts the stream in a failed state, but gcount still tells how many bytes arrived:
  // 10 for a 10-byte file, whatever the limit.
  out.resize(size_t(in.gcount()));
  return out;
}

// "page 3" from the page file's head, or why not.
std::string PageText(const fs::path& work, const std::string& name) {
  if (name.empty()) return "blank";
  // A name with a separator could lead out of the work folder, so it is shown and not opened.
  if (name.find_first_of("/\\") != std::string::npos) return "'" + name + "' (not a work-file name)";
  auto head = ReadFileBytes(work / name, ph::kSize);
  // The size test comes first, so the comparison and the field reads below stay inside the bytes
  // read. A missing file ends up here too, as an empty head.
  if (head.size() < ph::kSize || std::memcmp(head.data(), ph::kSignature, ph::kSignatureSize) != 0)
    return name + " (no page head)";
  std::string s = "page " + std::to_string(zv::le::geti32(head.data(), ph::kPageNumber));
  if (zv::le::get32(head.data(), ph::kStampFlag)) s += " stamp";
  if (zv::le::get32(head.data(), ph::kFlags) & ph::kFlagOrientationOnly) s += " orientation-only";
  return s;
}

int DumpControlCommand(const std::vector<std::string>& a) {
  std::string file, work;
  for (size_t i = 0; i < a.size(); ++i) {
    // A --work without a folder, a second file name or an unknown option ends in the usage
    // message.
    if (a[i] == "--work" && i + 1 < a.size())
      work = a[++i];
    else if (file.empty() && !a[i].starts_with("--"))
      file = a[i];
    else
      Fail(1, "usage: zvhost dump-control FILE [--work DIR]");
  }
  if (file.empty()) Fail(1, "usage: zvhost dump-control FILE [--work DIR]");
  // A control file holds a few dozen bytes a page.
  std::vector<uint8_t> bytes = ReadInputFile(file, uint64_t(64) << 20);
  // The size test also protects the subtraction of 16 below from wrapping around.
  if (bytes.size() < 16 || std::memcmp(bytes.data(), ph::kSignature, ph::kSignatureSize) != 0)
    Fail(2, file + ": not a control file (no work-file signature)");
  fs::path workDir = work.empty() ? fs::path(file).parent_path() : fs::path(work);
  // A view into bytes, not a copy. Offsets from the parser count from here, hence the 16 added
  // when they are printed: an operation at 0 shows as 00000010.
  std::span<const uint8_t> ops(bytes.data() + 16, bytes.size() - 16);
  std::vector<ControlOp> list;
  std::string err;
  size_t at = 0;
  const bool ok = zv::spl::ParseControl(ops, &list, &err, &at);
  char buf[64];
  // The listing runs even if parsing failed; the error then follows the operations that were read.
  for (const ControlOp& op : list) {
    std::snprintf(buf, sizeof buf, "%08zx  %-20s", op.offset + 16, zv::spl::ControlOpName(op.opcode));
    std::cout << buf;
    switch (op.opcode) {
      case zv::spl::kOpPage:
      case zv::spl::kOpBlankSettings:
      case zv::spl::kOpSettings: std::cout << (op.name.empty() ? "(blank)" : op.name); break;
      case zv::spl::kOpCollate: std::cout << op.value << " more"; break;
      case zv::spl::kOpManualDuplex: std::cout << "turn " << op.value; break;
    }
    std::cout << "\n";
  }
  if (!ok) {
    std::snprintf(buf, sizeof buf, "%08zx  ", at + 16);
    std::cout << buf << err << "\n";
  }
  // The records.
  std::cout << "records:\n";
  int n = 0;
  // Gathers the pieces of one record until its end opcode. Pages 1 and 2 followed by a collate of
  // 2 give "1: page 1, page 2, repeat 2". Settings opcodes appear in the listing above but add
  // nothing here.
  std::string line;
  for (const ControlOp& op : list) {
    if (op.opcode == zv::spl::kOpPage) line += (line.empty() ? "" : ", ") + PageText(workDir, op.name);
    if (op.opcode == zv::spl::kOpBlankSettings) line += (line.empty() ? "" : ", ") + std::string("blank");
    if (op.opcode == zv::spl::kOpCollate) line += (line.empty() ? "" : ", ") + ("repeat " + std::to_string(op.value));
    if (op.opcode == zv::spl::kOpEndRecord) {
      std::cout << "  " << ++n << ": " << line << "\n";
      line.clear();
    }
    // These four print at once and leave the gathered line alone, so inside an open record they
    // would appear ahead of it.
    if (op.opcode == zv::spl::kOpManualDuplex) std::cout << "  manual duplex, turn " << op.value << "\n";
    if (op.opcode == zv::spl::kOpMark) std::cout << "  second pass\n";
    if (op.opcode == zv::spl::kOpSection) std::cout << "  section end\n";
    if (op.opcode == zv::spl::kOpEndJob) std::cout << "  end of job\n";
  }
  // Pieces left over mean the operations ended before the record was closed.
  if (!line.empty()) std::cout << "  (open record): " << line << "\n";
  if (!ok) return 2;
  return 0;
}

CommandRegistrar dumpControlCmd{{"dump-control",
                                 "  dump-control FILE [--work DIR]  list a control or group file of the spooler hook\n"
                                 "                      and its records with page numbers (DIR: the page files' folder)\n",
                                 61, false, DumpControlCommand}};

}  // namespace
}  // namespace zvhost
