// UI core 2 cache files: the layouts walked by an independent reader, values
// of the sample model worked out by hand, byte-for-byte round trips (table by
// table and through LoadCache and SaveCache), damaged and missing files,
// sub-folders, the store mode and the dumps.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>

#include "common/audf.h"
#include "platform/base/endian.h"
#include "ui/core/tests/uicore2/uicore2_fixture.h"

using namespace UICore;
using namespace uicore2_test;

namespace {

uint32_t G16(const std::vector<uint8_t>& b, size_t at) { return at + 2 <= b.size() ? zv::le::get16(b.data(), at) : 0xDEAD; }
uint32_t G32(const std::vector<uint8_t>& b, size_t at) { return at + 4 <= b.size() ? zv::le::get32(b.data(), at) : 0xDEAD; }

// Walks the records of a rule or attribute table by the layout alone and
// checks the header, the record order and the string section. Returns the
// list of record keys in file order.
std::vector<uint64_t> WalkImage(const std::u16string& tag, const std::vector<uint8_t>& b) {
    std::vector<uint64_t> keys;
    EXPECT_EQ(G32(b, 0), b.size()) << "total size";
    uint32_t n = G16(b, 8);
    size_t pos = tag.rfind(u"FuncInfo", 0) == 0 ? 12 : 10;
    for (uint32_t i = 0; i < n && pos < b.size(); ++i) {
        if (tag.rfind(u"FuncInfo", 0) == 0) {
            keys.push_back(G16(b, pos + 4));
            pos += 12 + 4 * G16(b, pos);
        } else if (tag.rfind(u"AttrInfo", 0) == 0) {
            keys.push_back((uint64_t{G16(b, pos + 2)} << 32) | G32(b, pos + 4));
            pos += 8 + 12 * G16(b, pos);
        } else if (tag == u"HideInfo" || tag == u"DisInfo") {
            keys.push_back((uint64_t{G16(b, pos + 2)} << 32) | G32(b, pos + 4));
            uint32_t groups = G16(b, pos);
            pos += 8;
            for (uint32_t g = 0; g < groups; ++g) pos += 2 + 8 * G16(b, pos);
        } else if (tag == u"RecoInfo") {
            keys.push_back((uint64_t{G16(b, pos + 2)} << 32) | G32(b, pos + 4));
            uint32_t pairs = G16(b, pos);
            pos += 8;
            for (uint32_t p = 0; p < pairs; ++p) pos += 4 + 8 * (G16(b, pos) + G16(b, pos + 2));
        } else if (tag == u"ProhInfo") {
            keys.push_back((uint64_t{G16(b, pos) & 1} << 63) | (uint64_t{G16(b, pos + 2)} << 32) | G32(b, pos + 4));
            pos += 10 + 8 * G16(b, pos + 8);
        }
    }
    EXPECT_EQ(G32(b, 4), pos) << "section offset = size of the main part";
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << "records in ascending key order";
    if (pos < b.size()) {
        EXPECT_EQ(G32(b, pos), b.size() - pos) << "section size";
        uint32_t count = G16(b, pos + 4);
        EXPECT_EQ(G16(b, pos + 6), 0u);
        size_t at = pos + 8;
        uint32_t last = 0;
        for (uint32_t i = 0; i < count && at < b.size(); ++i) {
            uint32_t id = G32(b, at);
            if (i) {
                EXPECT_LT(last, id) << "ids ascending";
            }
            last = id;
            uint32_t len = G32(b, at + 4);
            EXPECT_EQ(G16(b, at + 8 + len), 0u) << "terminator";
            at += 10 + len;
        }
        EXPECT_EQ(at, b.size());
    }
    return keys;
}

uint64_t Key(uint32_t fid, uint32_t iid) { return (uint64_t{fid} << 32) | iid; }

class Core2Cache : public Core2Folders {
protected:
    void SetUp() override {
        Core2Folders::SetUp();
        InstallSample(u"ZVP4500");
    }
    static std::vector<uint8_t> File(const std::u16string& tag, const char* model = "ZVP4500", const char* sub = nullptr) {
        return Bytes(CacheFile(model, tag, sub));
    }
};

ICFXClassInfo* TableOf(CUICore2& c, const std::u16string& tag) {
    ICFXClassInfo* all[] = {&c.subsetFunctions, &c.subsetAttributes, &c.functions,     &c.attributes,
                            &c.hideRules,       &c.disableRules,     &c.recommendations, &c.prohibitions,
                            &c.priorities,      &c.strings,          &c.model};
    for (ICFXClassInfo* t : all)
        if (tag == t->GetTagName()) return t;
    return nullptr;
}

}  // namespace

