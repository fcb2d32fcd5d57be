// The confidential job's password dialog as the spooler hook binds it by
// name: the block of common/job_password_block.h going in and coming back,
// a scripted OK and Cancel on the window system, no template, and the path
// without a desktop (the caller's name through the user-name rules, the
// installation's default password, and the cancel without one).  The
// password never reaches the trace log.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/job_password_block.h"
#include "platform/spool/spool.h"
#include "platform/window/input.h"
#include "ui/core/settingsvalues.h"
#include "common/audf.h"
#include "ui/framework/installservices.h"
#include "ui/framework/jobpassword.h"
#include "ui/module/tests/module_fixture.h"

namespace {

namespace jpb = zv::jpb;
using Block = std::array<uint8_t, jpb::kSize>;

Block MakeBlock(const std::string& password, const std::string& user, const std::string& job) {
    Block b{};
    // Raw copies: a text that fills its field carries no terminator.
    std::memcpy(b.data() + jpb::kPassword, password.data(), std::min(password.size(), jpb::kPasswordSize));
    std::memcpy(b.data() + jpb::kUserName, user.data(), std::min(user.size(), jpb::kUserNameSize));
    std::memcpy(b.data() + jpb::kJobName, job.data(), std::min(job.size(), jpb::kJobNameSize));
    return b;
}

struct Texts {
    std::string password, user, job;
    bool tailZero;
};
Texts Decode(const Block& b) {
    bool zero = true;
    for (size_t i = jpb::kReserved; i < jpb::kSize; ++i) zero = zero && b[i] == 0;
    return {jpb::ReadField(b.data(), jpb::kPasswordField), jpb::ReadField(b.data(), jpb::kUserNameField),
            jpb::ReadField(b.data(), jpb::kJobNameField), zero};
}

class PasswordDialog : public module_test::ZvuiModuleTest {
protected:
    void SetUp() override {
        ZvuiModuleTest::SetUp();
        if (HasFatalFailure()) return;
        dialog = reinterpret_cast<jpb::DispPasswordDialogFn>(GetProcAddress(module, "DispPasswordDialog"));
        ASSERT_NE(dialog, nullptr);
        zv::ClearInput();
        setenv("ZV_USER_NAME", "alice", 1);
        // The trace on: every line the calls write can be read back.
        HKEY key = nullptr;
        ASSERT_TRUE(DDI::OpenModelKey(settings_test::kDriver, &key));
        ZVAUDFCloseKey(key);
        ASSERT_TRUE(DDI::CIFAUDF().SetTraceMode(1));
    }
    void TearDown() override {
        zv::ClearInput();
        unsetenv("ZV_USER_NAME");
        ZvuiModuleTest::TearDown();
    }
    int Run(Block& b) {
        HANDLE h = OpenPrinterHandle(settings_test::kPrinter);
        EXPECT_NE(h, nullptr);
        const int answer = dialog(h, b.data(), nullptr);
        ClosePrinter(h);
        return answer;
    }
    // The dialog ends with the result (the OK button's own class comes with
    // the settings controls; until then the script ends the dialog).
    static void Script(int result) {
        zv::InputScript s;
        s.templateId = 1238;
        zv::InputStep end;
        end.op = zv::InputStep::End;
        end.value = result;
        s.steps.push_back(end);
        zv::SetDialogInput(s);
    }
    static std::string TraceLog() { return settings_test::ReadText(AppData() / "ZAVRO" / "PRINTER" / "trace.log"); }
    // The model's user-name item with rules of its own.
    void SetUserNameRules(const std::string& attributes) {
        const auto file = DriverFile("ZVP4500C.XML");
        std::string text = settings_test::ReadText(file);
        const std::string from = "<F a=\"600\" n=\"4\" j=\"6000\">\n      <D><C><E b=\"509\" a=\"2\"/></C></D>\n      <E a=\"0\" A=\"l\"";
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos);
        text.insert(at + from.size(), " " + attributes);
        settings_test::WriteText(file, text);
        install_test::StampKey(file);
    }

    jpb::DispPasswordDialogFn dialog = nullptr;
};

}  // namespace

TEST_F(PasswordDialog, ScriptedOkGivesTheTextsCutToTheirFields) {
    InstallDialogData();
    // Every field filled to its end: no terminators to stop a reader.
    const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
    Block b = MakeBlock("98765432", twenty, "jobnamejobname12");
    Script(1);
    ASSERT_EQ(Run(b), 1);
    const Texts t = Decode(b);
    EXPECT_EQ(t.user, twenty.substr(0, 15));
    EXPECT_EQ(t.job, "jobnamejobname1");
    EXPECT_EQ(t.password, "9876543");
    EXPECT_TRUE(t.tailZero);
    // Each field keeps its terminator.
    EXPECT_EQ(b[jpb::kPassword + 7], 0);
    EXPECT_EQ(b[jpb::kUserName + 15], 0);
    EXPECT_EQ(b[jpb::kJobName + 15], 0);
    EXPECT_EQ(TraceLog().find("9876543"), std::string::npos);
    EXPECT_NE(TraceLog().find("DispPasswordDialog"), std::string::npos);
}

