// Cabinets: what we write is read by cabextract; what gcab writes we read;
// per-file iteration with DOIT/SKIP/ABORT; damaged cabinets give errors and
// no partial files; names that climb out of a folder are refused.
#include "platform/cab/cab.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <span>
#include <string>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/base/tests/shell_output.h"
#include "platform/base/tests/scoped_env.h"
#include "platform/cab/gcablib.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

int RunCmd(const std::vector<std::string>& argv, std::string* out = nullptr) {
  std::string cmd;
  for (const auto& a : argv) {
    cmd += '\'';
    for (char c : a) cmd += c == '\'' ? std::string("'\\''") : std::string(1, c);
    cmd += "' ";
  }
  cmd += "2>&1";
  int status = -1;
  std::string text = zv_test::ShellOutput(cmd, &status);
  if (out) *out = std::move(text);
  return status;
}

// The in-memory limit for one scope.
struct InMemoryLimit {
  explicit InMemoryLimit(uint64_t bytes) : before(zv::cab::SetInMemoryLimit(bytes)) {}
  ~InMemoryLimit() { zv::cab::SetInMemoryLimit(before); }
  uint64_t before;
};

class CabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = zv::Root() / "cabtest" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "src");
    std::mt19937 rng(7);
    std::string random(150000, '\0');
    for (char& c : random) c = static_cast<char>(rng());
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + "\n";
    files_ = {{u"MODEL1.XML", random}, {u"MODEL2.XML", text}, {u"sub\\note.txt", "note"}, {u"empty.bin", ""}};
    for (auto& [name, bytes] : files_) {
      std::string file = zv::ToUtf8(name);
      std::replace(file.begin(), file.end(), '\\', '_');
      fs::path src = dir_ / "src" / file;
      WriteAll(src, bytes);
      sources_.push_back({name, src});
    }
  }
  fs::path MakeCab(zv::cab::Compression c, const char* name = "t.cab") {
    fs::path cab = dir_ / name;
    std::string msg;
    EXPECT_TRUE(zv::cab::Create(cab, sources_, c, &msg)) << msg;
    return cab;
  }
  fs::path dir_;
  std::vector<std::pair<std::u16string, std::string>> files_;
  std::vector<std::pair<std::u16string, fs::path>> sources_;
};

// Cabinets we write pass cabextract's test and extract to identical files.
TEST_F(CabTest, CreatedCabinetsReadByCabextract) {
  for (auto c : {zv::cab::Compression::None, zv::cab::Compression::MSZIP}) {
    fs::path cab = MakeCab(c);
    std::string out;
    ASSERT_EQ(RunCmd({"cabextract", "-t", cab.string()}, &out), 0) << out;
    EXPECT_NE(out.find("All done, no errors"), std::string::npos) << out;
    fs::path x = dir_ / "cabextract";
    fs::remove_all(x);
    ASSERT_EQ(RunCmd({"cabextract", "-q", "-d", x.string(), cab.string()}, &out), 0) << out;
    for (auto& [name, bytes] : files_) {
      std::string rel = zv::ToUtf8(name);
      std::replace(rel.begin(), rel.end(), '\\', '/');
      EXPECT_EQ(ReadAll(x / rel), bytes) << rel;
    }
    std::vector<zv::cab::Entry> entries;
    ASSERT_TRUE(zv::cab::List(cab, &entries));
    ASSERT_EQ(entries.size(), files_.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].name, files_[i].first);
      EXPECT_EQ(entries[i].size, files_[i].second.size());
      EXPECT_GE(entries[i].dosDate >> 9, 2020 - 1980);  // made today
    }
    // No temporary file is left beside the cabinet.
    int n = 0;
    for (auto& e : fs::directory_iterator(dir_)) n += e.is_regular_file();
    EXPECT_EQ(n, 1);
  }
}

// Cabinets written by another tool extract to identical files, one by one and all.
TEST_F(CabTest, ReadsGcabCabinets) {
  fs::path cab = dir_ / "gcab.cab";
  std::string out;
  ASSERT_EQ(RunCmd({"gcab", "-c", "-z", "-n", cab.string(), (dir_ / "src" / "MODEL1.XML").string(),
                    (dir_ / "src" / "MODEL2.XML").string()},
                   &out),
            0)
      << out;
  fs::path target = dir_ / "out" / "m2.xml";
  fs::create_directories(target.parent_path());
  std::string msg;
  ASSERT_TRUE(zv::cab::Extract(cab, u"model2.xml", target, &msg)) << msg;  // any case
  EXPECT_EQ(ReadAll(target), files_[1].second);
  EXPECT_FALSE(zv::cab::Extract(cab, u"MODEL3.XML", target));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  std::vector<std::u16string> got;
  ASSERT_TRUE(zv::cab::ExtractAll(cab, dir_ / "all", &got, &msg)) << msg;
  EXPECT_EQ(got, (std::vector<std::u16string>{u"MODEL1.XML", u"MODEL2.XML"}));
  EXPECT_EQ(ReadAll(dir_ / "all" / "MODEL1.XML"), files_[0].second);
}