TEST_F(Core2Cache, LayoutsOfTheSampleModel) {
    for (const std::u16string& tag : Tags()) {
        SCOPED_TRACE(zv::ToUtf8(tag));
        ASSERT_TRUE(std::filesystem::exists(CacheFile("ZVP4500", tag)));
    }
    // Functions: the record of paper size, worked out from the XML.
    std::vector<uint8_t> f = File(u"FuncInfo");
    std::vector<uint64_t> fids = WalkImage(u"FuncInfo", f);
    EXPECT_EQ(G16(f, 10), 1u) << "version";
    ASSERT_FALSE(fids.empty());
    EXPECT_EQ(fids.front(), 200u);
    EXPECT_EQ(fids.back(), 1000u);
    EXPECT_EQ(fids.size(), 209u);  // count(//g/F[E]) of the model: the functions with items
    std::vector<uint8_t> rec200(f.begin() + 12, f.begin() + 12 + 12 + 40);
    std::vector<uint8_t> want200 = {10, 0, 0, 0, 200, 0, 0xB0, 0x04, 9, 0, 0, 0};
    for (uint32_t id : {9u, 1u, 5u, 7u, 11u, 13u, 20u, 27u, 28u, 256u})
        want200.insert(want200.end(), {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), 0, 0});
    EXPECT_EQ(rec200, want200);

    std::vector<uint8_t> f2 = File(u"FuncInfo2");
    std::vector<uint64_t> subset = WalkImage(u"FuncInfo2", f2);
    EXPECT_EQ(subset, (std::vector<uint64_t>{200, 201, 202, 226, 300, 501, 800, 801, 909}));

    WalkImage(u"AttrInfo", File(u"AttrInfo"));
    WalkImage(u"AttrInfo2", File(u"AttrInfo2"));
    EXPECT_EQ(WalkImage(u"HideInfo", File(u"HideInfo")),
              (std::vector<uint64_t>{Key(201, 259), Key(501, 1), Key(806, 2), Key(807, kFunctionItem), Key(824, 1),
                                     Key(824, 2), Key(824, 3), Key(824, kFunctionItem), Key(830, 1), Key(830, 2),
                                     Key(830, 3), Key(830, 4), Key(830, 5), Key(830, kFunctionItem)}));
    EXPECT_EQ(WalkImage(u"DisInfo", File(u"DisInfo")),
              (std::vector<uint64_t>{Key(212, kFunctionItem), Key(501, kFunctionItem), Key(502, kFunctionItem),
                                     Key(504, kFunctionItem), Key(522, kFunctionItem), Key(591, kFunctionItem),
                                     Key(600, kFunctionItem), Key(601, kFunctionItem), Key(602, kFunctionItem),
                                     Key(802, kFunctionItem)}));
    EXPECT_EQ(WalkImage(u"RecoInfo", File(u"RecoInfo")),
              (std::vector<uint64_t>{Key(503, 2), Key(507, 1), Key(507, 2)}));
    // Each pair keyed by the function that comes later in the priority list.
    EXPECT_EQ(WalkImage(u"ProhInfo", File(u"ProhInfo")),
              (std::vector<uint64_t>{Key(201, 258), Key(201, 259), Key(400, 3), Key(501, 1), Key(501, 2), Key(507, 1)}));

    // The hide rule of pages per sheet: one group, one negated condition.
    std::vector<uint8_t> h = File(u"HideInfo");
    size_t at = 10 + 8 + 2 + 8 + 8 + 2 * (2 + 8) + 8 + 2 + 8;  // after the first three keys
    EXPECT_EQ(std::vector<uint8_t>(h.begin() + at, h.begin() + at + 18),
              (std::vector<uint8_t>{1, 0, 0x27, 0x03, 0, 0, 0xFF, 0xFF, 1, 0, 1, 0, 0x26, 0x03, 3, 0, 0, 0}));
    // The relation of booklet on: two settings, one condition.
    std::vector<uint8_t> r = File(u"RecoInfo");
    size_t r507 = 10 + 8 + 4 + 8;
    EXPECT_EQ(std::vector<uint8_t>(r.begin() + r507, r.begin() + r507 + 36),
              (std::vector<uint8_t>{1, 0, 0xFB, 0x01, 1, 0, 0, 0, 2, 0, 1, 0,  //
                                    0, 0, 0xF5, 0x01, 1, 0, 0, 0,              // 501 = 1
                                    0, 0, 0x26, 0x03, 2, 0, 0, 0,              // 806 = 2
                                    0, 0, 0x16, 0x02, 1, 0, 0, 0}));           // while 534 = 1
    // The priority list as written in the model.
    std::vector<uint8_t> p = File(u"PrioInfo");
    std::vector<uint32_t> prio = {534, 541, 221, 200, 202, 201, 400, 507, 501, 806, 502, 522, 300};
    ASSERT_EQ(p.size(), 6 + 4 * prio.size());
    EXPECT_EQ(G32(p, 0), p.size());
    EXPECT_EQ(G16(p, 4), prio.size());
    for (size_t i = 0; i < prio.size(); ++i) EXPECT_EQ(G32(p, 6 + 4 * i), prio[i]);

    // The model record, byte by byte.
    std::vector<uint8_t> m = File(u"ModelInfo");
    std::vector<uint8_t> want(74, 0);
    auto p16 = [&](size_t o, uint16_t v) { zv::le::put16(want.data(), o, v); };
    auto p32 = [&](size_t o, uint32_t v) { zv::le::put32(want.data(), o, v); };
    p32(0, 74);
    p16(4, (1 << 10) | 9);
    p16(6, 1);
    p16(8, 1);
    p16(10, 0);
    p16(12, 2);
    p16(14, 1);
    p16(16, 3);
    p16(18, 45);
    p16(20, 1);
    p32(24, 1);
    p32(28, 1);
    p32(32, 0x10);  // dwCapabilities5: the spooler hook checks a confidential job's texts
    p32(36, 65536);
    for (int i = 0; i < 4; ++i) p16(40 + 2 * i, 50), p16(48 + 2 * i, 100);
    p32(56, 0x10001);
    p32(60, 0x20002);
    p32(64, 0x40004);
    p16(68, 1);
    p32(70, 0x10);  // dwUICapabilities1: the port monitor value is asked for
    EXPECT_EQ(m, want);

    // Strings: every language block holds the same number of strings.
    std::vector<uint8_t> s = File(u"StrInfo");
    EXPECT_EQ(G32(s, 0), s.size());
    uint32_t perLanguage = G16(s, 4), languages = G16(s, 6);
    EXPECT_EQ(languages, 2u);
    size_t pos = 8;
    std::vector<uint32_t> langIds;
    for (uint32_t l = 0; l < languages; ++l) {
        langIds.push_back(G32(s, pos));
        pos += 4;
        for (uint32_t i = 0; i < perLanguage; ++i) pos += 10 + G32(s, pos + 4);
    }
    EXPECT_EQ(pos, s.size());
    EXPECT_EQ(langIds, (std::vector<uint32_t>{0x407, 0x409}));
}

