// UIProc::CUIProcMgr: the UI process manager of one property sheet or one
// stand-alone dialog.  Over the first layer (CUIMgr) and the window list
// (CWinMgr) it holds the printer-side services: the status-utility launcher,
// the bidirectional library and client, the overlay-form library, the five
// image lists, and the port classification in the manager flags.
//
// Release order of the printer-side services (after a failed Initialize and
// in the destructor): INI reader, bidirectional client, bidirectional
// library, image lists 1, 2, 4, 3, 5, overlay-form library, status-utility
// launcher.
#pragma once

#include <memory>
#include <string>

#include "platform/base/types.h"
#include "ui/core/inireader.h"
#include "ui/ddi/bidiclient.h"
#include "ui/ddi/formdll.h"
#include "ui/ddi/ostrel.h"
#include "ui/ddi/qkapidll.h"
#include "ui/ddi/uiimagelist.h"
#include "ui/framework/uimgr.h"
#include "ui/framework/winmgr.h"

namespace UIProc {

// Manager flags.
inline constexpr DWORD kMgrStatusUtility = 0x02;
inline constexpr DWORD kMgrUsbMemoryPort = 0x08;
inline constexpr DWORD kMgrFilePort = 0x10;
inline constexpr DWORD kMgrAdministrator = 0x20;  // also every network printer
inline constexpr DWORD kMgrAcquireOnActivate = 0x40;
inline constexpr DWORD kMgrNulPort = 0x80;

// The image lists: size, count and first bitmap id (list 3 from 834).
struct ImageListShape {
    int width, height, count;
    DWORD first;
};
inline constexpr ImageListShape kImageListShapes[5] = {
    {88, 88, 112, 1994}, {88, 88, 2, 2106}, {21, 26, 0, 0}, {85, 26, 4, 2171}, {88, 88, 10, 3430}};

class CUIProcMgr : public CUIMgr, public CWinMgr {
public:
    CUIProcMgr(const WCHAR* printerName, HANDLE printer, DWORD permission, DWORD deviceSheet);
    ~CUIProcMgr() override;

    // The first layer's Initialize, then the printer-side services: the INI
    // reader, the status utility (583, flag 0x02) and the bidirectional
    // library (584), the port classification (594, 582, flags 0x08, 0x10,
    // 0x20, 0x80), the image lists (unless the device-sheet or no-pictures
    // flag is set), the overlay-form library and its search (561), the
    // bidirectional client (made empty by DDI::CreateBidiClient), the
    // toner-status interval (245, 831; not for the printer sheets), item 1 of
    // 562 and the locale paper for a model whose language is not Japanese.
    // 1, or 0 (with no printer-side service left).
    int Initialize(const DEVMODEW* devmode, int noPictures, const WCHAR* dataFile = nullptr,
                   const WCHAR* templateFile = nullptr, DWORD selector = 0, LANGID language = 0);

    DWORD Flags() const { return flags_; }
    void SetFlags(DWORD flags) { flags_ = flags; }
    DWORD Permission() const { return permission_; }
    DWORD DeviceSheet() const { return deviceSheet_; }
    const std::u16string& PrinterName() const { return printerName_; }
    CNamePageAnswer* Ini() const { return ini_.get(); }
    CQkapiDll* BidiLibrary() const { return qkapi_.get(); }
    DDI::IBidiClient* BidiClient() const { return bidi_.get(); }
    CFormDll* FormLibrary() const { return formDll_.get(); }
    // The option word handed to the overlay-form library's details dialog
    // (0 unless the owner sets one).
    WORD FormOption() const { return formOption_; }
    void SetFormOption(WORD option) { formOption_ = option; }
    COstrel* StatusUtility() const { return ostrel_.get(); }
    // List 1 to 5 (null when it was not made).
    CImageList* ImageList(int list) const { return list >= 1 && list <= 5 ? images_[list - 1].get() : nullptr; }

    // Whether a printer-side service is held (none after a failed Initialize).
    bool HoldsServices() const;

private:
    void ReleaseServices();
    void LoadStatusUtility(const WCHAR* dataFile);
    void ClassifyPort();
    void LoadImageLists();
    void LoadFormLibrary();
    void LoadTonerInterval();

    std::unique_ptr<CNamePageAnswer> ini_;
    std::unique_ptr<CQkapiDll> qkapi_;
    std::unique_ptr<CImageList> images_[5];
    std::unique_ptr<CFormDll> formDll_;
    DWORD flags_ = 0;
    WORD formOption_ = 0;
    DWORD permission_ = 0;
    DWORD deviceSheet_ = 0;
    std::u16string printerName_;
    std::unique_ptr<DDI::IBidiClient> bidi_;
    std::unique_ptr<COstrel> ostrel_;
};

}  // namespace UIProc
