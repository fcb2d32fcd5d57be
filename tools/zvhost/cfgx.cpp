// zvhost cfgx: plays a configuration tool of the CFGX SDK interface.  It
// loads the configuration module that the INI names as its SDK module (from
// the INI's folder), opens one handle on the INI and the configuration
// folder, runs the steps in order, printing each result by its name, and
// closes the handle.  The first step that fails ends the run (exit 3).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/ini.h"
#include "platform/base/strings.h"
#include "platform/module/module.h"
#include "ui/module/toolexports.h"

#include "tools/zvhost/host.h"

namespace zvhost {
namespace {

namespace abi = zv::toolabi;

const char* kCfgxUsage =
    "  cfgx INI CONFIG-FOLDER STEP...\n"
    "                      a configuration tool's session on a model's CFGX files: the\n"
    "                      INI's CFGXSDKSubModule (beside the INI) opens one handle and\n"
    "                      runs the steps in order, each result printed by its name:\n"
    "                        get-state D C | state D C S | state-only D C S |\n"
    "                        function-state D C S   (D dialog, C control or 0, S 1 shown,\n"
    "                                                2 disabled, 3 hidden)\n"
    "                        default F VALUE [--text] [--check] [--propagate]\n"
    "                        default F --switches ID:ON,... [--check] [--propagate]\n"
    "                        default-from PRINTER DEVMODE-FILE\n"
    "                        version N [TEXT]        (N 0 or 1; with TEXT it is set)\n"
    "                        save FOLDER\n";

// Needed by the version step, whose text is optional: the word after its number is looked up here
// to tell a text from the next step. A new step must be added here as well as to the chain in
// RunCfgx, or version would take its name for a text.
const std::set<std::string>& CfgxStepNames() {
    static const std::set<std::string> names = {"get-state", "state",        "state-only", "function-state",
                                                "default",   "default-from", "version",    "save"};
    return names;
}

// Names the results of the calls that answer 0 for success, opening the handle included. A code
// without a case is still shown, because the callers print the number beside the name.
const char* CfgxResultName(int r) {
    switch (r) {
    case 0: return "success";
    case -1: return "no such folder";
    case -2: return "default not changeable";
    case -3: return "no UI manager";
    case -4: return "wrong value kind";
    case -5: return "a dialog cannot be disabled";
    case -6: return "text longer than 30 characters";
    case -7: return "copying the CFGX files failed";
    case -8: return "printer cannot be opened";
    case -101: return "refused by the rules";
    case -1001: return "bad argument";
    case -1002: return "out of memory or no UI manager made";
    case -2000: return "the model data lacks what the call needs";
    default: return "unknown result";
    }
}

// One int carries either a state or an error here: 1 to 3 are states, and the rest is passed on to
// the result names, so -1001 reads "bad argument".
const char* CfgxStateName(int s) {
    switch (s) {
    case 1: return "shown";
    case 2: return "disabled";
    case 3: return "hidden";
    default: return CfgxResultName(s);
    }
}

// Base 0 lets the prefix choose the radix: "16", "0x10" and "020" all give 16. The end pointer
// must reach the terminator, so "12a" is refused, and the separate test for empty text is needed
// because strtol would read it as 0 with nothing left over. cmd serves only the message.
int CfgxNumber(const std::string& cmd, const std::string& text) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 0);
    if (text.empty() || *end != 0) Fail(1, cmd + ": not a number: " + text);
    return int(v);
}

// The path is made absolute first because the module and the profile calls get it without knowing
// the tool's working folder. If that fails, the path is converted as given.
std::u16string CfgxWinPath(const std::string& path) {
    std::error_code ec;
    const fs::path p = fs::absolute(path, ec);
    std::u16string w = zv::ToWindowsPath(ec ? fs::path(path) : p);
    // A trailing separator is the caller's to give: keep it.
    if (!path.empty() && (path.back() == '/' || path.back() == '\\') && !w.empty() && w.back() != u'\\')
        w += u'\\';
    return w;
}

// Every pointer is filled by CfgxBind before the handle is opened, so the steps call them without
// testing for null. The three state setters share one signature, which lets RunCfgx pick among
// them with a single call.
struct CfgxBound {
    abi::CfgxInitSubFn init = nullptr;
    abi::CfgxExitSubFn exit = nullptr;
    abi::CfgxGetControlStateSubFn getState = nullptr;
    abi::CfgxSetStateSubFn state = nullptr, stateOnly = nullptr, functionState = nullptr;
    abi::CfgxGetVersionStringSubFn getVersion = nullptr;
    abi::CfgxSetVersionStringSubFn setVersion = nullptr;
    abi::CfgxSetDefaultSubFn setDefault = nullptr;
    abi::CfgxSetDefaultByDevmodeSubFn setDefaultFrom = nullptr;
    abi::CfgxSaveSubFn save = nullptr;
};

// F is deduced from the field passed in, so the field's type decides how the export is called;
// name and field must belong together, as the cast checks nothing. A missing export ends the run
// even if no step would use it.
template <typename F>
void CfgxBind(HMODULE module, const char* name, F* out) {
    *out = reinterpret_cast<F>(GetProcAddress(module, name));
    if (*out == nullptr) Fail(3, std::string("cfgx: the configuration module has no ") + name);
}