TEST_F(Core2Cache, EveryTableRoundTripsByteForByte) {
    for (const std::u16string& tag : Tags()) {
        SCOPED_TRACE(zv::ToUtf8(tag));
        std::vector<uint8_t> image = File(tag);
        CUICore2 core;
        ICFXClassInfo* t = TableOf(core, tag);
        ASSERT_EQ(t->LoadBinary(image.data(), image.size()), 1);
        EXPECT_EQ(t->SaveBinary(), image);
    }
    // Through the core: the full set with type 21, the subset with any other.
    {
        CUICore2 core;
        ASSERT_EQ(core.LoadCache(nullptr, u"ZVP4500", nullptr, 21, nullptr), 1);
        ASSERT_EQ(core.SaveCache(u"COPY21", nullptr), 1);
    }
    for (const char* tag : {"FuncInfo", "AttrInfo", "HideInfo", "DisInfo", "RecoInfo", "ProhInfo", "PrioInfo", "StrInfo",
                            "ModelInfo"})
        EXPECT_EQ(File(zv::ToU16(tag), "COPY21"), File(zv::ToU16(tag))) << tag;
    EXPECT_FALSE(std::filesystem::exists(CacheFile("COPY21", u"FuncInfo2")));
    {
        CUICore2 core;
        ASSERT_EQ(core.LoadCache(nullptr, u"ZVP4500", nullptr, 20, nullptr), 1);
        EXPECT_EQ(core.configType(), 20u);
        ASSERT_EQ(core.SaveCache(u"COPY20", nullptr), 1);
    }
    for (const char* tag : {"FuncInfo2", "AttrInfo2", "HideInfo", "StrInfo", "ModelInfo"})
        EXPECT_EQ(File(zv::ToU16(tag), "COPY20"), File(zv::ToU16(tag))) << tag;
    for (const char* tag : {"FuncInfo", "DisInfo", "RecoInfo", "ProhInfo", "PrioInfo"})
        EXPECT_FALSE(std::filesystem::exists(CacheFile("COPY20", zv::ToU16(tag)))) << tag;
}

