// zvhost stamps: the stamps of a printer as its stamp dialogs see them (the
// model's built-in stamps and the user stamps of the printer's store), and
// the user stamps added, backed up and deleted through the stamp manager.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "ui/datamgr/datamgr.h"
#include "ui/stamp/stampmanager.h"

#include "tools/zvhost/host.h"

namespace zvhost {
namespace {

// Lists, adds, backs up, deletes or dumps the stamps of one printer from the command line. Stamps
// parses the arguments into at most one action, opens the printer's UI data, takes from it the
// manager for watermarks or security texts, and loads the list before acting. Adding, backing up
// and deleting change the manager's state, which SaveStores then writes out. The store dump parses
// the file image itself, while the plain listing walks the manager's list; both print through
// PrintRecord.
const char* kStampsUsage =
    "usage: zvhost stamps PRINTER [--security-text] [--add NAME [--from RECORD] | --backup ID | --delete ID | "
    "--store]";

// Accepts one whole decimal number in the signed 16-bit range: "12x" stops at the x and is
// refused, as are an empty string and 32768. A number too big for long comes back from strtol as
// the largest or smallest long, which the range check refuses too.
int Id(const std::string& text) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != 0 || v < -32768 || v > 32767) Fail(1, "stamps: '" + text + "' is not a stamp id");
  return int(v);
}

const char* ClassName(int cls) { return cls == 1 ? "entry" : cls == 2 ? "built-in" : "user"; }

// One record: id, id class, name (or its string), content kind, layout.
void PrintRecord(Stamp::IStampData& r, Stamp::CStampManager* m) {
  const int id = r.GetValue(1).IntValue();
  const int stringId = r.GetValue(4).IntValue();
  std::string name = ToUtf8(r.GetValue(0).StringValue());
  // If the manager finds no text for the id and class, the record's own name stays, but the string
  // number is still appended: a record named Draft with string 1200 then prints as "Draft (string
  // 1200)".
  if (stringId != 0 && m != nullptr) {
    std::u16string text;
    DWORD sid = 0;
    if (m->GetStampInfo(nullptr, &sid, &text, id, -1, Stamp::ListClassOfId(id))) name = ToUtf8(text);
    name += " (string " + std::to_string(stringId) + ")";
  }
  std::printf("%6d  %-8s  kind %d  layout %d  %s\n", id, ClassName(Stamp::ListClassOfId(id)), r.GetValue(9).IntValue(),
              r.GetValue(10).IntValue(), name.c_str());
}

