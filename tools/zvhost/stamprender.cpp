// zvhost stamp-render: one stamp record drawn by the stamp image (as the
// players print it, or as the stamp dialogs preview it), written as a PNG
// or a bitmap file, with the stamp's placement on the image.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/module_table.h"
#include "output/player/tint_module.h"
#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/gdi/dibtable.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/printblt.h"
#include "platform/module/module.h"
#include "ui/datamgr/datamgr.h"
#include "ui/stamp/stampimage.h"
#include "ui/stamp/stampmanager.h"
#include "ui/stamp/stampmemorydc.h"

#include "tools/zvhost/host.h"

namespace zvhost {
namespace {

const char* kStampRenderUsage =
    "usage: zvhost stamp-render (--record FILE | --printer PRINTER [--security-text]) --page WxH [--image WxH]\n"
    "       [--bits N] [--cut] [--preview] [--field NAME=VALUE ...] --out FILE.png|FILE.bmp\n"
    "       zvhost stamp-render --export --printer PRINTER [--security-text | --record FILE] --page WxH\n"
    "       [--image WxH] [--bits N] [--mode N] [--field NAME=VALUE ...] --out FILE.png|FILE.bmp";

// "WxH" with signs allowed (the export's request takes negative heights and
// a 0 x 0 image).
std::pair<int32_t, int32_t> SignedSize(const std::string& text, const char* what) {
    long w = 0, h = 0;
    char tail = 0;
    // The %c catches trailing text: "100x200" fills two items and passes, "100x200a" fills three
    // and is refused. Zero and negative numbers pass here, unlike in Size.
    if (std::sscanf(text.c_str(), "%ldx%ld%c", &w, &h, &tail) != 2 || w < -1000000 || w > 1000000 ||
        h < -1000000 || h > 1000000)
        Fail(1, std::string("stamp-render: ") + what + " '" + text + "' is not WIDTHxHEIGHT (each -1000000 to 1000000)");
    return {int32_t(w), int32_t(h)};
}

// StampRender has already made sure that the name ends in .png or .bmp, so the last dot is the
// extension's: out.png gives out.bmp for the one file and out.png for the other.
std::string WithExtension(const std::string& file, const char* extension) {
    const size_t dot = file.find_last_of('.');
    return (dot == std::string::npos ? file : file.substr(0, dot)) + extension;
}

// Declared ahead because StampExport reads the time field with it.
SYSTEMTIME TimeStamp(const std::string& text);

// The export as a player calls it: zvui (the module the printer's driver
// INI names under UserIFModule) loaded, CreateStampBitmap and
// DeleteStampBitmap bound by name, the field values and the request filled
// from the options; the packed result written as a bitmap file (a file
// header added) and as a PNG, and its left and top printed.
int StampExport(const std::string& printer, const std::vector<BYTE>& record,
                const std::vector<std::pair<int, std::string>>& fields, std::pair<int32_t, int32_t> page,
                std::pair<int32_t, int32_t> image, int bits, int mode, const std::string& out) {
    RequireRoot();
    Printer p(ToU16(printer));
    const std::string ini = ToUtf8(DataFileOf(p.get()));
    char path[MAX_PATH] = {};
    if (ini.empty() || !GetModulePath(kUserIFModule, path, ini.c_str()))
        Fail(3, "stamp-render: the driver INI of '" + printer + "' names no UserIFModule");
    HMODULE ui = LoadLibraryA(path);
    if (!ui) Fail(3, std::string("stamp-render: the UI module ") + path + " cannot be loaded");
    auto create = reinterpret_cast<zvout::PFN_CreateStampBitmap>(GetProcAddress(ui, "CreateStampBitmap"));
    auto remove = reinterpret_cast<zvout::PFN_DeleteStampBitmap>(GetProcAddress(ui, "DeleteStampBitmap"));
    // Both are needed: what CreateStampBitmap hands out goes back through DeleteStampBitmap of the
    // same module.
    if (!create || !remove) {
        FreeLibrary(ui);
        Fail(3, std::string("stamp-render: ") + path + " exports no CreateStampBitmap and DeleteStampBitmap");
    }
    // The field values: the time, the user and computer names as a player
    // fills them (the system's unless given), the document and copy number
    // only when given.
    std::vector<BYTE> values(1636);
    // Writes UTF-16 units, low byte first, from byte offset at. room counts units with the closing
    // zero, so a room of 257 takes at most 256 characters and cuts the rest. The zero itself is
    // not written, as the vector starts out zeroed.
    auto putText = [&](size_t at, size_t room, const std::u16string& text) {
        for (size_t i = 0; i < text.size() && i + 1 < room; ++i) zv::le::put16(values.data(), at + 2 * i, text[i]);
    };
    SYSTEMTIME now{};
    GetLocalTime(&now);
    Stamp::CStampFields system;
    std::u16string user, computer;
    // The system's names are the defaults; the loop below replaces them where a field is given.
    system.GetFieldValue(&user, Stamp::kFieldUser, nullptr);
    system.GetFieldValue(&computer, Stamp::kFieldComputer, nullptr);
    for (const auto& [id, value] : fields) {
        if (id == Stamp::kFieldUser) user = ToU16(value);
        else if (id == Stamp::kFieldComputer) computer = ToU16(value);
        else if (id == Stamp::kFieldDocument) putText(1084, 262, ToU16(value));
        else if (id == Stamp::kFieldCopy) zv::le::put32(values.data(), 1608, uint32_t(std::strtoul(value.c_str(), nullptr, 10)));
        else if (id == Stamp::kFieldTime) now = TimeStamp(value);
        else Fail(1, "stamp-render: --export takes the fields user, pc, doc, col and time");
    }
    // Written after the loop, so that a given time takes the place of the clock. The eight words
    // fill bytes 0 to 15 in SYSTEMTIME's order, which has the day of the week before the day.
    const WORD* words[] = {&now.wYear, &now.wMonth, &now.wDayOfWeek, &now.wDay,
                           &now.wHour, &now.wMinute, &now.wSecond, &now.wMilliseconds};
    for (size_t i = 0; i < 8; ++i) zv::le::put16(values.data(), 2 * i, *words[i]);
    // The parts lie end to end: the user name starts at 16 and 257 units take 514 bytes, which
    // gives 530 for the computer name; 277 units more give 1084 for the document, and its 262
    // units end at 1608, where the copy number is. A changed room moves all that follows.
    putText(16, 257, user);
    putText(530, 277, computer);
    // Filled and read back by offset, as ui/stamp/stampexport.h lays it out.
    zvout::StampBitmapRequest request{};
    BYTE* const req = reinterpret_cast<BYTE*>(&request);
    // Signed sizes go in as their 32-bit pattern, so a height of -600 is stored as 0xFFFFFDA8 and
    // keeps its meaning. Bytes 12 to 19 are left at zero: the module's left and top are read from
    // there after the call.
    zv::le::put32(req, 0, uint32_t(page.first));
    zv::le::put32(req, 4, uint32_t(page.second));
    zv::le::put16(req, 8, uint16_t(bits));
    zv::le::put16(req, 10, uint16_t(mode));
    zv::le::put32(req, 20, uint32_t(image.first));
    zv::le::put32(req, 24, uint32_t(image.second));
    void* info = nullptr;
    void* pixels = nullptr;
    const int32_t ok = create(&info, &pixels, record.data(), DWORD(record.size()), values.data(), DWORD(values.size()),
                              &request, DWORD(sizeof request));
    if (!ok) {
        FreeLibrary(ui);
        Fail(4, "stamp-render: CreateStampBitmap refused the request (or the stamp cannot be drawn)");
    }
    // Read as signed numbers, and printed before the empty case is handled, so they appear even
    // when nothing is drawn.
    std::printf("left %d, top %d\n", int(int32_t(zv::le::get32(req, 12))), int(int32_t(zv::le::get32(req, 16))));
    // Success without a header is a valid empty result: the command returns 0 and writes no file.
    if (!info) {
        remove(&info, &pixels);
        FreeLibrary(ui);
        std::printf("nothing drawn: the stamp draws nothing on the page\n");
        return 0;
    }
    const auto* header = static_cast<const BITMAPINFOHEADER*>(info);
    // Depths up to 8 bits have a colour table of 4-byte entries: 1 bit gives 2 entries or 8 bytes,
    // 8 bits give 256 entries or 1024 bytes, and deeper images have none.
    const int entries = header->biBitCount <= 8 ? 1 << header->biBitCount : 0;
    const size_t table = size_t(entries) * 4;
    // Rows are padded to whole 4-byte units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 is
    // 4, and the row takes 16 bytes.
    const size_t stride = (size_t(header->biBitCount) * size_t(header->biWidth) + 31) / 32 * 4;
    // A negative height means the top row comes first, so the row count is its absolute value. It
    // is widened to 64 bits before the sign is turned, as the lowest 32-bit number has no positive
    // counterpart.
    const size_t rows = size_t(header->biHeight < 0 ? -int64_t(header->biHeight) : header->biHeight);
    std::vector<BYTE> dib(40 + table + stride * rows);
    // Header with table and pixels come as two blocks and are joined into one packed DIB. This
    // must happen before remove releases them and the module is unloaded.
    std::memcpy(dib.data(), info, 40 + table);
    std::memcpy(dib.data() + 40 + table, pixels, stride * rows);
    // Kept in variables of their own because header points into the block that remove releases,
    // and the last message still needs them.
    const int width = header->biWidth, height = header->biHeight, depth = header->biBitCount;
    remove(&info, &pixels);
    FreeLibrary(ui);
    std::vector<BYTE> file(14);
    file[0] = 'B', file[1] = 'M';
    // The file header holds the whole size at 2 and the start of the pixels at 10. An 8-bit image
    // of 100 x 50 has its pixels at 14 + 40 + 1024 = 1078 and a size of 1078 + 5000 = 6078.
    zv::le::put32(file.data(), 2, uint32_t(14 + dib.size()));
    zv::le::put32(file.data(), 10, uint32_t(14 + 40 + table));
    file.insert(file.end(), dib.begin(), dib.end());
    // Both files are written, whichever extension --out has.
    const std::string bmp = WithExtension(out, ".bmp"), png = WithExtension(out, ".png");
    {
        std::ofstream f(zv::MapPathUtf8(bmp), std::ios::binary);
        f.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        // Testing the stream after the flush also catches a file that did not open and a write
        // that failed earlier.
        if (!f.flush()) Fail(4, "stamp-render: cannot write '" + bmp + "'");
    }
    HBITMAP shown = zv::BitmapFromDib(dib.data(), dib.size());
    const bool written = shown && zv::WriteBitmapPng(shown, zv::MapPathUtf8(png)) != FALSE;
    // Released before the result is tested, so the failing path does not keep the bitmap.
    if (shown) DeleteObject(shown);
    if (!written) Fail(4, "stamp-render: cannot write '" + png + "'");
    std::printf("wrote %s and %s: %d x %d (%s), %d bits\n", bmp.c_str(), png.c_str(), width, height < 0 ? -height : height,
                height < 0 ? "top row first" : "bottom row first", depth);
    return 0;
}

SIZE Size(const std::string& text, const char* what) {
    const size_t x = text.find('x');
    char* end = nullptr;
    long w = 0, h = 0;
    bool ok = x != std::string::npos && x > 0;
    if (ok) {
        w = std::strtol(text.c_str(), &end, 10);
        // The first number must end exactly at the x, so "640 x480" is refused.
        ok = end == text.c_str() + x;
    }
    if (ok) {
        h = std::strtol(text.c_str() + x + 1, &end, 10);
        // The second number must reach the end of the text and have at least one digit, so "640x"
        // and "640x480a" are refused.
        ok = *end == 0 && end != text.c_str() + x + 1;
    }
    if (!ok || w <= 0 || h <= 0 || w > 100000 || h > 100000)
        Fail(1, std::string("stamp-render: ") + what + " '" + text + "' is not WIDTHxHEIGHT in pixels (1 to 100000)");
    return SIZE{LONG(w), LONG(h)};
}

// "YYYY-MM-DDThh:mm" as a time stamp.
SYSTEMTIME TimeStamp(const std::string& text) {
    int y, mo, d, h, mi;
    char tail = 0;
    // The item count is tested first, since the numbers are unset when the text ends early.
    // "2024-05-01T10:20" fills five items; with ":30" added, the %c takes the colon as a sixth and
    // the text is refused.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d%c", &y, &mo, &d, &h, &mi, &tail) != 5 || mo < 1 || mo > 12 ||
        d < 1 || d > 31 || h > 23 || mi > 59 || y < 0 || h < 0 || mi < 0)
        Fail(1, "stamp-render: time '" + text + "' is not YYYY-MM-DDThh:mm");
    // Seconds, milliseconds and the day of the week stay 0, as the text does not give them.
    SYSTEMTIME t{};
    t.wYear = WORD(y);
    t.wMonth = WORD(mo);
    t.wDay = WORD(d);
    t.wHour = WORD(h);
    t.wMinute = WORD(mi);
    return t;
}

int FieldId(const std::string& name) {
    // A name's position is its field id, so the order here must agree with the Stamp::kField
    // constants that the callers compare the result with.
    static const char* const kNames[] = {"user", "pc", "ip", "date", "time", "doc", "col"};
    for (int i = 0; i < 7; ++i)
        if (name == kNames[i]) return i;
    Fail(1, "stamp-render: no field '" + name + "' (user, pc, ip, date, time, doc, col)");
}

bool EndsWith(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    if (s.size() < n) return false;
    // Only s is lowered, so tail must be given in lower case: "OUT.PNG" ends with ".png".
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) return false;
    return true;
}