TEST_F(Core2Cache, DamagedImagesAreRefused) {
    for (const std::u16string& tag : Tags()) {
        SCOPED_TRACE(zv::ToUtf8(tag));
        std::vector<uint8_t> good = File(tag);
        std::vector<std::vector<uint8_t>> bad;
        bad.push_back({});
        bad.push_back(std::vector<uint8_t>(good.begin(), good.end() - 1));  // cut short
        std::vector<uint8_t> longer = good;
        longer.push_back(0);
        bad.push_back(longer);  // total size no longer the image size
        std::vector<uint8_t> more = good;
        if (tag == u"StrInfo" || tag == u"PrioInfo")
            zv::le::put16(more.data(), 4, static_cast<uint16_t>(zv::le::get16(more.data(), 4) + 1));
        else if (tag != u"ModelInfo")
            zv::le::put16(more.data(), 8, static_cast<uint16_t>(zv::le::get16(more.data(), 8) + 1));
        if (tag != u"ModelInfo") bad.push_back(more);  // a count the image does not hold
        for (size_t i = 0; i < bad.size(); ++i) {
            CUICore2 core;
            ICFXClassInfo* t = TableOf(core, tag);
            EXPECT_EQ(t->LoadBinary(bad[i].data(), bad[i].size()), 0) << "case " << i;
            EXPECT_TRUE(t->SaveBinary().empty() || tag == u"ModelInfo") << "left empty";
        }
        CUICore2 core;
        EXPECT_EQ(TableOf(core, tag)->LoadBinary(nullptr, 0), 0);
    }
    // A string section whose size does not fill the rest of the image.
    std::vector<uint8_t> a = File(u"AttrInfo");
    size_t section = G32(a, 4);
    zv::le::put32(a.data(), section, G32(a, section) - 2);
    AttributeInfo t;
    EXPECT_EQ(t.LoadBinary(a.data(), a.size()), 0);

    // A damaged required file fails the cache load; the caller uses the XML.
    std::vector<uint8_t> h = File(u"HideInfo");
    h.pop_back();
    ASSERT_TRUE(zv::ReplaceFileAtomic(CacheFile("ZVP4500", u"HideInfo"), std::span<const uint8_t>(h.data(), h.size())));
    CUICore2 core;
    EXPECT_EQ(core.LoadCache(nullptr, u"ZVP4500", nullptr, 21, nullptr), 0);
    // So does a damaged optional one; a missing optional one does not.
    InstallSample(u"ZVP4500");
    ASSERT_TRUE(zv::ReplaceFileAtomic(CacheFile("ZVP4500", u"RecoInfo"), std::string_view("\x04\0\0\0", 4)));
    CUICore2 second;
    EXPECT_EQ(second.LoadCache(nullptr, u"ZVP4500", nullptr, 21, nullptr), 0);
    std::filesystem::remove(CacheFile("ZVP4500", u"RecoInfo"));
    CUICore2 third;
    EXPECT_EQ(third.LoadCache(nullptr, u"ZVP4500", nullptr, 21, nullptr), 1);
    EXPECT_TRUE(third.recommendations.pairs.empty());
    std::filesystem::remove(CacheFile("ZVP4500", u"StrInfo"));
    CUICore2 fourth;
    EXPECT_EQ(fourth.LoadCache(nullptr, u"ZVP4500", nullptr, 21, nullptr), 0) << "strings are required";
    CUICore2 fifth;
    EXPECT_EQ(fifth.LoadCache(nullptr, nullptr, nullptr, 21, nullptr), 0);
    EXPECT_EQ(fifth.LoadCache(nullptr, u"..", nullptr, 21, nullptr), 0);
}

