// zvhost forms: the resident forms of a printer from the command line: the
// form files of a folder, one form file's header, the printer's port
// classification, the forms stored in the printer (SNMP or the job-language
// inquiry, through the bidirectional library the driver INI names under
// QKAPIModule, loaded from the driver's folder only), a file of the
// printer's web server, and the preset files.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/inet/inet.h"
#include "tools/zvhost/host.h"
#include "ui/forms/formfile.h"
#include "ui/forms/formfolder.h"
#include "ui/forms/formpresets.h"
#include "ui/forms/portclass.h"
#include "ui/forms/portnames.h"
#include "ui/forms/printerforms.h"
#include "ui/forms/webfile.h"
#include "ui/printer/formchannel.h"

namespace zvhost {
namespace {

const char kUsage[] =
    "usage: zvhost forms PRINTER folder [DIR] [--colour N] [--max-dpi N] [--names] | show FILE | classify |\n"
    "       printer-list [--all] | fetch URL OUT |\n"
    "       presets [--kind 1|5] [--folder DIR] [--add NAME | --update NAME | --delete NAME]\n"
    "               [--first FORM FILE] [--second FORM FILE]";

// The full path of the bidirectional library of the printer's driver.
std::u16string LibraryOf(const std::string& printer) {
    Printer pr(ToU16(printer));
    DWORD err = 0;
    auto info = QueryDriverInfo2(pr.get(), err);
    if (err || info.empty()) Fail(3, "the printer's driver: " + Win32Text(err));
    const auto* di = reinterpret_cast<const DRIVER_INFO_2W*>(info.data());
    const std::u16string ini = di->pDataFile != nullptr ? di->pDataFile : u"";
    if (ini.empty()) Fail(3, "the printer's driver names no INI");
    const std::u16string library =
        ::Printer::QkapiPath(ini.substr(0, ini.find_last_of(u'\\')), u"", Ini(ini, kSection, u"QKAPIModule"));
    if (library.empty())
        Fail(3, "the driver INI " + ToUtf8(ini) + " names no bidirectional library (QKAPIModule) without a folder");
    return library;
}

long Number(const std::string& flag, const std::string& text, long lo, long hi) {
    try {
        size_t used = 0;
        const long v = std::stol(text, &used, 10);
        if (used == text.size() && v >= lo && v <= hi) return v;
    } catch (...) {
    }
    Fail(1, flag + " takes a number from " + std::to_string(lo) + " to " + std::to_string(hi) + ", not '" + text + "'");
}

std::string Value(const std::vector<std::string>& a, size_t& i) {
    if (i + 1 >= a.size()) Fail(1, a[i] + " needs a value\n" + kUsage);
    return a[++i];
}

// A folder given on the command line, as the Windows-form path the form
// code takes.
std::u16string FolderArg(const std::string& dir) {
    std::u16string w = zv::ToWindowsPath(fs::absolute(dir));
    if (w.empty() || (w.back() != u'\\' && w.back() != u'/')) w += u'\\';
    return w;
}

std::u16string DataFolder() {
    WCHAR buffer[260] = {};
    if (!Forms::GetFormDataFolder(buffer)) Fail(3, "the forms data folder cannot be found");
    return buffer;
}

std::string Hex(const BYTE* b, size_t n) {
    std::string s;
    char x[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(x, sizeof x, "%02X", b[i]);
        s += x;
    }
    return s;
}

void PrintAttributes(const BYTE* a) {
    Forms::FormAttributeBlock b;
    std::memcpy(&b, a, sizeof b);
    std::printf("attributes: flag %u, paper %ux%u, printable %ux%u, size %u, orientation %u, resolution %d, "
                "colour %u, colour mode %u, pages per sheet %u, output paper %ux%u size %u, zoom %u\n",
                b.attributeFlag, b.paperWidth, b.paperLength, b.printableWidth, b.printableLength, b.paperSizeId,
                b.orientation, int(int16_t(b.resolution)), b.colour, b.colourMode, b.pagesPerSheet, b.outputPaperWidth,
                b.outputPaperLength, b.outputPaperSizeId, b.zoomRate);
}

int Folder(const std::vector<std::string>& a) {
    std::u16string folder;
    int colour = 0, dpi = 0;
    bool names = false;
    for (size_t i = 2; i < a.size(); ++i) {
        if (a[i] == "--colour") colour = int(Number("--colour", Value(a, i), 0, 2));
        else if (a[i] == "--max-dpi") dpi = int(Number("--max-dpi", Value(a, i), 0, 32767));
        else if (a[i] == "--names") names = true;
        else if (a[i].rfind("--", 0) == 0 || !folder.empty()) Fail(1, "unexpected '" + a[i] + "'\n" + kUsage);
        else folder = FolderArg(a[i]);
    }
    if (folder.empty()) folder = DataFolder();
    if (!fs::is_directory(zv::MapPath(folder))) Fail(2, "no folder " + ToUtf8(folder));
    const int n = Forms::EnumFormFiles(folder.c_str(), nullptr, colour, dpi, names);
    std::vector<Forms::FormFileEntry> entries(size_t(n > 0 ? n : 0));
    const int got = n > 0 ? Forms::EnumFormFiles(folder.c_str(), entries.data(), colour, dpi, names) : 0;
    for (int i = 0; i < got && i < n; ++i) {
        Forms::FormFileEntry e;
        std::memcpy(&e, &entries[size_t(i)], sizeof e);
        std::printf("%s\t%s\tflag %u\tid %u\n", ToUtf8(e.formName).c_str(), ToUtf8(e.fileName).c_str(),
                    e.attributeFlag, e.listId);
    }
    return 0;
}

int Show(const std::vector<std::string>& a) {
    if (a.size() != 3) Fail(1, kUsage);
    const fs::path file = fs::absolute(a[2]);
    if (!fs::is_regular_file(file)) Fail(2, "no file " + a[2]);
    const std::u16string folder = FolderArg(file.parent_path().string()), name = ToU16(file.filename().string());
    Forms::FormFileEntry e;
    if (Forms::ReadFormEntry(folder.c_str(), name.c_str(), &e, 0, 0, false) != Forms::kEntryListed)
        Fail(2, a[2] + " is not a form file");
    BYTE flag = 0, block[34] = {};
    WORD value = 0;
    WCHAR description[300] = {};
    Forms::ReadFormFileHeader(folder.c_str(), name.c_str(), &flag, &value);
    Forms::ReadFormAttributeBlock(folder.c_str(), name.c_str(), block);
    const bool extended = Forms::ReadFormDescription(folder.c_str(), name.c_str(), description, 300) != 0;
    std::printf("name: %s\nlist id: %u\nflags: %u\nvalue: %u\n", ToUtf8(e.formName).c_str(), e.listId, flag, value);
    PrintAttributes(block);
    std::printf("description: %s\n", ToUtf8(description).c_str());
    std::printf("extension block: %s\n", extended ? "yes" : "no");
    return 0;
}

int Classify(const std::string& printer) {
    const std::u16string library = LibraryOf(printer);
    char address[260] = {};
    const int kind = Forms::ClassifyPrinterPort(printer.c_str(), library.c_str(), address, sizeof address,
                                                Forms::GetPlatformKind());
    const int plain = kind ? kind : Forms::ClassifyPrinterPort(printer.c_str(), library.c_str(), nullptr, 0,
                                                               Forms::GetPlatformKind());
    char port[260] = {};
    Forms::GetPrinterPortName(printer.c_str(), port, sizeof port);
    std::printf("port: %s\n", port);
    const char* what = plain == Forms::kPortNetwork ? "network" : plain == Forms::kPortLocal ? "local" : "not classified";
    std::printf("kind: %d (%s)\naddress: %s\n", kind ? kind : plain, what, address);
    if (plain == Forms::kPortNetwork && !address[0]) std::printf("the printer's address is not known\n");
    return plain == Forms::kPortNone ? 3 : 0;
}

int PrinterList(const std::string& printer, const std::vector<std::string>& a) {
    bool all = false;
    for (size_t i = 2; i < a.size(); ++i) {
        if (a[i] == "--all") all = true;
        else Fail(1, "unexpected '" + a[i] + "'\n" + kUsage);
    }
    const std::u16string library = LibraryOf(printer);
    std::vector<Forms::FormListEntry> entries;
    if (!Forms::GetPrinterFormList(printer.c_str(), library.c_str(), entries, 0, 0))
        Fail(3, "the printer's forms cannot be read (not a network or local printer, or no answer)");
    for (const auto& e : entries) {
        const BYTE* attr = e.record + Forms::kFormInfoAttrOffset;
        Forms::FormAttributeBlock b;
        std::memcpy(&b, attr, sizeof b);
        std::printf("%s\tcolour %u\tresolution %d\tlength %u\t%s\n", e.name, b.colour, int(int16_t(b.resolution)),
                    e.length, e.imageAddress);
        if (all) std::printf("  record %s\n", Hex(e.record, e.length).c_str());
    }
    return 0;
}

int Fetch(const std::string& printer, const std::vector<std::string>& a) {
    if (a.size() != 4) Fail(1, kUsage);
    const std::u16string library = LibraryOf(printer);
    Forms::PrinterWeb web;
    if (!Forms::GetPrinterWeb(printer.c_str(), library.c_str(), web))
        Fail(3, "the printer is not a network printer with a known address");
    HINTERNET internet = InternetOpenW(u"", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!internet) Fail(4, "no internet handle");
    std::vector<BYTE> data;
    Forms::WebFileResult why;
    const bool ok = Forms::HttpGetFile(internet, ToU16(a[2]).c_str(), web, data, &why);
    InternetCloseHandle(internet);
    if (!ok) Fail(3, "no data from " + a[2] + ": " + Forms::WebFileErrorText(why));
    std::ofstream out(a[3], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    out.close();
    if (!out) Fail(2, "cannot write " + a[3]);
    std::printf("%zu bytes from %s:%u\n", data.size(), web.address.c_str(), unsigned(web.port));
    return 0;
}

void Copy(WCHAR* to, size_t capacity, const std::string& text) {
    const std::u16string w = ToU16(text);
    const size_t n = w.size() < capacity - 1 ? w.size() : capacity - 1;
    std::memcpy(to, w.data(), n * sizeof(WCHAR));
    to[n] = 0;
}

int Presets(const std::vector<std::string>& a) {
    Forms::FormPreset p;
    std::u16string folder;
    std::string change, name;
    for (size_t i = 2; i < a.size(); ++i) {
        if (a[i] == "--kind") {
            p.kind = int(Number("--kind", Value(a, i), 1, 5));
            if (p.kind != Forms::kPresetFiles && p.kind != Forms::kPresetPrinter) Fail(1, "--kind is 1 or 5");
        } else if (a[i] == "--folder") {
            folder = FolderArg(Value(a, i));
        } else if (a[i] == "--add" || a[i] == "--update" || a[i] == "--delete") {
            if (!change.empty()) Fail(1, "one of --add, --update and --delete\n" + std::string(kUsage));
            change = a[i];
            name = Value(a, i);
        } else if (a[i] == "--first" || a[i] == "--second") {
            const bool first = a[i] == "--first";
            const std::string form = Value(a, i), file = Value(a, i);
            Copy(first ? p.firstName : p.secondName, 26, form);
            Copy(first ? p.firstFile : p.secondFile, 30, file);
        } else {
            Fail(1, "unexpected '" + a[i] + "'\n" + kUsage);
        }
    }
    if (p.kind == Forms::kPresetPrinter) folder = DataFolder();
    else if (folder.empty()) Fail(1, "presets of form files (--kind 1) need --folder DIR");
    if (!fs::is_directory(zv::MapPath(folder))) Fail(2, "no folder " + ToUtf8(folder));
    Copy(p.folder, 260, ToUtf8(folder));
    Copy(p.presetName, 42, name);
    int ok = 1;
    if (change == "--add") ok = Forms::AddFormPreset(folder.c_str(), p);
    else if (change == "--update") ok = Forms::UpdateFormPreset(folder.c_str(), p);
    else if (change == "--delete") ok = Forms::DeleteFormPreset(folder.c_str(), p.kind, p.presetName);
    if (!ok) Fail(3, "the preset file in " + ToUtf8(folder) + " cannot be changed (damaged or not writable)");
    for (const auto& r : Forms::ReadFormPresets(folder.c_str(), p.kind)) {
        Forms::FormPresetRecord c;
        std::memcpy(&c, &r, sizeof c);
        std::printf("%s\tfirst %s %s\tsecond %s %s\n", ToUtf8(c.presetName).c_str(), ToUtf8(c.firstName).c_str(),
                    ToUtf8(c.firstFile).c_str(), ToUtf8(c.secondName).c_str(), ToUtf8(c.secondFile).c_str());
    }
    return 0;
}

int FormsCommand(const std::vector<std::string>& a) {
    if (a.size() < 2) Fail(1, kUsage);
    const std::string& printer = a[0];
    {
        Printer pr(ToU16(printer));  // fails (exit 3) for a printer that is not there
    }
    const std::string& sub = a[1];
    if (sub == "folder") return Folder(a);
    if (sub == "show") return Show(a);
    if (sub == "classify") {
        if (a.size() != 2) Fail(1, kUsage);
        return Classify(printer);
    }
    if (sub == "printer-list") return PrinterList(printer, a);
    if (sub == "fetch") return Fetch(printer, a);
    if (sub == "presets") return Presets(a);
    Fail(1, "unknown forms command '" + sub + "'\n" + kUsage);
}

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
                           "                      printer's forms (kind 5), changed and listed\n",
                           46, true, FormsCommand}};

}  // namespace
}  // namespace zvhost