struct Recorder {
  std::vector<std::string> log;
  std::u16string wantedA, wantedB;  // extracted; everything else skipped
  std::u16string targetFolder;      // Windows form, with a trailing backslash
  std::u16string abortAt;
  UINT extractedAnswer = NO_ERROR;
  std::vector<UINT> errors;
};

UINT CALLBACK Callback(PVOID ctx, UINT note, UINT_PTR p1, UINT_PTR p2) {
  auto* r = static_cast<Recorder*>(ctx);
  switch (note) {
    case SPFILENOTIFY_CABINETINFO: {
      auto* info = reinterpret_cast<const CABINET_INFO_W*>(p1);
      r->log.push_back("cabinet " + zv::ToUtf8(info->CabinetFile));
      return 0;
    }
    case SPFILENOTIFY_FILEINCABINET: {
      auto* fi = reinterpret_cast<FILE_IN_CABINET_INFO_W*>(p1);
      EXPECT_NE(reinterpret_cast<PCWSTR>(p2), nullptr);
      std::u16string name = fi->NameInCabinet;
      r->log.push_back("file " + zv::ToUtf8(name) + " " + std::to_string(fi->FileSize));
      if (name == r->abortAt) return FILEOP_ABORT;
      if (name != r->wantedA && name != r->wantedB) return FILEOP_SKIP;
      std::u16string target = r->targetFolder + u"X_" + name;
      zv::StrCopy(fi->FullTargetName, MAX_PATH, target);
      return FILEOP_DOIT;
    }
    case SPFILENOTIFY_FILEEXTRACTED: {
      auto* fp = reinterpret_cast<const FILEPATHS_W*>(p1);
      r->log.push_back("extracted " + zv::ToUtf8(fp->Source));
      r->errors.push_back(fp->Win32Error);
      return r->extractedAnswer;
    }
    default: return 0;
  }
}

// The setup-API iteration: notifications in order, DOIT extracts to the
// Windows-form target, SKIP passes by, ABORT stops.
TEST_F(CabTest, IterateWithDoitSkipAbort) {
  fs::path cab = MakeCab(zv::cab::Compression::MSZIP, "CFGX.CAB");
  const std::u16string folder = u"C:\\ProgramData\\ZAVRO\\Model\\CFGXCAB\\";
  fs::path hostFolder = zv::MapPath(std::u16string_view(folder));
  fs::remove_all(hostFolder);
  ASSERT_TRUE(zv::CreateDirectories(hostFolder));
  std::u16string cabW = zv::ToU16(cab.string());

  Recorder r;
  r.wantedA = u"MODEL2.XML";
  r.wantedB = u"empty.bin";
  r.targetFolder = folder;
  ASSERT_TRUE(SetupIterateCabinetW(cabW.c_str(), 0, Callback, &r));
  EXPECT_EQ(r.log, (std::vector<std::string>{"cabinet CFGX.CAB", "file MODEL1.XML 150000", "file MODEL2.XML " + std::to_string(files_[1].second.size()),
                                             "extracted MODEL2.XML", "file sub\\note.txt 4", "file empty.bin 0",
                                             "extracted empty.bin"}));
  EXPECT_EQ(r.errors, (std::vector<UINT>{0, 0}));
  EXPECT_EQ(ReadAll(hostFolder / "X_MODEL2.XML"), files_[1].second);
  EXPECT_TRUE(fs::exists(hostFolder / "X_empty.bin"));
  EXPECT_FALSE(fs::exists(hostFolder / "X_MODEL1.XML"));

  // Abort at the third file: the first was extracted, nothing after.
  fs::remove_all(hostFolder);
  fs::create_directories(hostFolder);
  Recorder a;
  a.wantedA = u"MODEL1.XML";
  a.wantedB = u"empty.bin";
  a.abortAt = u"sub\\note.txt";
  a.targetFolder = folder;
  EXPECT_FALSE(SetupIterateCabinetW(cabW.c_str(), 0, Callback, &a));
  EXPECT_EQ(GetLastError(), ERROR_CANCELLED);
  EXPECT_EQ(ReadAll(hostFolder / "X_MODEL1.XML"), files_[0].second);
  EXPECT_FALSE(fs::exists(hostFolder / "X_empty.bin"));

  // A target folder that does not exist: reported, and the answer stops the walk.
  Recorder m;
  m.wantedA = u"MODEL1.XML";
  m.wantedB = u"MODEL2.XML";
  m.targetFolder = u"C:\\NoSuchFolder\\";
  m.extractedAnswer = ERROR_PATH_NOT_FOUND;
  EXPECT_FALSE(SetupIterateCabinetW(cabW.c_str(), 0, Callback, &m));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(m.errors, (std::vector<UINT>{ERROR_PATH_NOT_FOUND}));
  EXPECT_EQ(m.log.back(), "extracted MODEL1.XML");

  // Bad arguments and a missing cabinet.
  EXPECT_FALSE(SetupIterateCabinetW(nullptr, 0, Callback, &r));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  Recorder none;
  EXPECT_FALSE(SetupIterateCabinetW(u"C:\\Drv\\missing.cab", 0, Callback, &none));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(none.log.empty());
}

