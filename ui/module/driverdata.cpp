// DDI::CDriverDataImp: the driver data interface of zvui.
#include "ui/module/driverdata.h"

#include <cstring>
#include <memory>
#include <new>

#include "platform/base/endian.h"
#include "platform/spool/spool.h"
#include "ui/core/inireader.h"
#include "ui/core/settingsfiles.h"
#include "ui/manager/uicoremgr.h"
#include "ui/settings/convpagedev.h"
#include "ui/settings/convpageprop.h"
#include "ui/settings/driver_devmode.h"
#include "ui/settings/driverdata_items.h"

namespace DDI {

namespace {

namespace le = zv::le;
using namespace ZVDI;

// Range and Get answer through the caller's value argument, so Check demands a nonzero one for
// them. For Set some items take the number itself, and there 0 is a valid value.
enum class Op { Range, Get, Set };

// The model of the printer with the caller's DEVMODE loaded.  The caller's
// DEVMODE is used as it is: the configuration-update flag, with which a
// dialog replaces the stored document settings by the model's defaults after
// a model update, is not applied to a DEVMODE another program hands over
// (the converter gets no printer and driver names to look it up by).
class Loaded {
public:
    // Returns 0 as soon as a step fails. The order matters: the core must exist before the
    // language is selected, and the device properties go into the core before the DEVMODE does.
    int Load(HANDLE printer, const BYTE* devmode) {
        if (!manager_.Open(printer, nullptr, 0, 0)) return 0;
        UICore::IUICore* core = manager_.Core();
        if (core == nullptr) return 0;
        UserIF::CCreateUICoreMgr& creator = manager_.Creator();
        const PRINTER_INFO_2W* pi = creator.PrinterInfo();
        const DRIVER_INFO_2W* di = creator.DriverInfo();
        if (manager_.Resources().language != 0) core->SelectItemById(251, manager_.Resources().language, 1, 0);
        BYTE record[kDevicePropertySize];
        const BYTE* properties = nullptr;
        if (pi != nullptr && di != nullptr) {
            DWORD size = sizeof record;
            // A record of any other size is not used. Properties then stays null and is passed on
            // as null, so loading goes on without it.
            if (GetDeviceProperty(printer, record, &size) == ERROR_SUCCESS && size == sizeof record)
                properties = record;
        }
        ConvPageDevSource source;
        source.callType = 0;
        if (pi != nullptr) source.storedDevmode = reinterpret_cast<const BYTE*>(pi->pDevMode);
        if (di != nullptr && di->pDataFile != nullptr) source.dataFile = di->pDataFile;
        ini_.Bind(&creator.FilePaths());
        source.ini = &ini_;
        conv_.SetStringSource(&manager_.Resources().resource);
        if (!conv_.Initialize(printer, devmode, source, &manager_.Resources().logPrinter, 0, properties)) return 0;
        if (!prop_.SetDevicePropertyToUICore(properties, core)) return 0;
        return conv_.SetDEVMODEtoUICore(devmode, core);
    }
    UICore::IUICore* Core() { return manager_.Core(); }
    UserIF::CUICoreManager& Manager() { return manager_; }
    CConvPageDev& Converter() { return conv_; }

private:
    // Members are destroyed in reverse order, so the converter and the INI reader, which were
    // given pointers into manager_, go before it does. Keep manager_ first.
    UserIF::CUICoreManager manager_;
    CNamePageAnswer ini_;
    CConvPageDev conv_;
    CConvPageProp prop_;
};

constexpr size_t kInfoAnswerChars = 37;

// The check of an id and value argument before the item runs.
int Check(Op op, DWORD id, INT_PTR value, DWORD caps) {
    // For items that take a plain number on Set only the other operations use needPtr. Items such
    // as 30 or 90 need a pointer for Set as well.
    const bool ptr = value != 0;
    const int needPtr = ptr ? kOk : kBadValue;
    switch (id) {
    case 10:
    case 40: case 50: case 60: case 170: case 180: case 210: case 220: case 280:
        return op == Op::Set ? kOk : needPtr;
    case 20:
        if (op == Op::Range) return kNotOffered;
        return op == Op::Set ? kOk : needPtr;
    case 30: case 90: case 120: case 190: case 202: case 230:
        return needPtr;
    case 130: case 140:
        return (caps & kCapNoOverlay) ? kNotAvailable : needPtr;
    case 150:
        if (caps & kCapNoOverlay) return kNotAvailable;
        return op == Op::Set ? kOk : needPtr;
    case 160:
        // The range of item 160 is answered even by a model without duplex. Reading or setting it
        // needs the capability.
        if (op != Op::Range && !(caps & kCapDuplex)) return kNotAvailable;
        return needPtr;
    case 240: case 250: case 260: case 270: case 290: case 300: case 310: case 320: case 330: case 340:
        return kNotAvailable;
    default:
        return kNotOffered;
    }
}

// The shared body of GetRange, GetData and SetData. It builds a full DEVMODE from the block, opens
// the named printer, loads the model and then runs the item; an error from the building step goes
// back to the caller unchanged.
int Run(Op op, BYTE* block, DWORD id, INT_PTR value) {
    // The working DEVMODE with the current header words.
    std::unique_ptr<BYTE[]> working(new (std::nothrow) BYTE[DriverDevmode::kSize]());
    if (!working) return kFailure;
    int built = BuildWorkingDevmode(block, working.get());
    if (built != kOk) return built;
    const char* name = BlockPrinterName(block);

    // A copy of the name, because OpenPrinterA takes a pointer to writable characters.
    std::string printerName(name);
    PRINTER_DEFAULTSA defaults{};
    defaults.DesiredAccess = PRINTER_ACCESS_USE;
    HANDLE printer = nullptr;
    if (OpenPrinterA(printerName.data(), &printer, &defaults) != TRUE) return kFailure;
    int result = kFailure;
    // Loaded lives inside the try block, so it is destroyed before ClosePrinter runs, also after
    // an exception. The handle must outlive it.
    try {
        Loaded data;
        int loaded = data.Load(printer, working.get());
        // The working copy is no longer needed once it is loaded. The item functions get the
        // caller's block instead.
        working.reset();
        if (loaded && data.Core() != nullptr) {
            auto& resources = data.Manager().Resources();
            auto& creator = data.Manager().Creator();
            ZvdiContext context;
            context.core = data.Core();
            context.holderCore = resources.core;
            context.logPrinter = &resources.logPrinter;
            context.extra = &resources.uiInfo;
            context.printerInfo = creator.PrinterInfo();
            context.driverInfo = creator.DriverInfo();
            // The check needs the model's capability flags and so comes after the load. An unknown
            // id therefore gives kNotOffered only when the printer opens and loads; otherwise the
            // answer is kFailure.
            result = Check(op, id, value, CapabilityFlags(context.logPrinter));
            if (result == kOk) {
                switch (op) {
                case Op::Range: result = ZvdiGetRange(context, block, id, value); break;
                case Op::Get: result = ZvdiGetData(context, block, id, value); break;
                case Op::Set: result = ZvdiSetData(context, &data.Converter(), block, id, value); break;
                }
            }
        }
    } catch (...) {
        result = kFailure;
    }
    ClosePrinter(printer);
    return result;
}

}  // namespace

// The ids with a level here are the same ones that Check can let through, so a new item has to be
// added to both. Ids that Check refuses for each operation, such as 240, give -1.
int CDriverDataImp::GetCmdLevel(DWORD id) {
    switch (id) {
    case 10: case 20: case 30: case 40: case 120: case 130: case 140: case 150: case 202:
        return 2;
    case 50: case 60: case 90: case 160: case 170: case 180: case 190: case 210: case 220: case 230: case 280:
        return 3;
    default:
        return -1;
    }
}

// The return value is 34 with or without an answer buffer. A null block gives an empty text.
int CDriverDataImp::GetDrivInfo(const BYTE* block, BYTE* answer) {
    if (answer == nullptr) return 34;
    // The text lies between offset 136 and the next field at 432; the answer
    // holds 37 characters and a terminator after its length word.
    size_t n = 0;
    if (block != nullptr) {
        const char* text = reinterpret_cast<const char*>(block + kBlockInfoText);
        // The room is 432 - 136 = 296 bytes, so the 37 character limit is reached first. The
        // longest text fills bytes 2 to 38 and its terminator is byte 39, which makes 40 bytes for
        // the caller to provide.
        const size_t room = kBlockPrivOffset - kBlockInfoText;
        while (n < room && n < kInfoAnswerChars && text[n] != 0) ++n;
        std::memcpy(answer + 2, text, n);
    }
    answer[2 + n] = 0;
    le::put16(answer, 0, 40);
    return 34;
}

int CDriverDataImp::GetRange(BYTE* block, DWORD id, INT_PTR value) { return Run(Op::Range, block, id, value); }
int CDriverDataImp::GetData(BYTE* block, DWORD id, INT_PTR value) { return Run(Op::Get, block, id, value); }

int CDriverDataImp::SetData(BYTE* block, DWORD id, INT_PTR value) {
    // A failed set leaves the block as it was, even when the write-back
    // failed half-way.
    if (block == nullptr) return kBadValue;
    BYTE* stdPart = BlockStdPart(block);
    BYTE* privPart = BlockPrivPart(block);
    if (stdPart == nullptr || privPart == nullptr) return kBadValue;
    // One buffer holds both parts, the standard part first and the private part right behind it.
    // The restore below relies on the same layout.
    std::unique_ptr<BYTE[]> saved(new (std::nothrow) BYTE[kStdPartSize + kPrivPartSize]);
    if (!saved) return kFailure;
    std::memcpy(saved.get(), stdPart, kStdPartSize);
    std::memcpy(saved.get() + kStdPartSize, privPart, kPrivPartSize);
    int r = Run(Op::Set, block, id, value);
    // This covers refusals by Check as well as failed writes. Exceptions from the item work come
    // back from Run as kFailure and so reach the restore too.
    if (r != kOk) {
        std::memcpy(stdPart, saved.get(), kStdPartSize);
        std::memcpy(privPart, saved.get() + kStdPartSize, kPrivPartSize);
    }
    return r;
}

}  // namespace DDI