// The code after each Fail relies on it not returning. Its first argument is 1 for bad arguments,
// 3 when the printer's data or the input record cannot be had, and 4 when a stamp operation or the
// store fails.
int Stamps(const std::vector<std::string>& args) {
  if (args.empty()) Fail(1, kStampsUsage);
  int kind = Stamp::kWatermarkManager;
  std::string add, from;
  int backup = 0, remove = 0;
  bool store = false;
  int actions = 0;
  // An option with a value matches only if another argument follows, so a trailing --add ends in
  // the unknown-argument message.
  for (size_t k = 1; k < args.size(); ++k) {
    if (args[k] == "--security-text") kind = Stamp::kSecurityTextManager;
    else if (args[k] == "--add" && k + 1 < args.size()) add = args[++k], ++actions;
    else if (args[k] == "--from" && k + 1 < args.size()) from = args[++k];
    else if (args[k] == "--backup" && k + 1 < args.size()) backup = Id(args[++k]), ++actions;
    else if (args[k] == "--delete" && k + 1 < args.size()) remove = Id(args[++k]), ++actions;
    else if (args[k] == "--store") store = true, ++actions;
    else Fail(1, "unknown argument '" + args[k] + "' to stamps\n" + kStampsUsage);
  }
  if (actions > 1) Fail(1, std::string("stamps: one of --add, --backup, --delete and --store at a time\n") + kStampsUsage);
  if (!from.empty() && add.empty()) Fail(1, std::string("stamps: --from goes with --add\n") + kStampsUsage);
  // The length is counted in UTF-16 units, so a character outside the basic plane counts as two.
  if (!add.empty() && ToU16(add).size() > 31) Fail(1, "stamps: a stamp name has at most 31 characters");

  Printer printer(ToU16(args[0]));
  // Declared after printer, whose handle it is given, so that it is destroyed first.
  UIProc::CDataMgr data;
  if (!data.Initialize(printer.get(), nullptr, 0, 0)) Fail(3, "stamps: the UI data of '" + args[0] + "' cannot be opened");
  Stamp::CStampManager* m = data.StampManager(kind);
  if (m == nullptr || data.StampPage() == nullptr)
    Fail(3, "stamps: the model of '" + args[0] + "' has no stamp functions (210 and 211)");
  if (!m->EnsureList(1)) Fail(3, "stamps: the stamps cannot be loaded");
  for (const std::u16string& kept : m->KeptAside())
    std::fprintf(stderr, "stamps: the store could not be read; kept aside as %s\n", ToUtf8(kept).c_str());

  std::vector<std::u16string> paths;
  m->GetStoreFileNames(paths, kind);
  const std::u16string path = paths.empty() ? std::u16string() : paths.front();

  if (!add.empty()) {
    if (!from.empty()) {
      const auto bytes = zv::ReadWholeFile(zv::MapPathUtf8(from), 4096);
      if (!bytes) Fail(3, "stamps: cannot read '" + from + "'");
      // SetRecord gets a bare pointer with no length, so the size must match exactly before the
      // call.
      if (bytes->size() != StampRecord::kSize)
        Fail(3, "stamps: '" + from + "' holds " + std::to_string(bytes->size()) + " bytes, not a 904-byte stamp record");
      m->SetRecord(reinterpret_cast<const BYTE*>(bytes->data()));
    } else {
      BYTE record[StampRecord::kSize];
      if (!data.StampPage()->BuildRecord(record, kind)) Fail(3, "stamps: the current stamp cannot be built");
      m->SetRecord(record);
    }
    if (!m->AddCurrentAs(ToU16(add))) Fail(4, "stamps: a user stamp named '" + add + "' exists already");
    if (!m->SaveStores()) Fail(4, "stamps: the store " + ToUtf8(path) + " cannot be written");
    std::printf("added %d '%s'\n", m->GetValue(1).IntValue(), add.c_str());
    return 0;
  }
  if (backup != 0 || remove != 0) {
    const int id = backup != 0 ? backup : remove;
    // Id lets negative numbers through, but those are backups, so -5 is refused here.
    if (Stamp::ListClassOfId(id) != 3 || id < 0) Fail(1, "stamps: " + std::to_string(id) + " is not a user stamp id");
    const int ok = backup != 0 ? m->BackupUserStamp(id) : m->DeleteUserStamp(id);
    if (!ok) Fail(4, "stamps: there is no user stamp " + std::to_string(id));
    if (!m->SaveStores()) Fail(4, "stamps: the store " + ToUtf8(path) + " cannot be written");
    std::printf("%s %d\n", backup != 0 ? "backed up" : "deleted", id);
    return 0;
  }
  if (store) {
    size_t size = 0;
    // The first call has no buffer and only asks for the size; the second fills the image.
    if (path.empty() || !m->ReadStore(nullptr, &size, path, 3))
      Fail(4, "stamps: the store " + ToUtf8(path) + " is missing or cannot be read");
    std::vector<BYTE> image(size);
    if (!m->ReadStore(image.data(), &size, path, 3)) Fail(4, "stamps: the store " + ToUtf8(path) + " cannot be read");
    const Stamp::StoreHeader h = Stamp::ReadStoreHeader(image.data(), image.size());
    std::printf("store %s: version 0x%X, header %u, record size %u, %u records\n", ToUtf8(path).c_str(), h.version,
                h.headerSize, h.recordSize, h.recordCount);
    // The list serves only as a check that the records load; the loop below reads the raw image.
    Stamp::CStampList list;
    if (!list.Load(image.data(), image.size())) Fail(4, "stamps: the store's records cannot be read");
    for (uint32_t i = 0; i < h.recordCount; ++i) {
      // The stride is the header's record size: with 904, record 2 starts 1808 bytes after the
      // store header.
      Stamp::COwnedStamp r(image.data() + Stamp::kStoreHeaderSize + size_t(i) * h.recordSize, h.recordSize);
      // With no manager, names print as stored, and negative ids are not filtered out as in the
      // listing below.
      PrintRecord(r, nullptr);
    }
    return 0;
  }
  const Stamp::CStampList* list = m->List();
  for (int cls = 1; cls <= 3; ++cls) {
    for (const auto& record : list->List(cls)) {
      Stamp::COwnedStamp r(record.data());
      if (r.GetValue(1).IntValue() < 0) continue;  // a backup: not listed
      PrintRecord(r, m);
    }
  }
  return 0;
}

CommandRegistrar stampsCmd{
    {"stamps",
     "  stamps PRINTER [--security-text] [--add NAME [--from RECORD] | --backup ID | --delete ID | --store]\n"
     "                      the watermarks (or security texts) the stamp dialogs list: id, id class,\n"
     "                      content kind, layout and name; --add stores the current stamp (or a\n"
     "                      904-byte record file) as a user stamp, --backup and --delete act on a\n"
     "                      user stamp, --store prints the header and records of the printer's store\n",
     34, true, Stamps}};

}  // namespace
}  // namespace zvhost