// The targets of an extraction, both ways: a new file, an existing file
// replaced (its old bytes gone, no temporary file left beside it), a link
// replaced by the file without writing through it, a folder refused, a
// missing folder reported.
TEST_F(CabTest, ExtractionTargets) {
  const fs::path cab = MakeCab(zv::cab::Compression::MSZIP);
  for (const uint64_t limit : {uint64_t(64) << 20, uint64_t(0)}) {
    SCOPED_TRACE(limit ? "in memory" : "through the temporary folder");
    const InMemoryLimit way(limit);
    const fs::path out = dir_ / "targets";
    fs::remove_all(out);
    fs::create_directories(out / "folder");
    WriteAll(out / "old.xml", std::string(300000, 'o'));
    WriteAll(dir_ / "elsewhere.txt", "kept");
    fs::create_symlink(dir_ / "elsewhere.txt", out / "link.xml");
    const struct {
      const char* target;
      DWORD error;
    } cases[] = {{"new.xml", NO_ERROR},
                 {"old.xml", NO_ERROR},
                 {"link.xml", NO_ERROR},
                 {"folder", ERROR_ACCESS_DENIED},
                 {"none/new.xml", ERROR_PATH_NOT_FOUND}};
    for (const auto& c : cases) {
      std::string msg;
      const bool ok = zv::cab::Extract(cab, u"MODEL2.XML", out / c.target, &msg);
      EXPECT_EQ(ok, c.error == NO_ERROR) << c.target << ": " << msg;
      if (!ok) {
        EXPECT_EQ(GetLastError(), c.error) << c.target;
      } else {
        EXPECT_EQ(ReadAll(out / c.target), files_[1].second) << c.target;
      }
    }
    EXPECT_FALSE(fs::is_symlink(out / "link.xml"));
    EXPECT_EQ(ReadAll(dir_ / "elsewhere.txt"), "kept");
    EXPECT_TRUE(fs::is_directory(out / "folder"));
    int entries = 0;
    for (const auto& e : fs::directory_iterator(out)) {
      ++entries;
      EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
    }
    EXPECT_EQ(entries, 4);  // new, old, link, folder
  }
}

// One pass whose targets change folder: each file lands in the folder its
// decision names, also when the pass goes back to a folder, and when a
// folder was removed and made again (by the report of the file before)
// after files were written into it.
TEST_F(CabTest, TargetsAcrossFolders) {
  const fs::path cab = MakeCab(zv::cab::Compression::MSZIP);
  for (const uint64_t limit : {uint64_t(64) << 20, uint64_t(0)}) {
    SCOPED_TRACE(limit ? "in memory" : "through the temporary folder");
    const InMemoryLimit way(limit);
    const fs::path out = dir_ / "folders";
    fs::remove_all(out);
    fs::create_directories(out / "a");
    fs::create_directories(out / "b");
    // MODEL1.XML to a, then a removed and made again; MODEL2.XML to a,
    // sub\note.txt to b, empty.bin back to a.
    const std::map<std::u16string, std::string> where = {
        {u"MODEL1.XML", "a"}, {u"MODEL2.XML", "a"}, {u"sub\\note.txt", "b"}, {u"empty.bin", "a"}};
    std::vector<std::string> placed;
    std::string msg;
    const bool ok = zv::cab::Iterate(
        cab,
        [&](const zv::cab::Entry& e, fs::path* target) -> UINT {
          std::string name = zv::ToUtf8(e.name);
          std::replace(name.begin(), name.end(), '\\', '_');
          *target = out / where.at(e.name) / name;
          return FILEOP_DOIT;
        },
        [&](const zv::cab::Entry& e, const fs::path& target, DWORD error) -> DWORD {
          placed.push_back(zv::ToUtf8(e.name) + " " + std::to_string(error));
          EXPECT_TRUE(fs::exists(target)) << target;
          if (e.name == u"MODEL1.XML") {
            fs::remove_all(out / "a");
            fs::create_directories(out / "a");
          }
          return NO_ERROR;
        },
        &msg);
    ASSERT_TRUE(ok) << msg;
    EXPECT_EQ(placed, (std::vector<std::string>{"MODEL1.XML 0", "MODEL2.XML 0", "sub\\note.txt 0", "empty.bin 0"}));
    EXPECT_FALSE(fs::exists(out / "a" / "MODEL1.XML"));  // removed with the old folder
    EXPECT_EQ(ReadAll(out / "a" / "MODEL2.XML"), files_[1].second);
    EXPECT_EQ(ReadAll(out / "b" / "sub_note.txt"), "note");
    EXPECT_TRUE(fs::exists(out / "a" / "empty.bin"));
  }
}

