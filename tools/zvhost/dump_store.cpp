// zvhost dump-store PRINTER [--user NAME]: lists the job exchange store of a
// printer and user as the job arranger reads it: the index words, the
// handed-over jobs (job id and submission time from the job entry name) with
// their documents, pages and job files, and the job records. A damaged file
// ends the listing with exit status 3.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/endian.h"
#include "platform/base/strings.h"
#include "render/spoolstream/job_settings.h"
#include "render/spoolstream/page_head.h"
#include "render/spoolstream/reader.h"
#include "spool/job_store.h"
#include "tools/zvhost/host.h"

namespace zvhost {

// Walks the job exchange store from its index down to single records and prints each level, ending
// at the first file that does not parse. StorePrinterAndUser fills the printer and user from the
// arguments, and DumpStore turns them into store paths. From there each level names the next: the
// tag file lists job entries, an entry lists page lists, a page list names pages, and a page's
// head names its job file. The helpers stop through Fail, so code after them can rely on a parsed
// value. Both output strings must come in empty.
void StorePrinterAndUser(const std::vector<std::string>& a, const char* usage, std::string* printer,
                         std::string* user) {
  for (size_t i = 0; i < a.size(); ++i) {
    // A trailing --user without a name fits neither branch and ends in the usage text, as does a
    // second printer name.
    if (a[i] == "--user" && i + 1 < a.size())
      *user = a[++i];
    else if (printer->empty() && !a[i].starts_with("--"))
      *printer = a[i];
    else
      Fail(1, usage);
  }
  if (printer->empty()) Fail(1, usage);
  // Filled in after the loop, so --user counts wherever it stands; an empty name given with --user
  // also takes the default.
  if (user->empty()) *user = zv::spl::StoreUserName();
}

namespace {

namespace ph = zv::spoolstream::pagehead;
namespace jsr = zv::spoolstream::jsr;
using zv::spl::JobStore;

constexpr char kDumpStoreUsage[] = "usage: zvhost dump-store PRINTER [--user NAME]";

// With mayBeMissing a failed read gives an empty vector, which callers cannot tell from an empty
// file; otherwise the run ends, so *b is reached with a value.
std::vector<uint8_t> Read(const std::string& path, bool mayBeMissing = false) {
  auto b = zv::spl::ReadStoreFile(path);
  if (!b) {
    if (mayBeMissing) return {};
    Fail(3, path + ": cannot be read");
  }
  return *b;
}

// endMarks is passed on to the parser: set for the tag file and the job entries, clear for page
// lists.
std::vector<std::string> ListOf(const std::string& path, bool endMarks, bool mayBeMissing = false) {
  std::vector<std::string> names;
  std::string err;
  if (!zv::spl::ParseListFile(Read(path, mayBeMissing), endMarks, &names, &err)) Fail(3, path + ": damaged: " + err);
  return names;
}

// "job 12, submitted day 17 12:34:56.789" from "ZVMITagFile_12_8b22e315.TMP".
std::string EntryText(const std::string& name) {
  unsigned id = 0, t = 0;
  char tail[8] = {};
  // All three fields must convert; %3s keeps the tail within its eight bytes.
  if (std::sscanf(name.c_str(), "ZVMITagFile_%u_%x.%3s", &id, &t, tail) != 3 || std::strcmp(tail, "TMP") != 0)
    Fail(3, name + ": not a job entry name");
  // For 0x8b22e315 the low ten bits, 0x315, are 789 ms; the rest is 0x22C8B8, whose low six bits
  // give 56 s, the next six 34 min, the next five 12 h, and what remains is day 17.
  char b[96];
  // The word is (((day*32 + hour)*64 + minute)*64 + second)*1024 + ms.
  unsigned ms = t % 1024, rest = t / 1024, sec = rest % 64, minute = (rest / 64) % 64, hour = (rest / 4096) % 32,
           day = rest / 131072;
  std::snprintf(b, sizeof b, "job %u, submitted day %u %02u:%02u:%02u.%03u (UTC)", id, day, hour, minute, sec, ms);
  return b;
}

// The records of a page's stream: count, kinds at the end, or the damage.
std::string PageText(const std::vector<uint8_t>& page, const std::string& path, std::string* jobFile) {
  // The size is tested first, so the signature compare and the slot read below stay inside the
  // buffer.
  if (page.size() < ph::kSize || std::memcmp(page.data(), ph::kSignature, ph::kSignatureSize) != 0)
    Fail(3, path + ": damaged: no page head");
  // The name may fill its slot with no zero at the end, so its length is bounded by the slot size.
  const char* slot = reinterpret_cast<const char*>(page.data()) + ph::kSettingsFile;
  *jobFile = std::string(slot, strnlen(slot, ph::kSettingsFileSize));
  // The reader works on a view of the page behind its head, so the offset reported for a bad
  // record counts from the stream, not from the file.
  zv::spoolstream::SpoolStreamReader r(std::span<const uint8_t>(page).subspan(ph::kSize));
  zv::spoolstream::SpoolRecord rec;
  std::vector<uint8_t> kinds;
  for (;;) {
    auto step = r.Next(&rec);
    if (step == zv::spoolstream::SpoolStreamReader::Step::End) break;
    if (step != zv::spoolstream::SpoolStreamReader::Step::Record)
      Fail(3, path + ": damaged: bad record at stream offset " + std::to_string(rec.offset));
    kinds.push_back(rec.kind);
  }
  std::string s = std::to_string(page.size() - ph::kSize) + " bytes, " + std::to_string(kinds.size()) + " records";
  if (!kinds.empty()) {
    s += ", ending";
    // Starts at the last two kinds: with five records it prints numbers 3 and 4 counted from zero,
    // with one record just that one.
    for (size_t i = kinds.size() >= 2 ? kinds.size() - 2 : 0; i < kinds.size(); ++i) {
      char b[8];
      std::snprintf(b, sizeof b, " 0x%02X", kinds[i]);
      s += b;
    }
  }
  return s;
}

// A job file as the arranger reads it: signature, record head 0x11, settings.
std::string JobFileText(const std::string& path) {
  auto b = Read(path);
  // The exact size comes first and guards the byte tests; bytes 16 to 19 must read 0x11, 0, 0, 0,
  // which is 0x11 as a little-endian 32-bit word.
  if (b.size() != 20 + jsr::kSize || std::memcmp(b.data(), ph::kSignature, ph::kSignatureSize) != 0 || b[16] != 0x11 ||
      b[17] || b[18] || b[19])
    Fail(3, path + ": damaged: not a job file (" + std::to_string(b.size()) + " bytes)");
  jsr::View v(std::span<const uint8_t>(b).subspan(20));
  char t[128];
  std::snprintf(t, sizeof t, "orientation %u, paper %u, colour %u, job flags 0x%X", v.U16(jsr::kOrientation),
                v.U16(jsr::kPaperCode), v.U16(jsr::kColor), v.JobFlags());
  return t;
}

int DumpStore(const std::vector<std::string>& a) {
  std::string printer, user;
  StorePrinterAndUser(a, kDumpStoreUsage, &printer, &user);
  JobStore s;
  if (!zv::spl::SplStorePaths(s, printer.c_str(), printer.size(), user.c_str()))
    Fail(3, "no store paths for '" + printer + "'");
  std::printf("Store %s\n  folder %s\n  JobCombine %s\n", s.storeName.c_str(), s.storeFolder.c_str(),
              s.jobCombine.c_str());
  // Read directly instead of through Read, so that an absent index is reported as a missing store.
  auto index = zv::spl::ReadStoreFile(s.indexFile);
  if (!index) Fail(3, s.indexFile + ": no store (the index file is missing)");
  std::array<uint32_t, 3> w;
  std::string err;
  if (!zv::spl::ParseIndexFile(*index, &w, &err)) Fail(3, s.indexFile + ": damaged: " + err);
  std::printf("Index: handed over %u, writing %u, arranger %u\n", w[0], w[1], w[2]);
  std::vector<zv::spl::StoreRecord> records;
  // A records file that cannot be read goes to the parser as zero bytes rather than ending the
  // listing here.
  auto recBytes = Read(s.jobCombine + "\\" + zv::spl::kJobRecordsFile, true);
  if (!zv::spl::ParseJobRecords(recBytes, &records, &err))
    Fail(3, s.jobCombine + "\\" + zv::spl::kJobRecordsFile + ": damaged: " + err);
  // The tag file is made by the first job handed over: none yet, no jobs.
  auto tags = ListOf(s.tagFile, true, true);
  std::printf("Jobs: %zu\n", tags.size());
  int n = 0;
  for (const std::string& entry : tags) {
    std::printf("Job %d: %s (%s)\n", ++n, entry.c_str(), EntryText(entry).c_str());
    // Keys are compared without regard to case, and each matching record prints its own document
    // line.
    for (const auto& r : records)
      if (zv::EqualsNoCase(r.key, entry)) std::printf("  document \"%s\"\n", zv::U16ToMb(r.documentName).c_str());
    int section = 0;
    for (const std::string& list : ListOf(s.storeFolder + "\\" + entry, true)) {
      std::printf("  section %d: page list %s\n", ++section, list.c_str());
      int p = 0;
      for (const std::string& page : ListOf(s.jobCombine + "\\" + list, false)) {
        const std::string path = s.jobCombine + "\\" + page;
        std::string jobFile;
        // PageText also sets jobFile, so it has to run before the job file line below.
        std::string text = PageText(Read(path), path, &jobFile);
        std::printf("    page %d: %s, %s\n", ++p, page.c_str(), text.c_str());
        std::printf("      job file %s: %s\n", jobFile.c_str(), JobFileText(s.jobCombine + "\\" + jobFile).c_str());
      }
    }
  }
  // Lists the records once more on their own, so those whose key matches no handed-over job show
  // up too.
  std::printf("Records: %zu\n", records.size());
  for (const auto& r : records)
    std::printf("  %s \"%s\"\n", r.key.c_str(), zv::U16ToMb(r.documentName).c_str());
  return 0;
}

CommandRegistrar dumpStoreCmd{{"dump-store",
                               "  dump-store PRINTER [--user NAME]  list the job exchange store of a printer (and\n"
                               "                      user): index words, handed-over jobs, pages, job files, records\n",
                               62, true, DumpStore}};

}  // namespace
}  // namespace zvhost
