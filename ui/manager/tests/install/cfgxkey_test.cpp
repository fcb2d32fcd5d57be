// The CFGX file's check key and its waivers.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "ui/core/cfgxinstall.h"
#include "ui/manager/tests/install/install_fixture.h"

using namespace install_test;

namespace {

// Writes small files into the application data folder and runs the check key functions on them
// through one opened CfgxFileState. The key is sixteen column sums modulo 256, taken from offset
// 256 on and printed as two hex digits each, so the first 256 bytes can change without changing
// it. The tests use that to put different headers before one body, and compare computed keys with
// ScriptKey, which shares no code with the functions under test.
class CfgxKey : public InstallTest {
protected:
    // A file of `size` bytes whose first 256 bytes hold `header` (padded with
    // blanks) and the rest pseudo-random bytes.
    fs::path Make(const std::string& name, const std::string& header, size_t size, unsigned seed = 7) {
        std::string bytes(size, ' ');
        // Both lengths are cut to size, so a header longer than the file cannot make it grow.
        bytes.replace(0, std::min(header.size(), size), header.substr(0, size));
        std::mt19937 rng(seed);
        for (size_t i = 256; i < size; ++i) bytes[i] = static_cast<char>(rng() & 0xFF);
        fs::path p = AppData() / name;
        settings_test::WriteText(p, bytes);
        return p;
    }
    static std::u16string Win(const fs::path& p) { return zv::ToWindowsPath(p); }
};

}  // namespace

TEST_F(CfgxKey, ComputedKeyEqualsTheIndependentScript) {
    // After the 256 header bytes, 513 leaves one byte beyond the last full row of 16 and 527
    // leaves fifteen, so columns of unequal length are covered; 512 is the smallest size that
    // opens.
    for (size_t size : {512u, 513u, 527u, 4099u, 65536u, 200003u}) {
        fs::path p = Make("k.xml", "<n>", size, static_cast<unsigned>(size));
        CfgxFileState f;
        ASSERT_TRUE(CfgxFileOpen(&f, Win(p).c_str()));
        char key[48];
        ASSERT_TRUE(ComputeCfgxKey(&f, key));
        EXPECT_EQ(std::string(key), ScriptKey(p)) << size;
        std::string image = settings_test::ReadText(p);
        EXPECT_EQ(CfgxKeyOfImage(reinterpret_cast<const BYTE*>(image.data()), image.size()), ScriptKey(p));
    }
}

TEST_F(CfgxKey, ShortFilesCountAsMissing) {
    CfgxFileState f;
    EXPECT_EQ(CfgxFileOpen(&f, Win(Make("short.xml", "<ar a=\"x", 511)).c_str()), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    EXPECT_EQ(f.file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(CfgxFileOpen(&f, u"C:\\ProgramData\\no-such.xml"), 0);
    // Filled beforehand, so the empty string below shows that a failed call clears the buffer.
    char key[48] = "junk";
    EXPECT_EQ(ComputeCfgxKey(&f, key), 0);
    EXPECT_STREQ(key, "");
    // 512 bytes: the key covers the last 256.
    fs::path p = Make("exact.xml", "", 512);
    ASSERT_TRUE(CfgxFileOpen(&f, Win(p).c_str()));
    ASSERT_TRUE(ComputeCfgxKey(&f, key));
    std::string bytes = settings_test::ReadText(p);
    unsigned s0 = 0;
    // Offsets 256, 272 and so on up to 496 form column 0; a sum of 0x7A3 would give the digits A3.
    for (size_t i = 256; i < 512; i += 16) s0 += static_cast<unsigned char>(bytes[i]);
    char first[3];
    std::snprintf(first, sizeof first, "%02X", s0 & 0xFF);
    EXPECT_EQ(std::string(key, 2), first);
}

// Header variants against the same body.
TEST_F(CfgxKey, HeaderKeysAndWaivers) {
    fs::path body = Make("body.xml", "", 2048, 3);
    const std::string good = ScriptKey(body);
    std::string lower = good;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string bad = good;
    // Index 5 is the low digit of the third column; the swap makes it differ whatever it was.
    bad[5] = bad[5] == '0' ? '1' : '0';
    const std::string ja = "<as a=\"000000000000JA\"/>";  // "JA" 19 characters after "<as a="
    ASSERT_EQ(ja.substr(19, 2), "JA");
    struct Case {
        const char* what;
        std::string header;
        int marker;  // ReadCfgxHeaderKey
        int passes;  // CheckCfgxKey
    } cases[] = {
        {"matching key", "<n><ar a=\"" + good + "\"/>", 1, 1},
        {"single quote", "<n><ar a='" + good + "'/>", 1, 1},
        {"lower-case digits", "<n><ar a=\"" + lower + "\"/>", 1, 0},
        {"one digit wrong", "<n><ar a=\"" + bad + "\"/>", 1, 0},
        {"all-zero key waives", "<n><ar a=\"00000000000000000000000000000000\"/>", 1, 1},
        {"JA waiver", "<n><ar a=\"" + bad + "\"/>" + ja, 1, 1},
        {"JB is no waiver", "<n><ar a=\"" + bad + "\"/><as a=\"000000000000JB\"/>", 1, 0},
        {"no marker", "<n><ar b=\"" + bad + "\"/>", 0, 0},
    };
    for (const Case& c : cases) {
        std::string bytes = settings_test::ReadText(body);
        std::string header = c.header;
        // Exactly 256 bytes are replaced, so the body stays at its offset and good remains the
        // right key in every case.
        header.resize(256, ' ');
        bytes.replace(0, 256, header);
        fs::path p = AppData() / "case.xml";
        settings_test::WriteText(p, bytes);
        CfgxFileState f;
        ASSERT_TRUE(CfgxFileOpen(&f, Win(p).c_str())) << c.what;
        char key[48];
        EXPECT_EQ(ReadCfgxHeaderKey(&f, key), c.marker) << c.what;
        if (c.marker) {
            EXPECT_EQ(CheckCfgxKey(&f, key), c.passes) << c.what;
        } else {
            EXPECT_STREQ(key, "") << c.what;
        }
    }
}

TEST_F(CfgxKey, MarkerBeyondTheHeaderIsNotSeen) {
    std::string header(250, ' ');
    // The six marker characters fill offsets 250 to 255, so the opening quote and the digits fall
    // past the header.
    header += "<ar a=";
    fs::path p = Make("late.xml", header, 1024);
    CfgxFileState f;
    ASSERT_TRUE(CfgxFileOpen(&f, Win(p).c_str()));
    char key[48];
    EXPECT_EQ(ReadCfgxHeaderKey(&f, key), 1) << "the marker itself lies in the first 256 bytes";
    EXPECT_STREQ(key, "") << "nothing of the key lies there";
    // Finding a marker is not enough: an empty key is refused.
    EXPECT_EQ(CheckCfgxKey(&f, key), 0);
}