int RunCfgx(const std::vector<std::string>& args) {
    const std::string cmd = "cfgx";
    if (args.size() < 3) Fail(1, std::string("usage:\n") + kCfgxUsage);
    const std::u16string ini = CfgxWinPath(args[0]);
    const std::u16string config = CfgxWinPath(args[1]);
    // The same INI is kept in two forms: the host path for the file test and the parent folder,
    // the Windows path for the profile and module calls.
    const fs::path iniHost = zv::MapPath(std::u16string_view(ini));
    std::error_code ec;
    if (!fs::is_regular_file(iniHost, ec)) Fail(2, cmd + ": no INI file " + args[0]);
    WCHAR module[MAX_PATH] = {};
    GetPrivateProfileStringW(kSection, u"CFGXSDKSubModule", u"", module, MAX_PATH, ini.c_str());
    const std::u16string moduleName(module);
    // Only a bare file name is accepted, since it is joined to the INI's folder below; a separator
    // in it could lead to a module elsewhere. An absent key gives the empty default and is refused
    // too.
    if (moduleName.empty() || moduleName.find_first_of(u"\\/") != std::u16string::npos)
        Fail(2, cmd + ": the INI names no plain CFGXSDKSubModule");
    const std::u16string modulePath = zv::ToWindowsPath(iniHost.parent_path()) + u"\\" + moduleName;
    HMODULE lib = LoadLibraryW(modulePath.c_str());
    if (lib == nullptr) Fail(3, cmd + ": the module " + ToUtf8(modulePath) + " cannot be loaded");
    // Declared before Close, so it is destroyed after it: the exit function lives in this module
    // and must run while the module is still loaded.
    struct Unload {
        HMODULE m;
        ~Unload() { FreeLibrary(m); }
    } unload{lib};

    CfgxBound f;
    CfgxBind(lib, "ZV_CFGXInitSub", &f.init);
    CfgxBind(lib, "ZV_CFGXExitSub", &f.exit);
    CfgxBind(lib, "ZV_CFGXGetControlStateSub", &f.getState);
    CfgxBind(lib, "ZV_CFGXSetControlStateSub", &f.state);
    CfgxBind(lib, "ZV_CFGXSetControlStateOnlySub", &f.stateOnly);
    CfgxBind(lib, "ZV_CFGXSetFunctionStateSub", &f.functionState);
    CfgxBind(lib, "ZV_CFGXGetVersionStringSub", &f.getVersion);
    CfgxBind(lib, "ZV_CFGXSetVersionStringSub", &f.setVersion);
    CfgxBind(lib, "ZV_CFGXSetDefaultSub", &f.setDefault);
    CfgxBind(lib, "ZV_CFGXSetDefaultByDevmodeSub", &f.setDefaultFrom);
    CfgxBind(lib, "ZV_CFGXSaveSub", &f.save);

    void* handle = nullptr;
    const int opened = f.init(&handle, ini.c_str(), config.c_str());
    // Printed before the test, so that a refused opening also shows its code and name.
    std::printf("open: %d (%s)\n", opened, CfgxResultName(opened));
    if (opened != 0) Fail(3, cmd + ": the handle was not opened");
    struct Close {
        abi::CfgxExitSubFn exit;
        void* h;
        ~Close() { exit(h); }
    } close{f.exit, handle};

    // Steps begin after the INI and the folder. From here on i is the next unread word; each
    // branch must move it past its own values, or the loop would take them for steps.
    size_t i = 2;
    // Called once the step's name has been consumed, so i stands on the first value. For "INI
    // FOLDER state 5 3" there are 5 words and i is 3; 3 + 3 exceeds 5, and the step is refused
    // before args is read out of range.
    auto need = [&](size_t n, const std::string& step) {
        if (i + n > args.size()) Fail(1, cmd + ": " + step + " needs " + std::to_string(n) + " values");
    };
    while (i < args.size()) {
        const std::string step = args[i++];
        int r = 0;
        std::string shown;
        if (step == "get-state") {
            need(2, step);
            r = f.getState(handle, CfgxNumber(cmd, args[i]), CfgxNumber(cmd, args[i + 1]));
            shown = step + " " + args[i] + " " + args[i + 1] + ": " + std::to_string(r) + " (" + CfgxStateName(r) + ")";
            i += 2;
        } else if (step == "state" || step == "state-only" || step == "function-state") {
            need(3, step);
            const abi::CfgxSetStateSubFn fn = step == "state" ? f.state : step == "state-only" ? f.stateOnly
                                                                                               : f.functionState;
            r = fn(handle, CfgxNumber(cmd, args[i]), CfgxNumber(cmd, args[i + 1]), CfgxNumber(cmd, args[i + 2]));
            shown = step + " " + args[i] + " " + args[i + 1] + " " + args[i + 2];
            i += 3;
        } else if (step == "default") {
            need(1, step);
            const DWORD fid = DWORD(CfgxNumber(cmd, args[i++]));
            std::string value;
            bool text = false, check = false, propagate = false, switches = false;
            // The word after F is taken as the value whatever it looks like, so "-1" or a text
            // starting with dashes can be given. Only --switches is left for the option loop, as
            // its list stands in for the value.
            if (i < args.size() && args[i] != "--switches") value = args[i++];
            std::vector<DWORD> pairs;
            // Options run until the first word without leading dashes, which is the next step's
            // name.
            while (i < args.size() && args[i].rfind("--", 0) == 0) {
                const std::string opt = args[i++];
                if (opt == "--text") text = true;
                else if (opt == "--check") check = true;
                else if (opt == "--propagate") propagate = true;
                else if (opt == "--switches" && i < args.size()) {
                    switches = true;
                    std::string list = args[i++];
                    size_t at = 0;
                    // "5:1,6:0" yields the pairs 5,1 and 6,0: the first comma is at 3, so at
                    // becomes 4, and the second search finds none and is cut to the length 7,
                    // which puts at on 8 and ends the loop. As at may equal the length, an empty
                    // list or a trailing comma gives an empty pair, which is refused for lacking a
                    // colon.
                    while (at <= list.size()) {
                        const size_t comma = std::min(list.find(',', at), list.size());
                        const std::string pair = list.substr(at, comma - at);
                        const size_t colon = pair.find(':');
                        if (colon == std::string::npos) Fail(1, cmd + ": a switch is ID:ON, not " + pair);
                        pairs.push_back(DWORD(CfgxNumber(cmd, pair.substr(0, colon))));
                        pairs.push_back(DWORD(CfgxNumber(cmd, pair.substr(colon + 1))));
                        at = comma + 1;
                    }
                } else {
                    Fail(1, cmd + ": unknown option of default: " + opt);
                }
            }
            const std::u16string wide = ToU16(value);
            // The argument after the data tells the module its kind: 3 for switch pairs, 2 for
            // text, 1 for a number. The count that follows is in pairs, characters or 1, so four
            // DWORDs are passed as 2. pairs and wide travel as plain integers and must stay alive
            // until the call returns.
            if (switches) r = f.setDefault(handle, fid, INT_PTR(pairs.data()), 3, int(pairs.size() / 2), check, propagate);
            else if (text) r = f.setDefault(handle, fid, INT_PTR(wide.data()), 2, int(wide.size()), check, propagate);
            else if (value.empty()) Fail(1, cmd + ": default " + std::to_string(fid) + " needs a value");
            else r = f.setDefault(handle, fid, INT_PTR(CfgxNumber(cmd, value)), 1, 1, check, propagate);
            shown = step + " " + std::to_string(fid);
        } else if (step == "default-from") {
            need(2, step);
            const std::vector<uint8_t> devmode = ReadDevmodeFile(args[i + 1]);
            r = f.setDefaultFrom(handle, ToU16(args[i]).c_str(), reinterpret_cast<const DEVMODEW*>(devmode.data()));
            shown = step + " " + args[i];
            i += 2;
        } else if (step == "version") {
            need(1, step);
            const int index = CfgxNumber(cmd, args[i++]);
            // "version 0 save OUT" reads version 0 and then saves, since save is a step name;
            // "version 0 1.2" sets the text 1.2.
            if (i < args.size() && CfgxStepNames().count(args[i]) == 0) {
                const std::u16string text = ToU16(args[i++]);
                r = f.setVersion(handle, text.c_str(), index);
                shown = "version " + std::to_string(index) + " set";
            } else {
                // The call without a buffer asks for the length; a length of 5 then gets 6
                // characters, one for the terminator, and the buffer starts zeroed.
                r = f.getVersion(handle, nullptr, 0, index);
                if (r >= 0) {
                    std::vector<WCHAR> buffer(size_t(r) + 1, 0);
                    r = f.getVersion(handle, buffer.data(), r + 1, index);
                    std::printf("version %d: %s\n", index, ToUtf8(buffer.data()).c_str());
                    // Skips the common check below, where a length other than 0 would count as a
                    // failure. A negative answer to the first call does go there.
                    continue;
                }
                shown = "version " + std::to_string(index);
            }
        } else if (step == "save") {
            need(1, step);
            r = f.save(handle, CfgxWinPath(args[i]).c_str());
            shown = step + " " + args[i];
            ++i;
        } else {
            Fail(1, cmd + ": unknown step " + step + "\nusage:\n" + kCfgxUsage);
        }
        // get-state answers with a positive state, so only a negative result is a failure; for the
        // other steps that arrive here anything but 0 is one. Results are printed first, so the
        // failing step is still shown.
        if (step == "get-state") {
            std::printf("%s\n", shown.c_str());
            if (r < 0) Fail(3, cmd + ": " + step + " failed");
        } else {
            std::printf("%s: %d (%s)\n", shown.c_str(), r, CfgxResultName(r));
            if (r != 0) Fail(3, cmd + ": " + step + " failed");
        }
    }
    return 0;
}

CommandRegistrar cfgxCmd{{"cfgx", kCfgxUsage, 46, false, RunCfgx}};

}  // namespace
}  // namespace zvhost