// The bitmap as a bitmap file: a DIB section as it stands (its depth and
// colour table), any other bitmap copied into a 24-bit one first.
bool WriteBmp(HBITMAP bitmap, HDC like, const std::string& file) {
    BITMAP bm{};
    if (!GetObjectW(bitmap, sizeof bm, &bm)) return false;
    Stamp::CMemoryDC dc;
    if (!dc.Create(like)) return false;
    HBITMAP copy = nullptr;
    // GetObject gives a pointer to the pixels only for a DIB section; a null one means that the
    // rows cannot be read directly.
    if (!bm.bmBits) {
        BITMAPINFO info{};
        info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), bm.bmWidth, bm.bmHeight, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        copy = CreateDIBSection(like, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
        Stamp::CMemoryDC from;
        if (!copy || !from.Create(like)) return false;
        HGDIOBJ a = SelectObject(from, bitmap), b = SelectObject(dc, copy);
        const BOOL ok = BitBlt(dc, 0, 0, bm.bmWidth, bm.bmHeight, from, 0, 0, SRCCOPY);
        // Both bitmaps are taken out of their contexts, because a bitmap can be selected into only
        // one at a time and the copy is selected again below.
        SelectObject(from, a);
        SelectObject(dc, b);
        if (!ok) return DeleteObject(copy), false;
        // From here bm describes the copy, so the code below is the same for either kind of
        // bitmap.
        GetObjectW(copy, sizeof bm, &bm);
    }
    HGDIOBJ old = SelectObject(dc, copy ? copy : bitmap);
    // GDI may hold drawing calls back; they have to be finished before the pixels are read through
    // the pointer.
    GdiFlush();
    RGBQUAD table[256]{};
    // The table is read from the bitmap selected into the context, which is why it was selected at
    // all. The call returns the number of entries, which goes into the offset and the header.
    const UINT colours = bm.bmBitsPixel <= 8 ? GetDIBColorTable(dc, 0, 256, table) : 0;
    SelectObject(dc, old);
    // bmWidthBytes includes the row padding, so this is the size of the whole pixel block as the
    // file needs it.
    const uint32_t rows = uint32_t(bm.bmWidthBytes) * uint32_t(bm.bmHeight);
    const uint32_t offset = 14 + 40 + 4 * colours;
    std::vector<BYTE> out(offset);
    out[0] = 'B';
    out[1] = 'M';
    zv::le::put32(out.data(), 2, offset + rows);
    zv::le::put32(out.data(), 10, offset);
    // The info header starts at 14, after the file header. Fields that are not set, such as the
    // compression at 30, keep the vector's zeros, which there means uncompressed.
    zv::le::put32(out.data(), 14, 40);
    zv::le::put32(out.data(), 18, uint32_t(bm.bmWidth));
    zv::le::put32(out.data(), 22, uint32_t(bm.bmHeight));  // bottom-up, as the section holds it
    zv::le::put16(out.data(), 26, 1);
    zv::le::put16(out.data(), 28, bm.bmBitsPixel);
    zv::le::put32(out.data(), 34, rows);
    zv::le::put32(out.data(), 38, 3780);  // 96 dots per inch
    zv::le::put32(out.data(), 42, 3780);
    zv::le::put32(out.data(), 46, colours);
    std::memcpy(out.data() + 54, table, 4 * colours);
    const BYTE* bits = static_cast<const BYTE*>(bm.bmBits);
    out.insert(out.end(), bits, bits + rows);
    // Not earlier, as bits points into the copy until its rows have been taken over.
    if (copy) DeleteObject(copy);
    std::ofstream f(zv::MapPathUtf8(file), std::ios::binary);
    f.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    return bool(f.flush());
}