TEST_F(PasswordDialog, CancelAndMissingTemplateLeaveTheBlock) {
    const Block given = MakeBlock("12", "bob", "report");
    InstallDialogData();
    {
        SCOPED_TRACE("no template");
        const auto file = DriverFile("ZVP4500D.XML");
        const std::string full = settings_test::ReadText(file);
        std::string text = full;
        const size_t from = text.find("<F a=\"1238\"");
        ASSERT_NE(from, std::string::npos);
        text.erase(from, text.find("</F>", from) + 4 - from);
        settings_test::WriteText(file, text);
        Block b = given;
        Script(1);
        EXPECT_EQ(Run(b), 0);
        EXPECT_EQ(b, given);
        settings_test::WriteText(file, full);
    }
    {
        SCOPED_TRACE("cancel");
        Block b = given;
        Script(2);
        EXPECT_EQ(Run(b), 2);
        EXPECT_EQ(b, given);
    }
    {
        SCOPED_TRACE("null block, null printer");
        EXPECT_EQ(dialog(nullptr, nullptr, nullptr), 2);
        Block b = given;
        EXPECT_EQ(dialog(nullptr, b.data(), nullptr), 2);
        EXPECT_EQ(b, given);
    }
}

TEST_F(PasswordDialog, WithoutDesktopTheBlockIsCompletedFromTheSetting) {
    InstallDialogData();
    struct Case {
        const char* what;
        const char* userName;  // ZV_USER_NAME
        std::string setting;   // the default password, empty: none
        Block given;
        int answer;
        Texts expect;
    } cases[] = {
        {"empty block", "alice", "4711", MakeBlock("", "", "job"), 1, {"4711", "alice", "job", true}},
        {"long user name cut to its field", "abcdefghijklmnopqrstu", "4711", MakeBlock("", "", ""), 1,
         {"4711", "abcdefghijklmno", "", true}},
        {"given texts stay", "alice", "4711", MakeBlock("99", "carol", ""), 1, {"99", "carol", "", true}},
        {"no default password: cancelled", "alice", "", MakeBlock("", "", "job"), 2, {"", "", "job", true}},
        {"a given password needs no default", "alice", "", MakeBlock("5", "", ""), 1, {"5", "alice", "", true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setenv("ZV_USER_NAME", c.userName, 1);
        ASSERT_TRUE(UIProc::WriteDefaultJobPassword(settings_test::kDriver, std::u16string(c.setting.begin(), c.setting.end())));
        Block b = c.given;
        EXPECT_EQ(Run(b), c.answer);
        const Texts t = Decode(b);
        EXPECT_EQ(t.password, c.expect.password);
        EXPECT_EQ(t.user, c.expect.user);
        EXPECT_EQ(t.job, c.expect.job);
        EXPECT_TRUE(t.tailZero);
        if (!c.setting.empty()) {
            EXPECT_EQ(TraceLog().find(c.setting), std::string::npos);
        }
    }
}

TEST_F(PasswordDialog, DefaultPasswordSettingTakesOnlyFourDigits) {
    const WCHAR* model = settings_test::kDriver;
    for (const char16_t* bad : {u"123", u"12345", u"12a4", u"\u0661234"}) EXPECT_FALSE(UIProc::WriteDefaultJobPassword(model, bad));
    std::string read;
    EXPECT_FALSE(UIProc::ReadDefaultJobPassword(model, &read));
    // A value written past the writer (by hand into the store) is ignored
    // unless it is four digits.
    HKEY key = nullptr;
    ASSERT_TRUE(DDI::OpenModelKey(model, &key));
    const std::u16string wrong = u"12 4";
    ZVAUDFSetValueEx(key, UIProc::kDefaultJobPasswordValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(wrong.c_str()),
                     DWORD((wrong.size() + 1) * 2));
    ZVAUDFCloseKey(key);
    EXPECT_FALSE(UIProc::ReadDefaultJobPassword(model, &read));
    EXPECT_TRUE(read.empty());
    ASSERT_TRUE(UIProc::WriteDefaultJobPassword(model, u"0042"));
    EXPECT_TRUE(UIProc::ReadDefaultJobPassword(model, &read));
    EXPECT_EQ(read, "0042");
    ASSERT_TRUE(UIProc::WriteDefaultJobPassword(model, u""));
    EXPECT_FALSE(UIProc::ReadDefaultJobPassword(model, &read));
}

TEST_F(PasswordDialog, CallersNameThroughTheUserNameRules) {
    // Class 2 (ASCII letters and digits), at most 6, characters above U+00FF
    // counting twice.
    SetUserNameRules("q=\"2\" r=\"6\" an=\"1\"");
    if (HasFatalFailure()) return;
    InstallDialogData();
    ASSERT_TRUE(UIProc::WriteDefaultJobPassword(settings_test::kDriver, u"1234"));
    const struct {
        const char* name;
        const char* expect;
    } cases[] = {
        {"alice", "alice"},
        {"alexander", "alexan"},        // shortened from its end to the limit
        {"al ice", "ZAVROUser"},        // a space is outside class 2
        {"al_ice", "ZAVROUser"},        // so is an underscore
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setenv("ZV_USER_NAME", c.name, 1);
        Block b = MakeBlock("", "", "");
        EXPECT_EQ(Run(b), 1);
        EXPECT_EQ(Decode(b).user, c.expect);
        EXPECT_EQ(Decode(b).password, "1234");
    }
}