TEST_F(Core2Cache, EmptyTablesWriteNoFileAndRemoveStaleOnes) {
    // A model without rules, prohibitions or priorities: no file for them, and
    // the files an earlier model left are gone.
    InstallSample(u"PLAIN");
    InstallText("PLAIN", R"(<n><g><F a="800" n="0" j="8000"><E a="1" A="l" j="8001"/><E a="2"/></F></g></n>)",
                R"(<y><F a="0x409" A="l"><E a="8000" w="Orientation"/><E a="8001" w="Portrait"/></F></y>)", {800});
    for (const char* tag : {"HideInfo", "DisInfo", "RecoInfo", "ProhInfo", "PrioInfo"})
        EXPECT_FALSE(std::filesystem::exists(CacheFile("PLAIN", zv::ToU16(tag)))) << tag;
    for (const char* tag : {"FuncInfo", "FuncInfo2", "AttrInfo", "AttrInfo2", "StrInfo", "ModelInfo"})
        EXPECT_TRUE(std::filesystem::exists(CacheFile("PLAIN", zv::ToU16(tag)))) << tag;
    // Without hide rules the model cannot be opened as UI core 2.
    CUICore2 core;
    EXPECT_EQ(core.LoadCache(nullptr, u"PLAIN", nullptr, 21, nullptr), 0);
    // With one, the optional tables stay empty.
    InstallText("PLAIN",
                R"(<n><g><F a="800" n="0" j="8000"><E a="1" A="l"/><E a="2"><H><C><E b="801" a="1"/></C></H></E></F>
                   <F a="801" n="0"><E a="1"><D><C><E b="800" a="2"/></C></D></E><E a="2" A="l"/></F></g></n>)");
    CUICore2 second;
    EXPECT_EQ(second.LoadCache(nullptr, u"PLAIN", nullptr, 21, nullptr), 1);
    std::vector<DWORD> prio;
    second.GetPriorityFunctionIds(prio);
    EXPECT_TRUE(prio.empty());
    EXPECT_EQ(second.IsItemVisible(800, 2, 1, 0), 1);
    EXPECT_EQ(second.SelectItemById(801, 1, 0, 0), 1);
    EXPECT_EQ(second.IsItemVisible(800, 2, 1, 0), 0);
    // Without a model name nothing is written.
    EXPECT_EQ(second.SaveCache(nullptr, nullptr), 0);
    EXPECT_EQ(second.SaveCache(u"", nullptr), 0);
}