int StampRender(const std::vector<std::string>& args) {
    std::string recordFile, printer, out;
    bool security = false, cut = false, preview = false, imageGiven = false, pageGiven = false, exporting = false;
    SIZE page{}, image{};
    std::pair<int32_t, int32_t> exportPage{}, exportImage{};
    std::string pageText, imageText;
    int bits = 0, mode = 0;
    std::vector<std::pair<int, std::string>> fields;
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string& a = args[k];
        // An option that lacks its value fails this test, falls through to the last branch and is
        // reported as an unknown argument.
        const bool more = k + 1 < args.size();
        if (a == "--record" && more) recordFile = args[++k];
        else if (a == "--printer" && more) printer = args[++k];
        else if (a == "--security-text") security = true;
        else if (a == "--page" && more) pageText = args[++k], pageGiven = true;
        else if (a == "--image" && more) imageText = args[++k], imageGiven = true;
        else if (a == "--export") exporting = true;
        else if (a == "--mode" && more) {
            char* end = nullptr;
            const long m = std::strtol(args[++k].c_str(), &end, 10);
            // The range is that of a signed 16-bit number, as the export's request stores the mode
            // in two bytes.
            if (*end || m < -32768 || m > 32767) Fail(1, "stamp-render: --mode takes a number, not '" + args[k] + "'");
            mode = int(m);
        }
        else if (a == "--bits" && more) {
            const std::string& b = args[++k];
            if (b != "0" && b != "1" && b != "4" && b != "8" && b != "16" && b != "24" && b != "32")
                Fail(1, "stamp-render: --bits takes 0, 1, 4, 8, 16, 24 or 32, not '" + b + "'");
            bits = std::atoi(b.c_str());
        } else if (a == "--cut") cut = true;
        else if (a == "--preview") preview = true;
        else if (a == "--field" && more) {
            const std::string& f = args[++k];
            // Split at the first equals sign, so the value may hold others: "doc=a=b" gives the
            // field doc the text "a=b".
            const size_t eq = f.find('=');
            if (eq == std::string::npos) Fail(1, "stamp-render: --field takes NAME=VALUE, not '" + f + "'");
            fields.emplace_back(FieldId(f.substr(0, eq)), f.substr(eq + 1));
        } else if (a == "--out" && more) out = args[++k];
        else Fail(1, "unknown argument '" + a + "' to stamp-render\n" + kStampRenderUsage);
    }
    // The sizes were kept as text until now, because --export may follow --page and decides
    // whether signs and zeros are allowed.
    if (exporting) {
        if (printer.empty()) Fail(1, std::string("stamp-render: --export needs --printer (its UI module)\n") + kStampRenderUsage);
        if (!recordFile.empty() && security) Fail(1, "stamp-render: --security-text and --record exclude each other");
        if (cut || preview) Fail(1, "stamp-render: --export takes --mode 1 in place of --cut, and has no --preview");
        if (!pageGiven) Fail(1, std::string("stamp-render: --page is needed\n") + kStampRenderUsage);
        exportPage = SignedSize(pageText, "page size");
        if (imageGiven) exportImage = SignedSize(imageText, "image size");
    } else {
        // Equal answers mean that both or neither was given; exactly one is wanted.
        if (recordFile.empty() == printer.empty())
            Fail(1, std::string("stamp-render: one of --record and --printer\n") + kStampRenderUsage);
        if (!pageGiven) Fail(1, std::string("stamp-render: --page is needed\n") + kStampRenderUsage);
        page = Size(pageText, "page size");
        if (imageGiven) image = Size(imageText, "image size");
    }
    if (security && printer.empty()) Fail(1, "stamp-render: --security-text goes with --printer");
    if (out.empty() || !(EndsWith(out, ".png") || EndsWith(out, ".bmp")))
        Fail(1, std::string("stamp-render: --out FILE.png or FILE.bmp is needed\n") + kStampRenderUsage);
    // This serves the direct drawing only; without --image the export's request keeps 0 x 0.
    if (!imageGiven) image = page;

    std::vector<BYTE> record(StampRecord::kSize);
    // A record file goes before the printer, which with --export then serves only to find the UI
    // module.
    if (!recordFile.empty()) {
        const auto bytes = zv::ReadWholeFile(zv::MapPathUtf8(recordFile), 4096);
        if (!bytes) Fail(3, "stamp-render: cannot read '" + recordFile + "'");
        // The size must match exactly, as the copy below reads record.size() bytes whatever the
        // file holds.
        if (bytes->size() != StampRecord::kSize)
            Fail(3, "stamp-render: '" + recordFile + "' holds " + std::to_string(bytes->size()) +
                        " bytes, not a 904-byte stamp record");
        std::memcpy(record.data(), bytes->data(), record.size());
    } else {
        // Only the ways that use a printer ask for a root, so a record file can be drawn without
        // one.
        RequireRoot();
        Printer p(ToU16(printer));
        // (For --export the record is the printer's current stamp as well.)
        UIProc::CDataMgr data;
        if (!data.Initialize(p.get(), nullptr, 0, 0)) Fail(3, "stamp-render: the UI data of '" + printer + "' cannot be opened");
        const int kind = security ? Stamp::kSecurityTextManager : Stamp::kWatermarkManager;
        // The stamp page can be null, so it is tested before it is asked to fill the record.
        if (data.StampPage() == nullptr || !data.StampPage()->BuildRecord(record.data(), kind))
            Fail(3, "stamp-render: the current stamp of '" + printer + "' cannot be built");
    }
    if (exporting) return StampExport(printer, record, fields, exportPage, exportImage, bits, mode, out);

    HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    if (!display) Fail(4, "stamp-render: no display context");
    // Releases the context on each return below. It is declared before stamp and so destroyed
    // after it.
    struct Closer {
        HDC dc;
        ~Closer() { DeleteDC(dc); }
    } closer{display};
    Stamp::CStampImage stamp(record.data(), record.size(), nullptr, preview ? Stamp::kPreviewMode : Stamp::kPrintMode,
                             bits);
    Stamp::FieldMap values;
    for (const auto& [id, value] : fields) {
        if (id != Stamp::kFieldTime) {
            values[id] = ToU16(value);
            continue;
        }
        // A time stamp gives the date and the time fields.
        const SYSTEMTIME t = TimeStamp(value);
        std::u16string date, time;
        // The stamp formats both texts itself from the one time.
        if (!stamp.GetFieldValue(&date, Stamp::kFieldDate, &t) || !stamp.GetFieldValue(&time, Stamp::kFieldTime, &t))
            Fail(4, "stamp-render: the time stamp '" + value + "' cannot be formatted");
        // Fields are taken in the order given, so a date field after the time one replaces this
        // date and leaves the time.
        values[Stamp::kFieldDate] = date;
        values[Stamp::kFieldTime] = time;
    }
    if (!stamp.SetImageSize(image.cx, image.cy) || !stamp.SetPageSize(page.cx, page.cy) ||
        !stamp.SetFieldValues({}, values))
        Fail(4, "stamp-render: the stamp image cannot be set up");
    POINT q[4];
    RECT box{};
    // A repeated or tiled text has no single quad to print. For the others a failed placement ends
    // the command before anything is drawn.
    if (Stamp::IsPatternLayout(stamp)) {
        std::printf("placement: none (a repeated or tiled text)\n");
    } else if (stamp.GetPlacement(q, &box, display)) {
        std::printf("text quad: (%d, %d) (%d, %d) (%d, %d) (%d, %d)\n", int(q[0].x), int(q[0].y), int(q[1].x),
                    int(q[1].y), int(q[2].x), int(q[2].y), int(q[3].x), int(q[3].y));
        std::printf("bounding box: (%d, %d)-(%d, %d)\n", int(box.left), int(box.top), int(box.right), int(box.bottom));
    } else {
        Fail(4, "stamp-render: the stamp cannot be placed (its content is not drawn here, or its text has a field "
                "without a value)");
    }
    std::printf("text: %s\n", ToUtf8(stamp.ExpandedText()).c_str());
    HBITMAP result = nullptr;
    if (!stamp.CreateBitmap(&result, display, cut ? 1 : 0))
        Fail(4, "stamp-render: the stamp cannot be drawn (a built-in bitmap needs --preview, a picture that does "
                "not load cannot be printed)");
    // Success without a bitmap is no error: the command returns 0 and leaves the output file
    // untouched.
    if (!result) {
        std::printf("nothing drawn: the stamp's box lies off the image\n");
        return 0;
    }
    BITMAP bm{};
    GetObjectW(result, sizeof bm, &bm);
    // The extension alone picks the writer; WriteBmp keeps the depth and colour table of a DIB
    // section.
    const bool ok = EndsWith(out, ".png") ? zv::WriteBitmapPng(result, zv::MapPathUtf8(out)) != FALSE
                                          : WriteBmp(result, display, out);
    if (!ok) Fail(4, "stamp-render: cannot write '" + out + "'");
    std::printf("wrote %s: %d x %d, %d bits\n", out.c_str(), int(bm.bmWidth), int(bm.bmHeight), int(bm.bmBitsPixel));
    return 0;
}