// The hooks of one pass: the whole list before any file is written (a
// refusal writes nothing), and each file's bytes as written when it is
// decompressed in memory, none when the cabinet goes through the temporary
// folder or a file could not be written.
TEST_F(CabTest, IterateHooksListFirstAndHandOverTheBytes) {
  const fs::path cab = MakeCab(zv::cab::Compression::MSZIP);
  for (const uint64_t limit : {uint64_t(64) << 20, uint64_t(0)}) {
    SCOPED_TRACE(limit ? "in memory" : "through the temporary folder");
    const InMemoryLimit way(limit);
    for (const bool refuse : {true, false}) {
      const fs::path out = dir_ / "hooks";
      fs::remove_all(out);
      fs::create_directories(out);
      std::vector<std::string> log;
      std::map<std::u16string, std::string> bytes;
      zv::cab::IterateHooks hooks;
      hooks.listed = [&](const std::vector<zv::cab::Entry>& entries) {
        std::string names;
        for (const zv::cab::Entry& e : entries) names += " " + zv::ToUtf8(e.name);
        log.push_back("listed" + names);
        return !refuse;
      };
      hooks.written = [&](const zv::cab::Entry& e, const zv::cab::HeldBytes& b) {
        log.push_back("bytes " + zv::ToUtf8(e.name));
        bytes[e.name].assign(b.bytes.begin(), b.bytes.end());
      };
      const bool ok = zv::cab::Iterate(
          cab,
          [&](const zv::cab::Entry& e, fs::path* target) -> UINT {
            log.push_back("decide " + zv::ToUtf8(e.name));
            if (e.name == u"sub\\note.txt") return FILEOP_SKIP;
            // MODEL1.XML into a folder that is not there: reported, no bytes.
            *target = out / (e.name == u"MODEL1.XML" ? "none/m1" : zv::ToUtf8(e.name));
            return FILEOP_DOIT;
          },
          [&](const zv::cab::Entry& e, const fs::path&, DWORD error) -> DWORD {
            log.push_back("extracted " + zv::ToUtf8(e.name) + " " + std::to_string(error));
            return NO_ERROR;
          },
          nullptr, hooks);
      EXPECT_EQ(ok, !refuse);
      std::vector<std::string> want = {"listed MODEL1.XML MODEL2.XML sub\\note.txt empty.bin"};
      if (refuse) {
        EXPECT_EQ(GetLastError(), ERROR_CANCELLED);
        EXPECT_TRUE(fs::is_empty(out));
      } else {
        const std::string m1Error = std::to_string(ERROR_PATH_NOT_FOUND);
        if (limit) {
          want.insert(want.end(), {"decide MODEL1.XML", "extracted MODEL1.XML " + m1Error, "decide MODEL2.XML",
                                   "bytes MODEL2.XML", "extracted MODEL2.XML 0", "decide sub\\note.txt",
                                   "decide empty.bin", "bytes empty.bin", "extracted empty.bin 0"});
        } else {
          want.insert(want.end(), {"decide MODEL1.XML", "extracted MODEL1.XML " + m1Error, "decide MODEL2.XML",
                                   "extracted MODEL2.XML 0", "decide sub\\note.txt", "decide empty.bin",
                                   "extracted empty.bin 0"});
        }
        EXPECT_EQ(ReadAll(out / "MODEL2.XML"), files_[1].second);
      }
      EXPECT_EQ(log, want);
      if (limit && !refuse) {
        EXPECT_EQ(bytes, (std::map<std::u16string, std::string>{{u"MODEL2.XML", files_[1].second},
                                                                {u"empty.bin", ""}}));
      } else {
        EXPECT_TRUE(bytes.empty());
      }
    }
  }
}

// Bytes handed over stay valid after the pass for as long as a copy of them
// is held; a file the pass is asked to hand over only is, decompressed in
// memory, written nowhere, and through the temporary folder written as any.
TEST_F(CabTest, HandedBytesOutliveThePass) {
  const fs::path cab = MakeCab(zv::cab::Compression::MSZIP);
  for (const uint64_t limit : {uint64_t(64) << 20, uint64_t(0)}) {
    SCOPED_TRACE(limit ? "in memory" : "through the temporary folder");
    const InMemoryLimit way(limit);
    const fs::path out = dir_ / "handed";
    fs::remove_all(out);
    fs::create_directories(out);
    std::map<std::u16string, zv::cab::HeldBytes> held;
    std::vector<std::string> reports;
    zv::cab::IterateHooks hooks;
    hooks.written = [&](const zv::cab::Entry& e, const zv::cab::HeldBytes& b) { held[e.name] = b; };
    hooks.handOnly = [](const zv::cab::Entry& e) { return e.name == u"MODEL2.XML"; };
    std::string msg;
    ASSERT_TRUE(zv::cab::Iterate(
        cab,
        [&](const zv::cab::Entry& e, fs::path* target) -> UINT {
          if (e.name == u"sub\\note.txt") return FILEOP_SKIP;
          *target = out / zv::ToUtf8(e.name);
          return FILEOP_DOIT;
        },
        [&](const zv::cab::Entry& e, const fs::path&, DWORD error) -> DWORD {
          reports.push_back(zv::ToUtf8(e.name) + " " + std::to_string(error));
          return NO_ERROR;
        },
        &msg, hooks))
        << msg;
    EXPECT_EQ(reports, (std::vector<std::string>{"MODEL1.XML 0", "MODEL2.XML 0", "empty.bin 0"}));
    EXPECT_EQ(ReadAll(out / "MODEL1.XML"), files_[0].second);
    EXPECT_EQ(fs::exists(out / "MODEL2.XML"), limit == 0);
    if (limit) {
      ASSERT_EQ(held.size(), 3u);
      for (const auto& [name, bytes] : held) {
        const auto& want = name == u"MODEL1.XML" ? files_[0].second : name == u"MODEL2.XML" ? files_[1].second : std::string();
        EXPECT_EQ(std::string(bytes.bytes.begin(), bytes.bytes.end()), want) << zv::ToUtf8(name);
      }
    } else {
      EXPECT_TRUE(held.empty());
    }
  }
}

