// zvhost forms: the resident forms of a printer from the command line: the
// form files of a folder, one form file's header, the printer's port
// classification, the forms stored in the printer (SNMP or the job-language
// inquiry, through the bidirectional library the driver INI names under
// QKAPIModule, loaded from the driver's folder only), a file of the
// printer's web server, and the preset files.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string.h>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/inet/inet.h"
#include "tools/zvhost/formproduct.h"
#include "tools/zvhost/host.h"
#include "ui/forms/formfile.h"
#include "ui/forms/formfolder.h"
#include "ui/forms/formnames.h"
#include "ui/forms/formpresets.h"
#include "ui/forms/portclass.h"
#include "ui/forms/portnames.h"
#include "ui/forms/printerforms.h"
#include "ui/forms/webfile.h"
#include "platform/base/dialog_results.h"
#include "platform/window/dialog.h"
#include "platform/window/input.h"
#include "platform/window/menu.h"
#include "platform/window/render.h"
#include "platform/window/window.h"
#include "ui/datamgr/datamgr.h"
#include "ui/formdlg/formdialogs.h"
#include "ui/formdlg/formimage.h"
#include "ui/controls/factory.h"
#include "ui/framework/comctrl.h"
#include "ui/formdlg/formcontrols.h"
#include "ui/formdlg/formedit.h"
#include "ui/formdlg/formjobs.h"
#include "ui/formdlg/formregjobs.h"
#include "ui/formdlg/weblogin.h"
#include "ui/formdlg/formsettings.h"
#include "ui/framework/modaldlg.h"
#include "ui/framework/uiprocmgr.h"
#include "ui/printer/formchannel.h"

