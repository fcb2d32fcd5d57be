// Arbitrary bytes as the files of the job exchange store. The first byte
// chooses the file: the index file, the tag file or a job entry file (entries
// with end marks), a page list (without), or the job records. The reader must
// give a result or a failure, never a crash; what it accepts must be plain
// file names and whole records. The bytes also go into a store on disk as its
// index file: reading and setting a word must fail on anything but 12 bytes
// or more, and a set must leave the other words as they were.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "spool/job_store.h"

using namespace zv::spl;

namespace {

using fuzz_check::Require;

bool Plain(const std::string& n) {
  return !n.empty() && n != "." && n != ".." && n.find_first_of("\\/:") == std::string::npos;
}

const JobStore& Store() {
  static JobStore s = [] {
    if (!std::getenv("ZV_ROOT")) ::setenv("ZV_ROOT", "jobstore-fuzz-root", 1);
    JobStore st;
    Require(SplOpenJobStore(st, "Fuzz: Printer", 13, "fuzzer"));
    return st;
  }();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::span<const uint8_t> rest(data + 1, size - 1);
  std::string err;
  switch (data[0] % 4) {
    case 0: {
      std::array<uint32_t, 3> w;
      Require(ParseIndexFile(rest, &w, &err) == (rest.size() == 12));
      break;
    }
    case 1:
    case 2: {
      std::vector<std::string> names;
      if (ParseListFile(rest, data[0] % 4 == 1, &names, &err))
        for (const auto& n : names) Require(Plain(n));
      break;
    }
    case 3: {
      std::vector<StoreRecord> recs;
      if (ParseJobRecords(rest, &recs, &err)) {
        Require(recs.size() * kJobRecordSize == rest.size());
        for (const auto& r : recs) Require(Plain(r.key) && r.key.size() <= 32 && r.documentName.size() < 64);
      }
      break;
    }
  }
  // The same bytes as the index file on disk.
  const JobStore& s = Store();
  {
    std::ofstream(zv::MapPath(std::string_view(s.indexFile)), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(rest.data()), static_cast<std::streamsize>(rest.size()));
  }
  auto word = SplGetStoreWord(s, data[0] % 3);
  Require(word.has_value() == (rest.size() >= 12));
  if (SplSetStoreWord(s, 1, 0x5A5A5A5A)) {
    Require(rest.size() >= 12);
    auto after = ReadStoreFile(s.indexFile);
    Require(after && after->size() == rest.size());
    Require(zv::le::get32(after->data(), 0) == zv::le::get32(rest.data(), 0));
    Require(zv::le::get32(after->data(), 4) == 0x5A5A5A5A);
    Require(zv::le::get32(after->data(), 8) == zv::le::get32(rest.data(), 8));
  }
  return 0;
}