// Truncated or damaged cabinets: an error, and no partial file at the target.
TEST_F(CabTest, DamagedCabinets) {
  const std::string good = ReadAll(MakeCab(zv::cab::Compression::MSZIP, "good.cab"));
  const std::string plain = ReadAll(MakeCab(zv::cab::Compression::None, "plain.cab"));
  ASSERT_GT(good.size(), 1000u);
  auto flip = [](std::string s, size_t at) {
    s[at] = static_cast<char>(s[at] ^ 0x5A);
    return s;
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"not a cabinet", "this is not a cabinet file at all, just text"},
      {"header only", good.substr(0, 36)},
      {"cut in the file table", good.substr(0, 70)},
      {"cut in the data", good.substr(0, good.size() / 2)},
      {"cut before the end", good.substr(0, good.size() - 10)},
      {"compressed data damaged", flip(good, good.size() - 3000)},
      {"stored data damaged", flip(plain, plain.size() - 100)},
      {"signature damaged", flip(good, 0)},
  };
  // Both ways of extraction: in memory, and through the temporary folder
  // (every file above a limit of 0 bytes but the empty one).
  for (const uint64_t limit : {uint64_t(64) << 20, uint64_t(0)})
  for (const auto& c : cases) {
    SCOPED_TRACE(limit ? "in memory" : "through the temporary folder");
    const InMemoryLimit way(limit);
    fs::path cab = dir_ / "bad.cab";
    WriteAll(cab, c.bytes);
    fs::path out = dir_ / "out";
    fs::remove_all(out);
    fs::create_directories(out);
    std::string msg;
    bool ok = zv::cab::ExtractAll(cab, out, nullptr, &msg);
    EXPECT_FALSE(ok) << c.what;
    EXPECT_TRUE(GetLastError() == ERROR_INVALID_DATA) << c.what << ": " << GetLastError() << " " << msg;
    EXPECT_FALSE(msg.empty()) << c.what;
    // Whatever was written is whole: every file present equals its source.
    for (auto& e : fs::recursive_directory_iterator(out)) {
      if (!e.is_regular_file()) continue;
      std::string rel = fs::relative(e.path(), out).string();
      std::replace(rel.begin(), rel.end(), '/', '\\');
      bool matched = false;
      for (auto& [name, bytes] : files_)
        if (zv::ToUtf8(name) == rel) matched = ReadAll(e.path()) == bytes;
      EXPECT_TRUE(matched) << c.what << ": partial " << rel;
    }
    // One file: no partial target.
    fs::path one = dir_ / "one.xml";
    fs::remove(one);
    EXPECT_FALSE(zv::cab::Extract(cab, u"MODEL2.XML", one)) << c.what;
    EXPECT_FALSE(fs::exists(one)) << c.what;
    // The setup-API form: FALSE with the error, no partial target.
    Recorder r;
    r.wantedA = u"MODEL2.XML";
    r.targetFolder = zv::ToU16(dir_.string()) + u"/";
    fs::remove(dir_ / "X_MODEL2.XML");
    std::u16string cabW = zv::ToU16(cab.string());
    EXPECT_FALSE(SetupIterateCabinetW(cabW.c_str(), 0, Callback, &r)) << c.what;
    EXPECT_TRUE(GetLastError() == ERROR_INVALID_DATA) << c.what;
    EXPECT_FALSE(fs::exists(dir_ / "X_MODEL2.XML")) << c.what;
  }
}