namespace zvhost {
namespace {

// Runs the subcommands of zvhost forms against one printer and prints what they find or did.
// FormsCommand tests that the printer opens, then picks a handler by the second argument; the
// handlers read their own options from the third on. Fail does not return and its number is the
// exit code: in broad terms 1 for arguments, 2 for files and folders, 3 for the printer side, 4
// for no internet handle. Handlers that need the UI core open a Printer, a manager on its handle,
// and often a page on that manager. Dialogs and message boxes run without a person, so their
// answers are queued before the call and the events read after it.
const char kFormsUsage[] =
    "usage: zvhost forms PRINTER folder [DIR] [--colour N] [--max-dpi N] [--names] | show FILE | classify |\n"
    "       printer-list [--all] | fetch URL OUT |\n"
    "       presets [--kind 1|5] [--folder DIR] [--add NAME | --update NAME | --delete NAME]\n"
    "               [--first FORM FILE] [--second FORM FILE] |\n"
    "       items [--call-type N] | sample NAME --mode 0|1|2 | overlay-list [--yes] | apply FILE |\n"
    "       preview NAME [--size WxH] --png FILE | login [--password-file FILE] |\n"
    "       delete NAME... | --all [--colour 1|2] [--password-file FILE] |\n"
    "       register FILE... [--password-file FILE] |\n"
    "       edit FILE [--description TEXT] [--listed yes|no] [--kind 1|2] [--value N] |\n"
    "       caps | spec [--out FILE] | fit W H PW PH [TW TH] MODE | face NAME | base --out FILE";

// The full path of the bidirectional library of the printer's driver.
std::u16string LibraryOf(const std::string& printer) {
    Printer pr(ToU16(printer));
    DWORD err = 0;
    auto info = QueryDriverInfo2(pr.get(), err);
    if (err || info.empty()) Fail(3, "the printer's driver: " + Win32Text(err));
    // The strings of DRIVER_INFO_2W lie in the same buffer as the structure, so info has to stay
    // alive until the path has been copied into ini. A null data file becomes an empty text and is
    // refused below.
    const auto* di = reinterpret_cast<const DRIVER_INFO_2W*>(info.data());
    const std::u16string ini = di->pDataFile != nullptr ? di->pDataFile : u"";
    if (ini.empty()) Fail(3, "the printer's driver names no INI");
    // The library is looked for beside the INI: for C:\drv\MODEL.INI the folder passed is C:\drv,
    // without the last backslash. The name itself is read from the INI's QKAPIModule entry.
    const std::u16string library =
        ::Printer::QkapiPath(ini.substr(0, ini.find_last_of(u'\\')), u"", Ini(ini, kSection, u"QKAPIModule"));
    // An empty path covers both a missing entry and one QkapiPath turns down, so callers get a
    // path that is not empty or do not get control back.
    if (library.empty())
        Fail(3, "the driver INI " + ToUtf8(ini) + " names no bidirectional library (QKAPIModule) without a folder");
    return library;
}

// Parses a whole decimal number within lo to hi, both ends allowed. Text that does not parse and a
// number out of range end in the same message, so callers can narrow the result to int without a
// check of their own.
long Number(const std::string& flag, const std::string& text, long lo, long hi) {
    try {
        size_t used = 0;
        const long v = std::stol(text, &used, 10);
        // The used count catches trailing characters: for "12x" stol returns 12 with used at 2
        // while the text has 3 characters, so it is refused. Text without digits, or a number
        // beyond long, makes stol throw and ends at the Fail below.
        if (used == text.size() && v >= lo && v <= hi) return v;
    } catch (...) {
    }
    Fail(1, flag + " takes a number from " + std::to_string(lo) + " to " + std::to_string(hi) + ", not '" + text + "'");
}

// Returns the argument after the option and leaves i on it, so the caller's ++i goes on to the
// next option. The value is taken whatever it looks like, even with leading dashes. Since i moves,
// a[i] no longer names the option after this call.
std::string Value(const std::vector<std::string>& a, size_t& i) {
    if (i + 1 >= a.size()) Fail(1, a[i] + " needs a value\n" + kFormsUsage);
    return a[++i];
}

// A folder given on the command line, as the Windows-form path the form
// code takes.
std::u16string FolderArg(const std::string& dir) {
    // A relative folder is resolved against the current directory first. The result ends in a
    // separator, because the form calls get folder and file name as two texts: C:\forms becomes
    // C:\forms\, and a folder that already ends in either slash stays as it is.
    std::u16string w = zv::ToWindowsPath(fs::absolute(dir));
    if (w.empty() || (w.back() != u'\\' && w.back() != u'/')) w += u'\\';
    return w;
}

std::u16string DataFolder() {
    WCHAR buffer[260] = {};
    if (!Forms::GetFormDataFolder(buffer)) Fail(3, "the forms data folder cannot be found");
    return buffer;
}

// Writes two upper-case digits per byte with nothing between them, so the bytes 0x0A 0xFF give
// 0AFF. Zero bytes give an empty text. The small buffer has room for the two digits and the
// terminator snprintf adds.
std::string Hex(const BYTE* b, size_t n) {
    std::string s;
    char x[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(x, sizeof x, "%02X", b[i]);
        s += x;
    }
    return s;
}

// Takes raw bytes, of which there must be at least sizeof(FormAttributeBlock). They are copied
// into a local block because callers pass a pointer into a plain byte buffer, which need not be
// aligned for the block's fields.
void PrintAttributes(const BYTE* a) {
    Forms::FormAttributeBlock b;
    std::memcpy(&b, a, sizeof b);
    std::printf("attributes: flag %u, paper %ux%u, printable %ux%u, size %u, orientation %u, resolution %d, "
                "colour %u, colour mode %u, pages per sheet %u, output paper %ux%u size %u, zoom %u\n",
                b.attributeFlag, b.paperWidth, b.paperLength, b.printableWidth, b.printableLength, b.paperSizeId,
                b.orientation, int(int16_t(b.resolution)), b.colour, b.colourMode, b.pagesPerSheet, b.outputPaperWidth,
                b.outputPaperLength, b.outputPaperSizeId, b.zoomRate);
}

// Lists the form files of one folder. The colour and resolution limits and the names switch go
// straight to ListFormFiles, with 0, 0 and false when the options are absent.
int Folder(const std::vector<std::string>& a) {
    std::u16string folder;
    int colour = 0, dpi = 0;
    bool names = false;
    for (size_t i = 2; i < a.size(); ++i) {
        if (a[i] == "--colour") colour = int(Number("--colour", Value(a, i), 0, 2));
        else if (a[i] == "--max-dpi") dpi = int(Number("--max-dpi", Value(a, i), 0, 32767));
        else if (a[i] == "--names") names = true;
        else if (a[i].rfind("--", 0) == 0 || !folder.empty()) Fail(1, "unexpected '" + a[i] + "'\n" + kFormsUsage);
        else folder = FolderArg(a[i]);
    }
    if (folder.empty()) folder = DataFolder();
    // The folder is held in Windows form for the form code, so it goes through MapPath before the
    // file system library can test it.
    if (!fs::is_directory(zv::MapPath(folder))) Fail(2, "no folder " + ToUtf8(folder));
    // One pass over the folder; the entries are packed, so each is copied
    // out before its texts are read.
    std::vector<Forms::FormFileEntry> entries;
    Forms::ListFormFiles(folder.c_str(), &entries, colour, dpi, names);
    for (const Forms::FormFileEntry& listed : entries) {
        Forms::FormFileEntry e;
        std::memcpy(&e, &listed, sizeof e);
        std::printf("%s\t%s\tflag %u\tid %u\n", ToUtf8(e.formName).c_str(), ToUtf8(e.fileName).c_str(),
                    e.attributeFlag, e.listId);
    }
    return 0;
}

// Prints one form file by splitting its path into folder and file name and asking the separate
// readers for their parts. ReadFormEntry decides whether it is a form file at all; the other
// readers run only after that.
int Show(const std::vector<std::string>& a) {
    if (a.size() != 3) Fail(1, kFormsUsage);
    const fs::path file = fs::absolute(a[2]);
    if (!fs::is_regular_file(file)) Fail(2, "no file " + a[2]);
    const std::u16string folder = FolderArg(file.parent_path().string()), name = ToU16(file.filename().string());
    Forms::FormFileEntry e;
    if (Forms::ReadFormEntry(folder.c_str(), name.c_str(), &e, 0, 0, false) != Forms::kEntryListed)
        Fail(2, a[2] + " is not a form file");
    // The receiving variables start at zero, so a part that a reader leaves unset prints as 0 or
    // as an empty text.
    BYTE flag = 0, block[34] = {};
    WORD value = 0;
    WCHAR description[300] = {};
    Forms::ReadFormFileHeader(folder.c_str(), name.c_str(), &flag, &value);
    Forms::ReadFormAttributeBlock(folder.c_str(), name.c_str(), block);
    // The result does two jobs: the text goes into description, and a result other than 0 is what
    // the last line reports as the extension block being there. An empty description can therefore
    // still go with a yes.
    const bool extended = Forms::ReadFormDescription(folder.c_str(), name.c_str(), description, 300) != 0;
    std::printf("name: %s\nlist id: %u\nflags: %u\nvalue: %u\n", ToUtf8(e.formName).c_str(), e.listId, flag, value);
    PrintAttributes(block);
    std::printf("description: %s\n", ToUtf8(description).c_str());
    std::printf("extension block: %s\n", extended ? "yes" : "no");
    return 0;
}

// Prints the port, its kind and its address. The three lines are printed even when the port is not
// classified, and exit code 3 then comes from the return value, not from Fail.
int Classify(const std::string& printer) {
    const std::u16string library = LibraryOf(printer);
    char address[260] = {};
    const int kind = Forms::ClassifyPrinterPort(printer.c_str(), library.c_str(), address, sizeof address,
                                                Forms::GetPlatformKind());
    // The first call asks for kind and address together. When that gives 0, the kind alone is
    // asked for with no address buffer, which tells a network port whose address cannot be found
    // from a port of no known kind.
    const int plain = kind ? kind : Forms::ClassifyPrinterPort(printer.c_str(), library.c_str(), nullptr, 0,
                                                               Forms::GetPlatformKind());
    char port[260] = {};
    Forms::GetPrinterPortName(printer.c_str(), port, sizeof port);
    std::printf("port: %s\n", port);
    const char* what = plain == Forms::kPortNetwork ? "network" : plain == Forms::kPortLocal ? "local" : "not classified";
    std::printf("kind: %d (%s)\naddress: %s\n", kind ? kind : plain, what, address);
    // This is the case where only the second call succeeded, or the first gave a network port with
    // no address text. The exit code is still 0, because the kind is known.
    if (plain == Forms::kPortNetwork && !address[0]) std::printf("the printer's address is not known\n");
    return plain == Forms::kPortNone ? 3 : 0;
}

int PrinterList(const std::string& printer, const std::vector<std::string>& a) {
    bool all = false;
    for (size_t i = 2; i < a.size(); ++i) {
        if (a[i] == "--all") all = true;
        else Fail(1, "unexpected '" + a[i] + "'\n" + kFormsUsage);
    }
    const std::u16string library = LibraryOf(printer);
    std::vector<Forms::FormListEntry> entries;
    // The list is printed only after the whole call succeeded, so a printer that does not answer
    // gives the message and no partial list. An empty list is no error and prints nothing.
    if (!Forms::GetPrinterFormList(printer.c_str(), library.c_str(), entries, 0, 0))
        Fail(3, "the printer's forms cannot be read (not a network or local printer, or no answer)");
    for (const auto& e : entries) {
        // The attribute block lies kFormInfoAttrOffset bytes into the raw record. It is copied out
        // before its fields are read, as in PrintAttributes.
        const BYTE* attr = e.record + Forms::kFormInfoAttrOffset;
        Forms::FormAttributeBlock b;
        std::memcpy(&b, attr, sizeof b);
        std::printf("%s\tcolour %u\tresolution %d\tlength %u\t%s\n", e.name, b.colour, int(int16_t(b.resolution)),
                    e.length, e.imageAddress);
        // The record is dumped over the entry's own length, the same number as in the length
        // column, so a length of 40 gives 80 digits.
        if (all) std::printf("  record %s\n", Hex(e.record, e.length).c_str());
    }
    return 0;
}

// Gets the printer's web address through the library, fetches the URL into memory and only then
// writes the file. The web data go into HttpGetFile too, which limits the fetch to that printer's
// server.
int Fetch(const std::string& printer, const std::vector<std::string>& a) {
    if (a.size() != 4) Fail(1, kFormsUsage);
    const std::u16string library = LibraryOf(printer);
    Forms::PrinterWeb web;
    if (!Forms::GetPrinterWeb(printer.c_str(), library.c_str(), web))
        Fail(3, "the printer is not a network printer with a known address");
    HINTERNET internet = InternetOpenW(u"", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!internet) Fail(4, "no internet handle");
    std::vector<BYTE> data;
    Forms::WebFileResult why;
    const bool ok = Forms::HttpGetFile(internet, ToU16(a[2]).c_str(), web, data, &why);
    // The handle is closed before the result is looked at, because Fail does not come back to this
    // function.
    InternetCloseHandle(internet);
    if (!ok) Fail(3, "no data from " + a[2] + ": " + Forms::WebFileErrorText(why));
    // The output file is opened, and an existing one emptied, only after the data have arrived. A
    // failed fetch therefore leaves an older file as it was.
    std::ofstream out(a[3], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    // The stream is closed before it is tested, so that an error met while the last buffered bytes
    // are written, such as a full disk, still shows in its state.
    out.close();
    if (!out) Fail(2, "cannot write " + a[3]);
    std::printf("%zu bytes from %s:%u\n", data.size(), web.address.c_str(), unsigned(web.port));
    return 0;
}

// Puts a text into a fixed field and terminates it. The capacity counts the terminator and must be
// at least 1, since 0 would wrap in the subtraction. Longer text is cut without a message: a
// capacity of 26 keeps 25 UTF-16 units.
void Copy(WCHAR* to, size_t capacity, const std::string& text) {
    const std::u16string w = ToU16(text);
    const size_t n = w.size() < capacity - 1 ? w.size() : capacity - 1;
    std::memcpy(to, w.data(), n * sizeof(WCHAR));
    to[n] = 0;
}

// Fills one preset record from the options, makes at most one change to the preset file, and then
// lists the presets of that kind. Without a change option it only lists.
int Presets(const std::vector<std::string>& a) {
    Forms::FormPreset p;
    std::u16string folder;
    std::string change, name;
    for (size_t i = 2; i < a.size(); ++i) {
        if (a[i] == "--kind") {
            p.kind = int(Number("--kind", Value(a, i), 1, 5));
            // The range check lets 2, 3 and 4 through, so the two kinds that exist are tested
            // again here.
            if (p.kind != Forms::kPresetFiles && p.kind != Forms::kPresetPrinter) Fail(1, "--kind is 1 or 5");
        } else if (a[i] == "--folder") {
            folder = FolderArg(Value(a, i));
        } else if (a[i] == "--add" || a[i] == "--update" || a[i] == "--delete") {
            // A change option already seen makes a second one an error, even the same one twice,
            // because change and name hold just one request.
            if (!change.empty()) Fail(1, "one of --add, --update and --delete\n" + std::string(kFormsUsage));
            change = a[i];
            name = Value(a, i);
        } else if (a[i] == "--first" || a[i] == "--second") {
            // Which of the two forms is meant has to be settled before Value is called, since
            // Value moves i off the option.
            const bool first = a[i] == "--first";
            // Two values follow the option. The declarators of one declaration are evaluated from
            // left to right, so the form name is read first and the file name second.
            const std::string form = Value(a, i), file = Value(a, i);
            Copy(first ? p.firstName : p.secondName, 26, form);
            Copy(first ? p.firstFile : p.secondFile, 30, file);
        } else {
            Fail(1, "unexpected '" + a[i] + "'\n" + kFormsUsage);
        }
    }
    // Presets of printer forms are kept in the forms data folder, so that folder replaces one
    // given with --folder. Only presets of form files take their folder from the command line, and
    // for them it is required.
    if (p.kind == Forms::kPresetPrinter) folder = DataFolder();
    else if (folder.empty()) Fail(1, "presets of form files (--kind 1) need --folder DIR");
    if (!fs::is_directory(zv::MapPath(folder))) Fail(2, "no folder " + ToUtf8(folder));
    Copy(p.folder, 260, ToUtf8(folder));
    Copy(p.presetName, 42, name);
    // The start value 1 lets a plain listing, where none of the three calls is made, pass the test
    // below.
    int ok = 1;
    if (change == "--add") ok = Forms::AddFormPreset(folder.c_str(), p);
    else if (change == "--update") ok = Forms::UpdateFormPreset(folder.c_str(), p);
    else if (change == "--delete") ok = Forms::DeleteFormPreset(folder.c_str(), p.kind, p.presetName);
    if (!ok) Fail(3, "the preset file in " + ToUtf8(folder) + " cannot be changed (damaged or not writable)");
    // The presets are read again from the folder after the change, so the output shows what the
    // file now holds and not what was asked for. Each record is copied out before its texts are
    // used.
    for (const auto& r : Forms::ReadFormPresets(folder.c_str(), p.kind)) {
        Forms::FormPresetRecord c;
        std::memcpy(&c, &r, sizeof c);
        std::printf("%s\tfirst %s %s\tsecond %s %s\n", ToUtf8(c.presetName).c_str(), ToUtf8(c.firstName).c_str(),
                    ToUtf8(c.firstFile).c_str(), ToUtf8(c.secondName).c_str(), ToUtf8(c.secondFile).c_str());
    }
    return 0;
}

// The printer's UI process manager, as its dialogs open it.
std::unique_ptr<UIProc::CUIProcMgr> OpenManager(const std::string& printer, Printer& pr) {
    // The manager is given the raw handle of pr, so pr must outlive it. Callers declare the
    // Printer first and the manager after it, and C++ then destroys them in the opposite order.
    auto m = std::make_unique<UIProc::CUIProcMgr>(ToU16(printer).c_str(), pr.get(), 0, 0);
    if (!m->Initialize(nullptr, 1))
        Fail(3, "the UI process manager of '" + printer + "' cannot be opened (model, string or dialog data missing)");
    return m;
}

// The paper sources after the form files were added for a call type.
int Items(const std::string& printer, const std::vector<std::string>& a) {
    int callType = 0;
    for (size_t i = 2; i < a.size(); ++i) {
        if (a[i] == "--call-type") callType = int(Number("--call-type", Value(a, i), 0, 99));
        else Fail(1, "unexpected '" + a[i] + "'\n" + kFormsUsage);
    }
    Printer pr(ToU16(printer));
    UIProc::CDataMgr m;
    // The call type is what decides which form files the data manager adds to the paper sources,
    // so the same printer can give different lists for different numbers.
    if (!m.Initialize(pr.get(), nullptr, callType, 0)) Fail(3, "the printer's UI core cannot be made");
    std::vector<DWORD> ids;
    m.Core()->GetItemIds(201, ids);
    // If there is no current item this stays 0, and the star then appears only beside an item
    // whose id is 0.
    DWORD current = 0;
    m.Core()->GetCurrentItemId(201, &current);
    for (DWORD id : ids) {
        std::u16string name;
        m.Core()->GetItemZText(201, id, &name);
        std::printf("%s%u\t%s", id == current ? "*" : "", unsigned(id), ToUtf8(name).c_str());
        // Only ids above 1000 get the extra columns: 1000 prints its name alone, 1001 also the
        // attributes it has. An attribute that cannot be read is left out of the line, which is
        // why every column carries its attribute name.
        if (id > 1000) {
            LONG bd = 0, copyOf = 0;
            if (m.Core()->GetItemAttributeInt(201, id, u"bd", &bd)) std::printf("\tbd %ld", long(bd));
            WCHAR text[260] = {};
            for (const char16_t* attr : {u"db", u"dc", u"de"})
                if (m.Core()->GetItemAttribute(201, id, attr, text, 260))
                    std::printf("\t%s %s", ToUtf8(attr).c_str(), ToUtf8(text).c_str());
            (void)copyOf;
        }
        std::printf("\n");
    }
    return 0;
}

int FormsSample(const std::string& printer, const std::vector<std::string>& a) {
    if (a.size() < 3) Fail(1, kFormsUsage);
    const std::string name = a[2];
    // Mode 0 is a real choice, so -1 marks a missing --mode and the option can be required.
    int mode = -1;
    for (size_t i = 3; i < a.size(); ++i) {
        if (a[i] == "--mode") mode = int(Number("--mode", Value(a, i), 0, 2));
        else Fail(1, "unexpected '" + a[i] + "'\n" + kFormsUsage);
    }
    if (mode < 0) Fail(1, "sample needs --mode 0|1|2\n" + std::string(kFormsUsage));
    // The name is checked before the printer and its manager are opened, so a bad name costs
    // nothing and sends nothing.
    if (!Forms::IsValidFormName(name.c_str()))
        Fail(1, "'" + name + "' is no form name (1 to 24 of ! % ' ( ) - 0-9 A-Z _ a-z)");
    Printer pr(ToU16(printer));
    auto manager = OpenManager(printer, pr);
    // The page is only constructed and never run as a dialog. It is there because the print
    // routine takes the printer, the manager and its strings from a page.
    UIProc::CNormalDlg dialog(manager.get(), 1254, -1);
    if (UIProc::PrintFormSamplePages(&dialog, ToU16(name).c_str(), mode) != 1)
        Fail(3, "the sample pages were not sent (no resolution items, no document name, or the printer refused)");
    std::printf("sample pages of %s sent to %s\n", name.c_str(), printer.c_str());
    return 0;
}

int OverlayList(const std::string& printer, const std::vector<std::string>& a) {
    bool yes = false;
    for (size_t i = 2; i < a.size(); ++i) {
        if (a[i] == "--yes") yes = true;
        else Fail(1, "unexpected '" + a[i] + "'\n" + kFormsUsage);
    }
    Printer pr(ToU16(printer));
    auto manager = OpenManager(printer, pr);
    UIProc::CNormalDlg dialog(manager.get(), 1254, -1);
    // The order matters: old answers are dropped, the one answer is queued, and old window events
    // are drained. The events read after the call then belong to this question alone.
    zv::ClearAnswers();
    zv::QueueBoxAnswer(yes ? IDYES : IDNO);
    zv::TakeWindowEvents();
    if (!UIProc::PrintFormOverlayList(&dialog)) Fail(3, "the overlay list has no printer or no document name");
    for (const auto& e : zv::TakeWindowEvents())
        if (e.kind == zv::WindowEvent::MessageBox)
            std::printf("asked: %s [%s] -> %s\n", ToUtf8(e.text).c_str(), ToUtf8(e.caption).c_str(),
                        e.result == IDYES ? "yes" : "no");
    // The wording follows the --yes option, the same value that was queued as the answer. A
    // refusal is a normal end with exit code 0.
    std::printf(yes ? "overlay list sent to %s\n" : "nothing sent to %s\n", printer.c_str());
    return 0;
}

// Shows what a form file's settings do to the UI core: it notes the state of a fixed set of
// functions, applies the settings and prints the functions that differ. A setting that changes
// because another one did shows up as well.
int Apply(const std::string& printer, const std::vector<std::string>& a) {
    if (a.size() != 3) Fail(1, kFormsUsage);
    const fs::path file = fs::absolute(a[2]);
    if (!fs::is_regular_file(file)) Fail(2, "no file " + a[2]);
    const std::u16string winFolder = FolderArg(file.parent_path().string()), name = ToU16(file.filename().string());
    BYTE block[34] = {};
    if (!Forms::ReadFormAttributeBlock(winFolder.c_str(), name.c_str(), block)) Fail(2, a[2] + " is not a form file");
    Printer pr(ToU16(printer));
    auto manager = OpenManager(printer, pr);
    UICore::IUICore* core = manager->Core();
    // Only these functions are compared, so a change to a function that is not in the list goes
    // unseen. A setting newly handled by ApplyFormSettingsToCore needs its id added here to be
    // reported.
    static const DWORD kFunctions[] = {800, 200, 546, 203, 500, 806, 503, 504, 306, 804, 1000,
                                       419, 220, 801, 815, 300, 505, 520, 511, 822, 622, 698};
    // Sums up a function as one text so that two states can be compared as strings, for example
    // "item 256 text A4". A part the core cannot give is left out, and so a part that appears or
    // vanishes counts as a change too.
    auto state = [core](DWORD fid) {
        DWORD id = 0;
        LONG x = 0;
        std::u16string y;
        std::string s;
        if (core->GetCurrentItemId(fid, &id)) s = "item " + std::to_string(id);
        // The number is used only for functions 306 and 300. For the others it is read but left
        // out, so a difference in it is not reported.
        if (core->GetCurrentItemXValue(fid, &x, 0) && (fid == 306 || fid == 300)) s += " number " + std::to_string(x);
        if (core->GetCurrentItemYString(fid, &y, 0) && !y.empty()) s += " text " + ToUtf8(y);
        return s;
    };
    std::vector<std::string> before;
    // The snapshot has to be taken before the settings are applied. Its order is that of
    // kFunctions, and the loop below pairs the two by index.
    for (DWORD f : kFunctions) before.push_back(state(f));
    const UIProc::CLogPrinter& lp = manager->LogPrinter();
    const UIProc::ModelMargins margins = {lp.wMargin4mm[0], lp.wMargin4mm[1], lp.wMargin4mm[2], lp.wMargin4mm[3]};
    UIProc::ApplyFormSettingsToCore(core, UIProc::ReadFormSettingsBlock(block), margins, winFolder.c_str(),
                                    name.c_str());
    int changed = 0;
    for (size_t i = 0; i < std::size(kFunctions); ++i) {
        const std::string after = state(kFunctions[i]);
        if (after == before[i]) continue;
        std::printf("%u: %s -> %s\n", unsigned(kFunctions[i]), before[i].c_str(), after.c_str());
        ++changed;
    }
    // Item 256 of functions 200 and 203 is printed whether it changed or not, but only when all
    // four attributes can be read. The values are those after the settings were applied.
    for (DWORD f : {200u, 203u}) {
        LONG c = 0, d = 0, iw = 0, fl = 0;
        if (core->GetItemAttributeInt(f, 256, u"c", &c) && core->GetItemAttributeInt(f, 256, u"D", &d) &&
            core->GetItemAttributeInt(f, 256, u"I", &iw) && core->GetItemAttributeInt(f, 256, u"F", &fl))
            std::printf("%u/256: c %ld D %ld I %ld F %ld\n", unsigned(f), long(c), long(d), long(iw), long(fl));
    }
    std::printf("%d settings changed\n", changed);
    return 0;
}

// The preview drawn into the image area of the printer's form view dialog
// (template 1258), as the dialog shows a printer form, and the dialog
// rendered whole.
int PreviewInViewDialog(UIProc::CUIProcMgr* manager, UICore::IUICore* core, const UIProc::IFormImageHolder& holder,
                        const std::string& name, const std::string& png) {
    const BYTE* block = nullptr;
    size_t size = 0;
    // The core is tested first: it is null when the manager could not be initialised, and its
    // templates are then not asked for. The message points to --size, which needs no dialog
    // template.
    if (!core || !manager->Templates().GetDlgTemplate(&manager->Resources(), UIProc::kFormViewDialog, &block, &size) ||
        !block)
        Fail(3, "the printer's dialog templates have no form view dialog (give --size WxH)");
    // A DLGPROC is a plain function pointer, so the lambda cannot capture locals and gets the
    // image and the result through statics. Two previews therefore cannot run at the same time,
    // and both statics are set anew on each call.
    static const UIProc::IFormImageHolder* drawn = nullptr;
    static bool decoded = false;
    drawn = &holder;
    decoded = false;
    const DLGPROC proc = [](HWND, UINT msg, WPARAM wParam, LPARAM lParam) -> INT_PTR {
        // For WM_DRAWITEM wParam is the id of the control to be drawn. Only the image area is
        // handled; everything else returns FALSE and is left to the dialog's default handling.
        if (msg != WM_DRAWITEM || wParam != UIProc::kFormViewImageArea || !drawn) return FALSE;
        decoded = UIProc::DrawFormJpeg(reinterpret_cast<DRAWITEMSTRUCT*>(lParam)->hwndItem, drawn) != 0;
        return TRUE;
    };
    // The id belongs to the next dialog made, so this call has to stay directly before the
    // creation.
    zv::SetNextDialogId(UIProc::kFormViewDialog);
    HWND dialog = zv::CreateDialogFromBytes(nullptr, block, size, nullptr, proc, 0);
    if (!dialog) Fail(3, "the window system cannot make the form view dialog");
    ShowWindow(dialog, SW_SHOW);
    HWND area = GetDlgItem(dialog, UIProc::kFormViewImageArea);
    RECT r{};
    // The area is measured while the dialog still exists, because the size is printed after it has
    // been destroyed.
    if (area) GetClientRect(area, &r);
    const bool written = zv::RenderWindowPng(dialog, png);
    // The dialog goes first and the pointer after it, so no draw message can reach a holder that
    // is gone. The results were kept in variables, and errors are reported only after this
    // tidying.
    DestroyWindow(dialog);
    drawn = nullptr;
    if (!area) Fail(3, "the form view dialog has no image area");
    if (!decoded) Fail(3, "the preview of " + name + " does not decode");
    if (!written) Fail(2, "cannot write " + png);
    std::printf("%s: %zu bytes, turn 0x%lx, in the view dialog's image area of %ld x %ld -> %s\n", name.c_str(),
                holder.CurrentFormImage()->jpeg.size(), (unsigned long)holder.CurrentFormImage()->rotation,
                long(r.right), long(r.bottom), png.c_str());
    return 0;
}

// Finds a form stored in the printer, fetches its preview image from the printer's web server and
// draws it turned into a PNG file. With --size it draws into a bare window, otherwise into the
// form view dialog.
int FormsPreview(const std::string& printer, const std::vector<std::string>& a) {
    if (a.size() < 3) Fail(1, kFormsUsage);
    const std::string name = a[2];
    // A width of 0 means that --size was not given. The option itself takes nothing below 1, so
    // the two cannot be mixed up.
    int w = 0, h = 0;
    std::string png;
    for (size_t i = 3; i < a.size(); ++i) {
        if (a[i] == "--size") {
            const std::string v = Value(a, i);
            // For "640x480" the x is at position 3, giving "640" before it and "480" after it.
            // With "640x" the second part is empty, and Number refuses it.
            const size_t x = v.find('x');
            if (x == std::string::npos) Fail(1, "--size takes WxH");
            w = int(Number("--size", v.substr(0, x), 1, 4096));
            h = int(Number("--size", v.substr(x + 1), 1, 4096));
        } else if (a[i] == "--png") {
            png = Value(a, i);
        } else {
            Fail(1, "unexpected '" + a[i] + "'\n" + kFormsUsage);
        }
    }
    if (png.empty()) Fail(1, "preview needs --png FILE");
    const std::u16string library = LibraryOf(printer);
    Forms::PrinterWeb web;
    if (!Forms::GetPrinterWeb(printer.c_str(), library.c_str(), web))
        Fail(3, "the printer is not a network printer with a known address");
    // The printer's UI core, when its model data are there, filters the list
    // and gives the papers' turn; without one neither applies.
    Printer pr(ToU16(printer));
    // The manager is made here and not by OpenManager, because a failed Initialize is allowed in
    // this command. The core is then null, and the calls below that take it are given that null.
    auto manager = std::make_unique<UIProc::CUIProcMgr>(ToU16(printer).c_str(), pr.get(), 0, 0);
    UICore::IUICore* core = manager->Initialize(nullptr, 1) ? manager->Core() : nullptr;
    BYTE record[256] = {};
    DWORD length = 0;
    char address[260] = {};
    // Without a model every colour of form is shown.
    const BYTE modelFlags =
        !core || (manager->LogPrinter().wCapabilities2 & Forms::kModelColourFlag) ? Forms::kModelColourFlag : 0;
    // One call gives the record, its length and the address of the preview image. The address is
    // fetched below, and the record is needed again for the turn.
    if (!Forms::GetPrinterFormInfo(printer.c_str(), library.c_str(), name.c_str(), record, &length, address, core,
                                   modelFlags, true))
        Fail(3, "the printer has no form " + name);
    HINTERNET internet = InternetOpenW(u"", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!internet) Fail(4, "no internet handle");
    // DrawFormJpeg asks for its image through this interface, so the holder must live until the
    // drawing is done. It is a local of this function, which also covers the call of
    // PreviewInViewDialog.
    struct Holder : UIProc::IFormImageHolder {
        const UIProc::FormImage* CurrentFormImage() const override { return &image; }
        UIProc::FormImage image;
    } holder;
    Forms::WebFileResult why;
    const bool ok = Forms::HttpGetFile(internet, ToU16(address).c_str(), web, holder.image.jpeg, &why);
    InternetCloseHandle(internet);
    if (!ok) Fail(3, std::string("no preview from ") + address + ": " + Forms::WebFileErrorText(why));
    holder.image.rotation = UIProc::GetFormImageRotation(core, record, length);
    // This comes after the fetch and the turn, since both ways of drawing need the filled holder.
    if (w == 0) return PreviewInViewDialog(manager.get(), core, holder, name, png);
    HWND window = zv::CreateTestWindow(nullptr, w, h, RGB(255, 255, 255));
    if (!window) Fail(3, "no window of that size");
    if (!UIProc::DrawFormJpeg(window, &holder)) Fail(3, "the preview of " + name + " does not decode");
    if (!zv::RenderWindowPng(window, png)) Fail(2, "cannot write " + png);
    DestroyWindow(window);
    std::printf("%s: %zu bytes, turn 0x%lx -> %s\n", name.c_str(), holder.image.jpeg.size(),
                (unsigned long)holder.image.rotation, png.c_str());
    return 0;
}

// The administrator password: the first line of the file, or of standard
// input ("-" or no file).  Never from the command line.
std::string ReadPassword(const std::string& file) {
    std::string line;
    if (file.empty() || file == "-") {
        // An empty input leaves line empty, and the empty password is returned like any other.
        // Further lines are not read.
        std::getline(std::cin, line);
    } else {
        // The file is read in binary mode, so the carriage return of a Windows line end stays in
        // the line and is taken off below. Files with either line end then give the same password.
        std::ifstream in(file, std::ios::binary);
        if (!in) Fail(1, "cannot read the password file " + file);
        std::getline(in, line);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > size_t(UIProc::kMaxAdminPassword))
        Fail(1, "the password has more than " + std::to_string(UIProc::kMaxAdminPassword) + " characters");
    return line;
}

// The login as the register and delete buttons run it: the password dialog
// answered with the password at every prompt, message 7029 with OK.  Exit 3
// when the printer did not accept it.
void RunLogin(const std::string& printer, UIProc::CUIProcMgr* manager, UIProc::CPsDlgObj* page, WORD button,
              const std::string& password) {
    // The dialog classes, the controls and the control factory have to be in place before the
    // password dialog can be built. An installed factory is kept, so a second login in the same
    // process does not replace it.
    UIProc::RegisterFormDialogClasses();
    UIProc::RegisterFormControls();
    if (!UIProc::HasControlFactory()) UIProc::InstallControlFactory();
    zv::InputScript script;
    script.templateId = UIProc::kPasswordDialog;
    zv::InputStep type;
    type.op = zv::InputStep::SetText;
    type.control = UIProc::kPasswordText;
    type.text = ToU16(password);
    zv::InputStep ok;
    ok.op = zv::InputStep::Click;
    ok.control = IDOK;
    // The text step comes before the click on OK, because the click hands over whatever the field
    // holds at that moment. The script is tied to the password dialog by its template id.
    script.steps = {type, ok};
    zv::SetDialogInput(script);
    zv::ClearAnswers();
    zv::QueueBoxAnswer(IDOK);
    zv::TakeWindowEvents();
    UIProc::CButton control(page, button);
    std::u16string library;
    // The library the manager names is preferred; the one from the driver INI is used only when
    // the manager has none.
    if (!UIProc::StatusUtilityLibrary(manager, &library)) library = LibraryOf(printer);
    int prompts = 0;
    const bool ok2 = UIProc::AuthenticateWebAdministrator(&control, page, ToU16(printer).c_str(), library.c_str(),
                                                          &prompts);
    explicit_bzero(script.steps[0].text.data(), script.steps[0].text.size() * sizeof(char16_t));
    // The script is taken away so that a dialog opened later is not answered with it.
    zv::ClearInput();
    std::printf("prompts: %d\n", prompts);
    for (const auto& e : zv::TakeWindowEvents())
        if (e.kind == zv::WindowEvent::MessageBox)
            std::printf("shown: %s [%s]\n", ToUtf8(e.text).c_str(), ToUtf8(e.caption).c_str());
    // The failure is reported only now, so the number of prompts and the message boxes shown are
    // printed for a refused login too.
    if (!ok2) Fail(3, "the printer did not accept the login (not a network printer, no HTTPS, or the password)");
    std::printf("logged in to %s\n", printer.c_str());
}

// The printer's manager and a page of it, logged in as the button of the
// page would (the password read from the file, wiped after the login).
struct LoggedIn {
    LoggedIn(const std::string& printer, const std::string& passwordFile, WORD button)
        : pr(ToU16(printer)), manager(OpenManager(printer, pr)), page(manager.get(), 1254, 0) {
        // The manager and the page are already open at this point, so a printer that cannot be
        // used fails before anyone is asked for a password.
        std::string password = ReadPassword(passwordFile);
        RunLogin(printer, manager.get(), &page, button, password);
        explicit_bzero(password.data(), password.size());
    }
    // Members are initialised in this order and destroyed in reverse. The manager uses the handle
    // of pr and the page uses the manager, so moving a line here would break both the constructor
    // and the clean-up.
    Printer pr;
    std::unique_ptr<UIProc::CUIProcMgr> manager;
    UIProc::CNormalDlg page;
};

int Login(const std::string& printer, const std::vector<std::string>& a) {
    std::string file;
    for (size_t i = 2; i < a.size(); ++i) {
        if (a[i] == "--password-file") file = Value(a, i);
        else Fail(1, "unexpected '" + a[i] + "'\n" + kFormsUsage);
    }
    // The constructor does all the work: a refused login ends in Fail inside it, so reaching the
    // next line means success.
    LoggedIn session(printer, file, UIProc::kFormRegisterButton);
    return 0;
}

int Delete(const std::string& printer, const std::vector<std::string>& a) {
    std::string file;
    bool all = false;
    int colour = UIProc::kDeleteJobColour;
    std::vector<std::string> names;
    for (size_t i = 2; i < a.size(); ++i) {
        if (a[i] == "--password-file") file = Value(a, i);
        else if (a[i] == "--all") all = true;
        else if (a[i] == "--colour") colour = int(Number("--colour", Value(a, i), 1, 2));
        else if (a[i].rfind("--", 0) == 0) Fail(1, "unexpected '" + a[i] + "'\n" + kFormsUsage);
        else names.push_back(a[i]);
    }
    // The two sides are equal in the two wrong cases: --all together with names (true and true),
    // and neither of them (false and false). Exactly one of the two passes.
    if (all == !names.empty()) Fail(1, "delete takes form names or --all\n" + std::string(kFormsUsage));
    // Every name is checked before the login, so a mistake in the last one does not leave the
    // earlier forms already deleted.
    for (const auto& n : names)
        if (!Forms::IsValidFormName(n.c_str()))
            Fail(1, "'" + n + "' is no form name (1 to 24 of ! % ' ( ) - 0-9 A-Z _ a-z)");
    LoggedIn session(printer, file, UIProc::kFormDeleteButton);
    UIProc::CButton control(&session.page, UIProc::kFormDeleteButton);
    // One empty name stands for every form and is passed on as a null pointer below. It cannot be
    // mistaken for a name from the command line, since those have at least one character.
    if (all) names = {""};
    for (const auto& n : names) {
        // The jobs go out one at a time and the first failure ends the command. Forms named before
        // it have had their jobs sent, as the lines printed so far show.
        if (!UIProc::SendFormDeleteJob(&control, n.empty() ? nullptr : n.c_str(), BYTE(colour)))
            Fail(3, "the deletion job of " + (n.empty() ? std::string("every form") : n) + " was not sent");
        std::printf("deletion job of %s sent\n", n.empty() ? "every form" : n.c_str());
    }
    return 0;
}

// A form file given on the command line: its folder in Windows form and its
// file name; exit 2 when it is no form file.
std::pair<std::u16string, std::u16string> FormFileArg(const std::string& arg) {
    const fs::path file = fs::absolute(arg);
    if (!fs::is_regular_file(file)) Fail(2, "no file " + arg);
    std::u16string folder = FolderArg(file.parent_path().string());
    // FolderArg also accepts a forward slash at the end, while the callers here need a backslash,
    // because they put this text into the UI core as the folder.
    if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
    const std::u16string name = ToU16(file.filename().string());
    BYTE block[34] = {};
    // The block is read only as a test that this is a form file; its content is not used.
    if (!Forms::ReadFormAttributeBlock(folder.c_str(), name.c_str(), block)) Fail(2, arg + " is not a form file");
    return {folder, name};
}

int Register(const std::string& printer, const std::vector<std::string>& a) {
    std::string file;
    std::vector<std::string> forms;
    for (size_t i = 2; i < a.size(); ++i) {
        if (a[i] == "--password-file") file = Value(a, i);
        else if (a[i].rfind("--", 0) == 0) Fail(1, "unexpected '" + a[i] + "'\n" + kFormsUsage);
        else forms.push_back(a[i]);
    }
    if (forms.empty()) Fail(1, "register takes form files\n" + std::string(kFormsUsage));
    std::vector<std::pair<std::u16string, std::u16string>> files;
    // All files are checked before the login, so one wrong path stops the command before any job
    // is printed.
    for (const auto& f : forms) files.push_back(FormFileArg(f));
    LoggedIn session(printer, file, UIProc::kFormRegisterButton);
    UIProc::CUIProcMgr* manager = session.manager.get();
    for (size_t k = 0; k < files.size(); ++k) {
        const auto& [folder, name] = files[k];
        // The folder has to be in function 628 before the dialog lists its forms. It is set again
        // for every file, and a new dialog is made each time, because the files may come from
        // different folders.
        manager->Core()->SetCurrentItemText(628, folder.c_str());
        UIProc::CEmbedFormRegDlg dialog(manager, UIProc::kFormRegisterDialog, 0);
        if (!dialog.EnsureFormList()) Fail(3, "the forms of " + ToUtf8(folder) + " cannot be listed");
        // An index equal to formCount means not found, since valid positions end one below it.
        // With 5 forms the positions are 0 to 4, and 5 is refused below.
        DWORD index = dialog.formCount;
        for (DWORD i = 0; i < dialog.formCount; ++i)
            if (name == UIProc::EntryFileName(dialog.formList[i])) index = i;
        if (index == dialog.formCount) Fail(2, forms[k] + " is not among the forms of its folder the printer takes");
        UIProc::CButton control(&dialog, 19325);
        // The index is a position in this dialog's own list, so the button has to belong to the
        // same dialog in which the file was looked up.
        if (!UIProc::PrintFormRegistrationJob(&control, index)) Fail(3, "the registration job of " + forms[k] + " was not printed");
        std::printf("registration job of %s (%s) printed\n", ToUtf8(UIProc::EntryName(dialog.formList[index])).c_str(),
                    forms[k].c_str());
    }
    return 0;
}

int Edit(const std::string& printer, const std::vector<std::string>& a) {
    if (a.size() < 3) Fail(1, kFormsUsage);
    const auto [folder, name] = FormFileArg(a[2]);
    bool haveText = false;
    std::u16string description;
    // Each start value means that the option was not given: 0 for listed and kind, whose choices
    // are 1 and 2, and -1 for value, where 0 is allowed.
    long listed = 0, kind = 0, value = -1;
    for (size_t i = 3; i < a.size(); ++i) {
        if (a[i] == "--description") {
            description = ToU16(Value(a, i));
            haveText = true;
        } else if (a[i] == "--listed") {
            const std::string v = Value(a, i);
            if (v != "yes" && v != "no") Fail(1, "--listed takes yes or no");
            // These are item ids of function 550, with 1 for yes and 2 for no, and not a truth
            // value.
            listed = v == "yes" ? 1 : 2;
        } else if (a[i] == "--kind") {
            kind = Number("--kind", Value(a, i), 1, 2);
        } else if (a[i] == "--value") {
            value = Number("--value", Value(a, i), 0, 65535);
        } else {
            Fail(1, "unexpected '" + a[i] + "'\n" + kFormsUsage);
        }
    }
    Printer pr(ToU16(printer));
    auto manager = OpenManager(printer, pr);
    UIProc::RegisterFormDialogClasses();
    UIProc::RegisterFormControls();
    if (!UIProc::HasControlFactory()) UIProc::InstallControlFactory();
    // The edit dialog's description edit and OK as their own classes.
    UIProc::RegisterEmbedFormCreator(UIProc::kEdtDescriptText, [](UIProc::CPsDlgObj* o, WORD id) -> UIProc::CComCtrl* {
        return new UIProc::CEmbedFormEdtDescriptText(o, id);
    });
    UIProc::RegisterEmbedFormCreator(UIProc::kEdtOkButton, [](UIProc::CPsDlgObj* o, WORD id) -> UIProc::CComCtrl* {
        return new UIProc::CEmbedFormEdtOKButton(o, id);
    });
    UICore::IUICore* core = manager->Core();
    // The folder goes into function 622 before the probe and the real dialog are made, so that
    // both list the same folder.
    core->SetCurrentItemText(622, folder.c_str());
    UIProc::CFormEditDlg probe(manager.get(), UIProc::kFormEditDialog, -1);
    int index = -1;
    if (UIProc::FormEntries list = probe.GetFormList())
        for (DWORD i = 0; i < probe.formCount; ++i)
            if (name == UIProc::EntryFileName(list[i])) index = int(i) + 1;
    if (index < 0) Fail(2, a[2] + " is not among the forms of its folder in the current colour mode");
    if (value >= 0) {
        // The value is checked against the model's own items before the dialog runs, because the
        // selection made in the observer reports nothing back.
        std::vector<DWORD> ids;
        core->GetItemIds(247, ids);
        if (std::find(ids.begin(), ids.end(), DWORD(value)) == ids.end())
            Fail(1, "--value " + std::to_string(value) + " is no item of the model's function 247");
    }
    // The dialog run as a person would: the form chosen, the settings
    // changed, OK answered Yes.
    zv::InputScript script;
    script.templateId = UIProc::kFormEditDialog;
    zv::InputStep choose, look, yes, ok;
    choose.op = zv::InputStep::Choose, choose.control = UIProc::kEdtNameCombo, choose.value = index;
    // The hover changes nothing itself. It marks the moment after the form was chosen and before
    // OK, when the observer below can put in the new settings.
    look.op = zv::InputStep::Hover, look.control = UIProc::kEdtNameCombo;
    // The answer is queued before the click, because the question comes up while the click on OK
    // is still being handled.
    yes.op = zv::InputStep::AnswerBox, yes.value = IDYES;
    ok.op = zv::InputStep::Click, ok.control = IDOK;
    script.steps = {choose, look, yes, ok};
    zv::SetDialogInput(script);
    // Options that were not given are skipped, so the settings of the chosen form stay as they
    // are. Made any earlier, the changes would come before the form was chosen. The lambda refers
    // to locals of this function, which is why it is removed right after the dialog ends.
    zv::SetInputObserver([&](HWND dialog, const zv::InputStep& step) {
        if (step.op != zv::InputStep::Hover) return;
        if (haveText) SetDlgItemTextW(dialog, UIProc::kEdtDescriptText, description.c_str());
        if (listed) core->SelectItemById(550, DWORD(listed), 0, 0);
        if (kind) core->SelectItemById(833, DWORD(kind), 0, 0);
        if (value >= 0) core->SelectItemById(247, DWORD(value), 0, 0);
    });
    std::unique_ptr<UIProc::CPsDlgObj> dialog(UIProc::CreateModalDialog(manager.get(), UIProc::kFormEditDialog, 0, 0));
    // A dialog that could not be made gives 0, which is not IDOK, and so ends in the same message
    // as one that was left in another way.
    const INT_PTR result = dialog ? dialog->DoModal(nullptr) : 0;
    zv::SetInputObserver(nullptr);
    zv::ClearInput();
    if (result != IDOK) Fail(3, "the edit dialog did not run");
    // The file is read again after the dialog, so the line printed shows what is stored in it and
    // not what was asked for.
    BYTE bit = 0;
    WORD word = 0;
    DWORD attributes = 0;
    WCHAR text[260] = {};
    Forms::ReadFormFileHeader(folder.c_str(), name.c_str(), &bit, &word);
    Forms::ReadFormFileAttributes(folder.c_str(), name.c_str(), &attributes);
    Forms::ReadFormDescription(folder.c_str(), name.c_str(), text, 260);
    // The kind is the lowest attribute bit turned into the numbers of --kind: bit set gives 2, bit
    // clear gives 1.
    std::printf("%s: listed %s, kind %d, value %u, description \"%s\"\n", a[2].c_str(), bit ? "yes" : "no",
                (attributes & 1) ? 2 : 1, unsigned(word), ToUtf8(text).c_str());
    return 0;
}

int FormsCommand(const std::vector<std::string>& a) {
    // The printer comes first and the subcommand second, so a call with fewer than two arguments
    // has nothing to run.
    if (a.size() < 2) Fail(1, kFormsUsage);
    const std::string& printer = a[0];
    {
        // The inner block closes this handle again before a handler opens its own. The test
        // applies to all subcommands, so even folder and presets need a printer that exists.
        Printer pr(ToU16(printer));  // fails (exit 3) for a printer that is not there
    }
    const std::string& sub = a[1];
    if (sub == "folder") return Folder(a);
    if (sub == "show") return Show(a);
    if (sub == "classify") {
        // Classify is given only the printer, so extra arguments have to be refused here.
        if (a.size() != 2) Fail(1, kFormsUsage);
        return Classify(printer);
    }
    if (sub == "printer-list") return PrinterList(printer, a);
    if (sub == "fetch") return Fetch(printer, a);
    if (sub == "presets") return Presets(a);
    if (sub == "items") return Items(printer, a);
    if (sub == "sample") return FormsSample(printer, a);
    if (sub == "overlay-list") return OverlayList(printer, a);
    if (sub == "apply") return Apply(printer, a);
    if (sub == "preview") return FormsPreview(printer, a);
    if (sub == "login") return Login(printer, a);
    if (sub == "delete") return Delete(printer, a);
    if (sub == "register") return Register(printer, a);
    if (sub == "edit") return Edit(printer, a);
    // The product's subcommands are asked for after the ones above, so a name used in both places
    // would run the handler of this file. The whole argument list is passed on, printer included.
    if (IsFormProductCommand(sub)) return FormProductCommand(a);
    Fail(1, "unknown forms command '" + sub + "'\n" + kFormsUsage);
}

// Ties the word forms to its help text and to FormsCommand. A new subcommand needs three changes:
// the chain in FormsCommand, this help text, and kFormsUsage, which the argument errors print.
CommandRegistrar formsCmd{{"forms",
                           "  forms PRINTER folder [DIR] [--colour N] [--max-dpi N] [--names]\n"
                           "                      the form files of DIR (default: the forms data folder):\n"
                           "                      name, file, attribute flag and list id\n"
                           "  forms PRINTER show FILE\n"
                           "                      a form file's header, attribute block and description\n"
                           "  forms PRINTER classify\n"
                           "                      the printer's port kind and address (exit 3: not\n"
                           "                      classified)\n"
                           "  forms PRINTER printer-list [--all]\n"
                           "                      the forms stored in the printer (SNMP, or the job-language\n"
                           "                      inquiry of a local printer); --all adds each record\n"
                           "  forms PRINTER fetch URL OUT\n"
                           "                      a file of the printer's web server over HTTPS into OUT; no\n"
                           "                      data and why for a host other than the printer, a reply\n"
                           "                      without or beyond its length, a certificate that does not\n"
                           "                      verify (CAFile of SOFTWARE\\ZV\\Internet), a time-out\n"
                           "  forms PRINTER presets [--kind 1|5] [--folder DIR] [--add NAME | --update NAME |\n"
                           "                      --delete NAME] [--first FORM FILE] [--second FORM FILE]\n"
                           "                      the presets of form files (kind 1, in DIR) or of the\n"
                           "                      printer's forms (kind 5), changed and listed\n"
                           "  forms PRINTER items [--call-type N]\n"
                           "                      the paper sources with the form files as the data manager\n"
                           "                      adds them for a call type (* the current one)\n"
                           "  forms PRINTER sample NAME --mode 0|1|2\n"
                           "                      the sample pages of a printer form as a raw job (0\n"
                           "                      monochrome and colour, 1 colour, 2 monochrome)\n"
                           "  forms PRINTER overlay-list [--yes]\n"
                           "                      the printer's form-overlay list as a raw job, the question\n"
                           "                      answered Yes with --yes (else No: nothing sent)\n"
                           "  forms PRINTER apply FILE\n"
                           "                      a form file's settings put into the printer's UI core as\n"
                           "                      the registration does, and what changed\n"
                           "  forms PRINTER preview NAME [--size WxH] --png FILE\n"
                           "                      a printer form's preview from its web server, turned and\n"
                           "                      fitted into a window of that size (without --size: into\n"
                           "                      the image area of the form view dialog 1258), as PNG\n"
                           "  forms PRINTER login [--password-file FILE]\n"
                           "                      the administrator login over HTTPS, the password dialog\n"
                           "                      answered from the file's first line (else standard input);\n"
                           "                      prints the number of prompts (exit 3: refused)\n"
                           "  forms PRINTER delete NAME... | --all [--colour 1|2] [--password-file FILE]\n"
                           "                      logs in, then one deletion job per form (or of every\n"
                           "                      form); --colour 1 the colour page language (default),\n"
                           "                      2 the monochrome one\n"
                           "  forms PRINTER register FILE... [--password-file FILE]\n"
                           "                      logs in, then prints one registration job per form file\n"
                           "                      (an empty page whose DEVMODE names the file, which the\n"
                           "                      print path sends as the form; a Japanese-language model\n"
                           "                      names none: exit 3)\n"
                           "  forms PRINTER edit FILE [--description TEXT] [--listed yes|no] [--kind 1|2]\n"
                           "                      [--value N]\n"
                           "                      what the edit dialog's OK does to a form file (and to the\n"
                           "                      printable forms of the forms data folder); prints the result\n"
                           "  forms PRINTER caps | spec [--out FILE] | fit W H PW PH [TW TH] MODE | face NAME |\n"
                           "                      base --out FILE\n"
                           "                      the form-overlay product's calls of the driver UI library:\n"
                           "                      the form kinds (requests 0 and 1), the printer's papers and\n"
                           "                      lists (the records with --out), a form's magnification, a\n"
                           "                      resident font's face name, the form-base records\n",
                           46, true, FormsCommand}};

}  // namespace
}  // namespace zvhost