// The bytes of a cache file are kept for the process while the file is the
// one they were read from: a rewrite by this process, a rewrite in place by
// another one (same inode and size, its modification time set back), a
// removal and a file made again are each seen at the next read.
TEST_F(Core2Cache, KeptFileBytesFollowEveryChangeOfTheFile) {
    const CDataFile df;
    const std::filesystem::path host = Bin("ZVP4500") / "Probe.bin";
    auto read = [&](std::vector<BYTE>* out) { return df.GetData(u"ZVP4500", u"Probe.bin", nullptr, out); };
    std::vector<BYTE> got;
    EXPECT_FALSE(read(&got)) << "no file yet";
    const std::vector<BYTE> first(4096, 0x11);
    ASSERT_EQ(df.OutputBytes(first.data(), first.size(), u"ZVP4500", u"Probe.bin", nullptr), 1);
    ASSERT_TRUE(read(&got));
    EXPECT_EQ(got, first);
    ASSERT_TRUE(read(&got));
    EXPECT_EQ(got, first) << "read again unchanged";
    const std::vector<BYTE> second(4096, 0x22);
    ASSERT_EQ(df.OutputBytes(second.data(), second.size(), u"ZVP4500", u"Probe.bin", nullptr), 1);
    ASSERT_TRUE(read(&got));
    EXPECT_EQ(got, second) << "replaced by this process";
    // Another process writes the file in place: the same inode and size, and
    // the old modification time put back; only the change time moves (the
    // child waits for the clock to move past the last write's time first).
    struct stat st {};
    ASSERT_EQ(stat(host.c_str(), &st), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        usleep(30000);
        const int fd = open(host.c_str(), O_WRONLY);
        const std::vector<BYTE> third(4096, 0x33);
        const bool wrote = fd >= 0 && write(fd, third.data(), third.size()) == ssize_t(third.size());
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        const bool timed = fd >= 0 && futimens(fd, times) == 0;
        _exit(wrote && timed && close(fd) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    struct stat now {};
    ASSERT_EQ(stat(host.c_str(), &now), 0);
    ASSERT_EQ(now.st_ino, st.st_ino);
    ASSERT_EQ(now.st_mtim.tv_nsec, st.st_mtim.tv_nsec);
    ASSERT_TRUE(read(&got));
    EXPECT_EQ(got, std::vector<BYTE>(4096, 0x33)) << "rewritten in place by another process";
    // Removed, and made again by another process.
    ASSERT_TRUE(std::filesystem::remove(host));
    EXPECT_FALSE(read(&got)) << "removed";
    pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(CDataFile().OutputBytes(first.data(), 100, u"ZVP4500", u"Probe.bin", nullptr) == 1 ? 0 : 1);
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(read(&got));
    EXPECT_EQ(got, std::vector<BYTE>(100, 0x11)) << "made again";
    // A core reads the tables of a rewritten model file, not the kept bytes.
    CUICore2 before;
    ASSERT_EQ(before.LoadCache(nullptr, u"ZVP4500", nullptr, 21, nullptr), 1);
    std::vector<BYTE> attrs = File(u"AttrInfo");
    CUICore2 edited;
    ASSERT_EQ(edited.LoadCache(nullptr, u"ZVP4500", nullptr, 21, nullptr), 1);
    ASSERT_EQ(edited.SetItemAttributeInt(200, 1, u"c", 4321), 1);
    ASSERT_EQ(edited.SaveCache(u"ZVP4500", nullptr), 1);
    EXPECT_NE(File(u"AttrInfo"), attrs);
    CUICore2 after;
    ASSERT_EQ(after.LoadCache(nullptr, u"ZVP4500", nullptr, 21, nullptr), 1);
    LONG width = 0;
    EXPECT_EQ(after.attributes.GetAttributeInt(200, 1, u"c", &width), 1);
    EXPECT_EQ(width, 4321);
}

TEST_F(Core2Cache, SubFolders) {
    InstallSample(u"ZVP4500", u",,SRV,P1");
    for (const std::u16string& tag : Tags())
        EXPECT_EQ(File(tag, "ZVP4500", ",,SRV,P1"), File(tag)) << zv::ToUtf8(tag);
    CUICore2 core;
    EXPECT_EQ(core.LoadCache(nullptr, u"ZVP4500", nullptr, 21, u",,SRV,P1"), 1);
    CUICore2 other;
    EXPECT_EQ(other.LoadCache(nullptr, u"ZVP4500", nullptr, 21, u"P2"), 0);
    CUICore2 escape;
    EXPECT_EQ(escape.LoadCache(nullptr, u"ZVP4500", nullptr, 21, u"..\\..\\ZVP4500\\CFGXBIN"), 0);
    EXPECT_EQ(escape.SaveCache(u"ZVP4500", u"a\\b"), 1) << "the failed writes do not change the result";
    EXPECT_FALSE(std::filesystem::exists(Bin("ZVP4500") / "a"));
}

TEST_F(Core2Cache, FieldsTheFormatNarrowsOrKeeps) {
    InstallText("EDGE", R"(<n><g>
      <F a="501" n="0"><E a="1" A="l" abc="7" xy="8"/><E a="2"><D><C><E b="600" a="0"><y>typed text</y></E></C></D></E></F>
      <F a="502" n="0"><E a="1" A="l"><R><E b="600" a="0"><y>set me</y></E><C><E b="600" a="0"><y>when</y></E></C></R></E>
        <E a="2"><H><C><E b="501" a="1"/></C></H></E></F>
      <F a="600" n="4"><E a="0" A="l"><y/></E></F>
    </g><j><F a="501"/></j><k><l><E b="501" a="70000"/><E b="502" a="2"/></l></k></n>)");
    CUICore2 core;
    ASSERT_EQ(core.LoadCache(nullptr, u"EDGE", nullptr, 21, nullptr), 1);
    // A three-character name comes back with its first two.
    std::u16string name, value;
    ASSERT_EQ(core.GetItemStrings(501, 1, 1, &name, &value), 1);
    EXPECT_EQ(name, u"ab");
    EXPECT_EQ(value, u"7");
    // A disable condition keeps its text mark; a relation's does not.
    const auto* groups = core.disableRules.FindGroups(501, 2);
    ASSERT_NE(groups, nullptr);
    ASSERT_EQ(groups->size(), 1u);
    EXPECT_TRUE(CondIsText((*groups)[0][0]));
    EXPECT_EQ(core.disableRules.strings.at(CondItem((*groups)[0][0])), u"typed text");
    const auto& pairs = core.recommendations.pairs.at(MakeRuleKey(502, 1));
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_FALSE(CondIsText(pairs[0].settings[0]));
    EXPECT_FALSE(CondIsText(pairs[0].conditions[0]));
    // A prohibition on item 70000 keeps its item.
    const auto* partners = core.prohibitions.FindPartners(502, 2);
    ASSERT_NE(partners, nullptr);
    EXPECT_EQ(CondItem((*partners)[0]), 70000u);
    EXPECT_EQ(core.prohibitions.FindPartners(502, 1), nullptr);
}

TEST_F(Core2Cache, StringsOfLanguagesWithDifferentCounts) {
    StringInfo s;
    s.AddString(0x409, 1, u"One");
    s.AddString(0x409, 2, u"Two");
    s.AddString(0x407, 2, u"Zwei");
    s.AddString(0x407, 2, u"ignored: the first text wins");
    s.AddString(0x411, 3, u"\u4E09");
    std::vector<BYTE> image = s.SaveBinary();
    EXPECT_EQ(G16(image, 4), 3u) << "the union of the ids";
    EXPECT_EQ(G16(image, 6), 3u);
    StringInfo back;
    ASSERT_EQ(back.LoadBinary(image.data(), image.size()), 1);
    EXPECT_EQ(back.strings, s.strings);
    EXPECT_EQ(back.languages, (std::vector<DWORD>{0x407, 0x409, 0x411}));
    EXPECT_EQ(back.SaveBinary(), image);
}

TEST_F(Core2Cache, StoreMode) {
    std::vector<uint8_t> image = File(u"PrioInfo");
    CDataFile store(1);
    ASSERT_EQ(store.OutputData(image.data(), u"ZVP4500", u"PrioInfo.bin", 0, nullptr), 1);
    std::vector<BYTE> back;
    ASSERT_TRUE(store.GetData(u"ZVP4500", u"PrioInfo.bin", nullptr, &back));
    EXPECT_EQ(back, image);
    EXPECT_FALSE(store.GetData(u"ZVP4500", u"Other.bin", nullptr, &back));
    EXPECT_FALSE(store.GetData(u"NOMODEL", u"PrioInfo.bin", nullptr, &back));
    EXPECT_EQ(store.OutputData(nullptr, u"ZVP4500", u"PrioInfo.bin", 0, nullptr), 0);
    // File mode: an empty file is no image.
    CDataFile files(0);
    ASSERT_TRUE(zv::ReplaceFileAtomic(CacheFile("ZVP4500", u"Empty"), std::string_view()));
    EXPECT_FALSE(files.GetData(u"ZVP4500", u"Empty.bin", nullptr, &back));
    EXPECT_FALSE(files.GetData(u"ZVP4500", u"..", nullptr, &back));
    EXPECT_EQ(files.OutputData(image.data(), u"ZVP4500", u"a/b.bin", 0, nullptr), 0);
}

TEST_F(Core2Cache, Dumps) {
    CUICore2 core;
    ASSERT_EQ(core.LoadCache(nullptr, u"ZVP4500", nullptr, 21, nullptr), 1);
    ASSERT_EQ(core.DumpTables(u"ZVP4500", 0), 1);
    auto text = [&](const char* tag) {
        std::vector<uint8_t> b = Bytes(Bin("ZVP4500") / (std::string(tag) + ".txt"));
        return std::string(b.begin(), b.end());
    };
    EXPECT_EQ(text("PrioInfo"), "Priority:(534,541,221,200,202,201,400,507,501,806,502,522,300,)\r\n");
    EXPECT_NE(text("FuncInfo").find("FunctionInfo:Version.1\r\nFunctionID:200 Item:(*9,1,5,7,11,13,20,27,28,256,)\r\n"),
              std::string::npos);
    EXPECT_NE(text("FuncInfo").find("FunctionID:300 Item:$(*1,999,)\r\n"), std::string::npos);
    EXPECT_NE(text("HideInfo").find("FunctionID:501 ItemID:1 Hide:(C:((202:5),)C:((202:6),))\r\n"), std::string::npos);
    EXPECT_NE(text("HideInfo").find("FunctionID:807 ItemID:-65536 Hide:(C:(!(806:3),))\r\n"), std::string::npos);
    EXPECT_NE(text("RecoInfo").find("FunctionID:507 ItemID:1 Recommend:(E:((501:1),(806:2),),C:((534:1),)\t)\r\n"),
              std::string::npos);
    EXPECT_NE(text("ProhInfo").find("Prohibit:\r\n201:258 (200:20,200:27,)\r\n"), std::string::npos);
    EXPECT_NE(text("ModelInfo").find("LogPrinter:\r\n\twLangID:409\r\n"), std::string::npos);
    EXPECT_NE(text("ModelInfo").find("\tdwDotCorrectInfo(600dpi):0x20002\r\n"), std::string::npos);
    EXPECT_NE(text("StrInfo").find("LangID:0409(\r\n\t1200:Paper Size\r\n"), std::string::npos);
    EXPECT_NE(text("AttrInfo").find("FunctionID:200 ItemID:9 Attribute:(A=0(l) j=1209 bf=9 c=2100 "), std::string::npos);
    // An empty table dumps to an empty file.
    HideInfo none(0);
    ASSERT_EQ(none.Dump(u"ZVP4500", 0), 1);
    EXPECT_TRUE(std::filesystem::exists(Bin("ZVP4500") / "DisInfo.txt"));
    EXPECT_EQ(text("DisInfo"), "");
    EXPECT_EQ(none.Dump(u"ZVP4500", 1), 1) << "message boxes are off";
}