// A cabinet made by hand, as other packers make them: one MSZIP folder of
// the files' bytes in blocks of `block` bytes, each block deflated with the
// block before as its window when `carry` (so that it reaches back into
// it), with the format's checksums or none.
std::string HandMadeCabinet(const std::vector<std::pair<std::string, std::string>>& files, size_t block, bool carry,
                            bool checksums) {
  auto le = [](std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += char(v >> (8 * i));
  };
  auto sum = [](const std::string& b, uint32_t seed) {  // the format's checksum, as it defines it
    uint32_t c = seed;
    size_t i = 0;
    for (; i + 4 <= b.size(); i += 4)
      c ^= uint32_t(uint8_t(b[i])) | uint32_t(uint8_t(b[i + 1])) << 8 | uint32_t(uint8_t(b[i + 2])) << 16 |
           uint32_t(uint8_t(b[i + 3])) << 24;
    uint32_t t = 0;
    for (; i < b.size(); ++i) t = (t << 8) | uint8_t(b[i]);
    return c ^ t;
  };
  std::string folder, table;
  for (const auto& [name, bytes] : files) {
    le(table, uint32_t(bytes.size()), 4);
    le(table, uint32_t(folder.size()), 4);
    le(table, 0, 2);       // folder 0
    le(table, 0x5A21, 2);  // a date
    le(table, 0, 2);
    le(table, 0x20, 2);
    table += name + '\0';
    folder += bytes;
  }
  std::string data;
  int blocks = 0;
  for (size_t at = 0; at < folder.size(); at += block, ++blocks) {
    const std::string plain = folder.substr(at, block);
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    if (carry && at) {
      const std::string window = folder.substr(at - std::min(at, block), std::min(at, block));
      deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(window.data()), uInt(window.size()));
    }
    std::string packed(deflateBound(&z, uLong(plain.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    z.avail_in = uInt(plain.size());
    z.next_out = reinterpret_cast<Bytef*>(packed.data());
    z.avail_out = uInt(packed.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    packed.resize(packed.size() - z.avail_out);
    deflateEnd(&z);
    packed = "CK" + packed;
    std::string sizes;
    le(sizes, uint32_t(packed.size()), 2);
    le(sizes, uint32_t(plain.size()), 2);
    le(data, checksums ? sum(sizes, sum(packed, 0)) : 0, 4);
    data += sizes + packed;
  }
  const uint32_t filesAt = 36 + 8, dataAt = filesAt + uint32_t(table.size());
  std::string cab = "MSCF";
  le(cab, 0, 4);
  le(cab, dataAt + uint32_t(data.size()), 4);
  le(cab, 0, 4);
  le(cab, filesAt, 4);
  le(cab, 0, 4);
  cab += char(3);
  cab += char(1);
  le(cab, 1, 2);  // one folder
  le(cab, uint32_t(files.size()), 2);
  le(cab, 0, 2);  // no flags
  le(cab, 0, 2);
  le(cab, 0, 2);
  le(cab, dataAt, 4);
  le(cab, uint32_t(blocks), 2);
  le(cab, 1, 2);  // MSZIP
  return cab + table + data;
}

// Cabinets of other packers: blocks that reach back into the block before,
// with checksums and without, files across block ends. cabextract reads
// each (and checks the checksums); the pass gives every file's bytes, all
// from the one buffer of the folder decompressed whole (one holder).
TEST_F(CabTest, FoldersOfOtherPackers) {
  std::string text, random(70000, '\0');
  for (int i = 0; i < 9000; ++i) text += "row " + std::to_string(i % 700) + " of the table\n";
  std::mt19937 rng(3);
  for (char& c : random) c = static_cast<char>(rng());
  const std::vector<std::pair<std::string, std::string>> files = {
      {"a.txt", text.substr(0, 50000)}, {"b.bin", random}, {"none", ""}, {"c.txt", text.substr(50000)}};
  for (const bool carry : {true, false})
  for (const bool checksums : {true, false}) {
    SCOPED_TRACE(std::string(carry ? "carried window" : "blocks of their own") + (checksums ? ", checksums" : ""));
    const fs::path cab = dir_ / "other.cab", out = dir_ / "other";
    WriteAll(cab, HandMadeCabinet(files, 32768, carry, checksums));
    std::string said;
    EXPECT_EQ(RunCmd({"cabextract", "-t", cab.string()}, &said), 0) << said;
    EXPECT_NE(said.find("All done, no errors"), std::string::npos) << said;
    fs::remove_all(out);
    fs::create_directories(out);
    std::map<std::string, std::string> handed;
    std::set<const void*> holders;
    zv::cab::IterateHooks hooks;
    hooks.written = [&](const zv::cab::Entry& e, const zv::cab::HeldBytes& b) {
      handed[zv::ToUtf8(e.name)].assign(b.bytes.begin(), b.bytes.end());
      holders.insert(b.owner.get());
    };
    ASSERT_TRUE(zv::cab::Iterate(
        cab,
        [&](const zv::cab::Entry& e, fs::path* target) -> UINT {
          *target = out / zv::ToUtf8(e.name);
          return FILEOP_DOIT;
        },
        nullptr, nullptr, hooks));
    for (const auto& [name, bytes] : files) {
      EXPECT_EQ(handed[name], bytes) << name;
      EXPECT_EQ(ReadAll(out / name), bytes) << name;
    }
    EXPECT_EQ(holders.size(), 1u);
  }
}

// Names that would climb out of the folder are refused before anything is written.
TEST_F(CabTest, ExtractAllRefusesEscapingNames) {
  const char16_t* bad[] = {u"..\\evil.txt", u"sub\\..\\..\\evil.txt", u"\\abs.txt", u"C:\\abs.txt"};
  for (const char16_t* name : bad) {
    std::vector<std::pair<std::u16string, fs::path>> list = {{u"fine.txt", sources_[2].second},
                                                             {name, sources_[2].second}};
    fs::path cab = dir_ / "evil.cab";
    std::string msg;
    ASSERT_TRUE(zv::cab::Create(cab, list, zv::cab::Compression::None, &msg)) << msg;
    fs::path out = dir_ / "deep" / "out";
    fs::remove_all(dir_ / "deep");
    EXPECT_FALSE(zv::cab::ExtractAll(cab, out, nullptr, &msg)) << zv::ToUtf8(name);
    EXPECT_EQ(GetLastError(), ERROR_BAD_PATHNAME);
    EXPECT_FALSE(fs::exists(dir_ / "deep")) << zv::ToUtf8(name);
    EXPECT_FALSE(fs::exists(dir_ / "evil.txt"));
    // The one file asked for by name can still be taken out to a chosen path.
    EXPECT_TRUE(zv::cab::Extract(cab, name, dir_ / "chosen.txt", &msg)) << msg;
    EXPECT_EQ(ReadAll(dir_ / "chosen.txt"), "note");
  }
  // A good cabinet with a sub-folder.
  std::vector<std::u16string> got;
  std::string msg;
  ASSERT_TRUE(zv::cab::ExtractAll(MakeCab(zv::cab::Compression::MSZIP), dir_ / "ok", &got, &msg)) << msg;
  EXPECT_EQ(ReadAll(dir_ / "ok" / "sub" / "note.txt"), "note");
  EXPECT_EQ(got.size(), files_.size());
}

// Creating a cabinet: a missing source or folder fails and leaves nothing.
TEST_F(CabTest, CreateFailures) {
  std::string msg;
  EXPECT_FALSE(zv::cab::Create(dir_ / "x.cab", {{u"a", dir_ / "src" / "none"}}, zv::cab::Compression::None, &msg));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(zv::cab::Create(dir_ / "nofolder" / "x.cab", sources_, zv::cab::Compression::None, &msg));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(fs::exists(dir_ / "x.cab"));
  // Replacing an existing cabinet.
  fs::path cab = MakeCab(zv::cab::Compression::None, "r.cab");
  ASSERT_TRUE(zv::cab::Create(cab, {sources_[2]}, zv::cab::Compression::MSZIP, &msg)) << msg;
  std::vector<zv::cab::Entry> entries;
  ASSERT_TRUE(zv::cab::List(cab, &entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, u"sub\\note.txt");
}

// Work files on another file system than the target are copied into place,
// still without a partial file.
TEST_F(CabTest, ExtractAcrossFileSystems) {
  struct stat shm {}, here {};
  if (stat("/dev/shm", &shm) != 0 || stat(dir_.c_str(), &here) != 0 || shm.st_dev == here.st_dev)
    GTEST_SKIP() << "no second file system for work files";
  fs::path cab = MakeCab(zv::cab::Compression::MSZIP);
  const InMemoryLimit throughTheFolder(0);
  std::string msg;
  bool ok = false;
  {
    const zv_test::ScopedEnv tmp("TMPDIR", "/dev/shm");
    ok = zv::cab::ExtractAll(cab, dir_ / "x", nullptr, &msg);
  }
  ASSERT_TRUE(ok) << msg;
  for (auto& [name, bytes] : files_) {
    std::string rel = zv::ToUtf8(name);
    std::replace(rel.begin(), rel.end(), '\\', '/');
    EXPECT_EQ(ReadAll(dir_ / "x" / rel), bytes) << rel;
  }
  int stray = 0;
  for (auto& e : fs::recursive_directory_iterator(dir_ / "x"))
    stray += e.path().filename().string().rfind('.', 0) == 0;
  EXPECT_EQ(stray, 0);
}

// Whether the cabinet library was loaded when the program started (before
// main): it is opened on the first cabinet call, not bound at start.
const bool gGcabAtStart = dlopen(ZV_GCAB_SONAME, RTLD_NOW | RTLD_NOLOAD) != nullptr;

TEST(CabLibrary, OpenedOnFirstUseWithAClearErrorWhenItCannotBe) {
  EXPECT_FALSE(gGcabAtStart);
  zv::cab::GcabLibrary lib;
  std::string why;
  // Libraries that are not there, and ones that are but lack the functions:
  // the reason names the library (and the first missing function).
  struct Case {
    const char *gio, *gcab, *why;
  } cases[] = {
      {"libzv-no-such-gio.so.0", ZV_GCAB_SONAME, "libzv-no-such-gio.so.0 could not be loaded"},
      {ZV_GIO_SONAME, "libzv-no-such-cabinet-library.so.0", "libzv-no-such-cabinet-library.so.0 could not be loaded"},
      {ZV_GIO_SONAME, "libm.so.6", "has no gcab_cabinet_new (libm.so.6)"},
      {"libm.so.6", ZV_GCAB_SONAME, "has no g_object_unref (libm.so.6)"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(zv::cab::OpenGcabLibrary(c.gio, c.gcab, lib, why)) << c.gio << " " << c.gcab;
    EXPECT_NE(std::string::npos, why.find(c.why)) << why;
    EXPECT_EQ(nullptr, lib.cabinet_extract);
    EXPECT_EQ(nullptr, lib.file_new_for_path);
  }
  // The build's libraries have them all, and a process opens them once.
  ASSERT_TRUE(zv::cab::OpenGcabLibrary(ZV_GIO_SONAME, ZV_GCAB_SONAME, lib, why)) << why;
  EXPECT_TRUE(why.empty());
  const zv::cab::GcabLibrary* once = zv::cab::Gcab();
  ASSERT_NE(nullptr, once) << zv::cab::GcabLoadError();
  EXPECT_EQ(once, zv::cab::Gcab());
  EXPECT_EQ(lib.cabinet_extract, once->cabinet_extract);
  EXPECT_EQ(lib.output_stream_close, once->output_stream_close);
}

// Run by the test below in a process of its own whose cabinet library is a
// library without its functions: every call fails with ERROR_MOD_NOT_FOUND
// and the reason, and nothing is written.
TEST(CabLibrary, CallsWithoutTheLibrary) {
  const char* cabText = std::getenv("ZV_CAB_TEST_WITHOUT_LIBRARY");
  if (!cabText) GTEST_SKIP() << "run by CabLibrary.CallsFailClearlyWithoutIt";
  const fs::path cab = cabText, dir = cab.parent_path();
  const std::string why = "the cabinet library has no gcab_cabinet_new (" ZV_GCAB_SONAME ")";
  std::string msg;
  std::vector<zv::cab::Entry> entries;
  SetLastError(NO_ERROR);
  EXPECT_FALSE(zv::cab::List(cab, &entries, &msg));
  EXPECT_EQ(DWORD(ERROR_MOD_NOT_FOUND), GetLastError());
  EXPECT_EQ(why, msg);
  msg.clear();
  SetLastError(NO_ERROR);
  EXPECT_FALSE(zv::cab::Create(dir / "new.cab", {{u"a.txt", cab}}, zv::cab::Compression::MSZIP, &msg));
  EXPECT_EQ(DWORD(ERROR_MOD_NOT_FOUND), GetLastError());
  EXPECT_EQ(why, msg);
  EXPECT_FALSE(fs::exists(dir / "new.cab"));
  msg.clear();
  EXPECT_FALSE(zv::cab::ExtractAll(cab, dir / "all", nullptr, &msg));
  EXPECT_EQ(DWORD(ERROR_MOD_NOT_FOUND), GetLastError());
  EXPECT_EQ(why, msg);
  EXPECT_FALSE(fs::exists(dir / "all"));
  EXPECT_FALSE(zv::cab::Extract(cab, u"a.txt", dir / "one.txt", &msg));
  EXPECT_EQ(DWORD(ERROR_MOD_NOT_FOUND), GetLastError());
  int asked = 0;
  EXPECT_FALSE(zv::cab::Iterate(
      cab, [&](const zv::cab::Entry&, fs::path*) -> UINT {
        ++asked;
        return FILEOP_SKIP;
      },
      [](const zv::cab::Entry&, const fs::path&, DWORD e) { return e; }, &msg));
  EXPECT_EQ(DWORD(ERROR_MOD_NOT_FOUND), GetLastError());
  EXPECT_EQ(0, asked);
  const std::u16string wide = zv::ToU16(cab.string());
  EXPECT_FALSE(SetupIterateCabinetW(
      reinterpret_cast<PCWSTR>(wide.c_str()), 0,
      [](PVOID c, UINT, UINT_PTR, UINT_PTR) -> UINT {
        ++*static_cast<int*>(c);
        return NO_ERROR;
      }, &asked));
  EXPECT_EQ(DWORD(ERROR_MOD_NOT_FOUND), GetLastError());
  EXPECT_EQ(0, asked);
  EXPECT_EQ(nullptr, zv::cab::Gcab());
  EXPECT_EQ(why, zv::cab::GcabLoadError());
}

TEST_F(CabTest, CallsFailClearlyWithoutTheLibrary) {
  const fs::path cab = MakeCab(zv::cab::Compression::MSZIP);
  // A folder the loader looks in first, whose cabinet library is the maths
  // library under the cabinet library's name.
  const fs::path libs = dir_ / "libs";
  fs::create_directories(libs);
  Dl_info info{};
  void* m = dlopen("libm.so.6", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(nullptr, m);
  void* cosine = dlsym(m, "cos");
  ASSERT_TRUE(cosine && dladdr(cosine, &info) && info.dli_fname);
  fs::create_symlink(info.dli_fname, libs / ZV_GCAB_SONAME);
  std::string out;
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(0, RunCmd({"env", "LD_LIBRARY_PATH=" + libs.string(), "ZV_CAB_TEST_WITHOUT_LIBRARY=" + cab.string(),
                       self, "--gtest_filter=CabLibrary.CallsWithoutTheLibrary"},
                      &out))
      << out;
  EXPECT_NE(std::string::npos, out.find("[  PASSED  ] 1 test")) << out;
}

}  // namespace