CommandRegistrar stampRenderCmd{
    {"stamp-render",
     "  stamp-render (--record FILE | --printer PRINTER [--security-text]) --page WxH [--image WxH]\n"
     "               [--bits N] [--cut] [--preview] [--field NAME=VALUE ...] --out FILE.png|FILE.bmp\n"
     "                      draw one stamp record (a 904-byte file, or the printer's current watermark\n"
     "                      or security text) through the stamp image as a player prints it (or as the\n"
     "                      stamp dialogs preview it, --preview) on an image of the page's size (or\n"
     "                      --image), with the requested bit count (0: the image's choice), whole or\n"
     "                      cut to the stamp's box; fields user, pc, ip, date, time, doc and col take\n"
     "                      their values from --field (time=YYYY-MM-DDThh:mm sets the date and the\n"
     "                      time), else from the system; prints the placement (text quad and bounding\n"
     "                      box) and writes a PNG or a bitmap file\n"
     "  stamp-render --export --printer PRINTER [--security-text | --record FILE] --page WxH [--image WxH]\n"
     "               [--bits N] [--mode N] [--field NAME=VALUE ...] --out FILE.png|FILE.bmp\n"
     "                      the same record through the stamp bitmap export as a player calls it: the\n"
     "                      module the driver INI names under UserIFModule is loaded and its\n"
     "                      CreateStampBitmap called with the request (page and image sizes as given,\n"
     "                      a negative height for the top row first, image 0x0 for the page's size,\n"
     "                      mode 1 for the stamp's box only); writes the packed result as FILE.bmp and\n"
     "                      FILE.png and prints its left and top\n",
     35, false, StampRender}};

}  // namespace
}  // namespace zvhost
