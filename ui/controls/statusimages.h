// The printer picture, the status images and the status buttons of the
// status and option pages.  The levels come from the printer's stored status
// record (the bidirectional client keeps it in the settings store); these
// controls only read it, and the get-information button refreshes it.
// Every refresh repaints the images: they hold nothing between paints.
//
// Status available: the manager has the status utility (0x02) and a port
// that can answer (none of 0x08, 0x10, 0x80), a bidirectional client, and
// the stored record can be read.
#pragma once

#include "ui/controls/button.h"
#include "ui/controls/ctrltemplates.h"
#include "ui/controls/label.h"
#include "ui/controls/radio.h"
#include "ui/ddi/bidiclient.h"

namespace UIProc {

// The stored record when status is available: 1 with it.
int ReadAvailableStatus(CPsDlgObj* owner, DDI::TonerAndPhotoStatusRecord* record);

// A static drawn by its owner; every refresh repaints it.
class CStatusImage : public CStatic {
public:
    using CStatic::CStatic;
    int MapState(int state) override;

protected:
    HINSTANCE ResourceModule();
};

class CTonerImage : public CStatusImage {
public:
    using CStatusImage::CStatusImage;
    int Draw(DRAWITEMSTRUCT* item) override;
};

class CPhotoConStatus : public CStatusImage {
public:
    using CStatusImage::CStatusImage;
    int Draw(DRAWITEMSTRUCT* item) override;
};

class CPhotoConFrame : public CStatusImage {
public:
    using CStatusImage::CStatusImage;
    int Draw(DRAWITEMSTRUCT* item) override;
};

// A warning bitmap (2420 / 2428) when the record warns, the normal one
// (2419 / 2427) when the colour is available, else nothing.
class CWrnStsImage : public CStatusImage {
public:
    using CStatusImage::CStatusImage;
    int Draw(DRAWITEMSTRUCT* item) override;
    virtual bool IsWarning(const DDI::TonerAndPhotoStatusRecord& r) const = 0;
    virtual bool IsAvailable(const DDI::TonerAndPhotoStatusRecord& r) const = 0;
};

// Toner colour c (0 K, 1 C, 2 M, 3 Y): warning bit 8 + c, available bit c
// with a level of 0 to 100.  Photoconductor c: bits 12 + c and 4 + c.
template <int Colour, bool Toner>
class CColourStsImage : public CWrnStsImage {
public:
    using CWrnStsImage::CWrnStsImage;
    bool IsWarning(const DDI::TonerAndPhotoStatusRecord& r) const override {
        return (r.flags >> ((Toner ? 8 : 12) + Colour)) & 1u;
    }
    bool IsAvailable(const DDI::TonerAndPhotoStatusRecord& r) const override {
        if (!Toner) return (r.flags >> (4 + Colour)) & 1u;
        return ((r.flags >> Colour) & 1u) && r.levels[Colour] >= 0 && r.levels[Colour] <= 100;
    }
};
using CTonerStsImageK = CColourStsImage<0, true>;
using CTonerStsImageC = CColourStsImage<1, true>;
using CTonerStsImageM = CColourStsImage<2, true>;
using CTonerStsImageY = CColourStsImage<3, true>;
using CPhotoStsImageK = CColourStsImage<0, false>;
using CPhotoStsImageC = CColourStsImage<1, false>;
using CPhotoStsImageM = CColourStsImage<2, false>;
using CPhotoStsImageY = CColourStsImage<3, false>;

// Disabled unless status is available.
class CBlackLabel : public CLabel {
public:
    using CLabel::CLabel;
    int MapState(int state) override;
};

// The picture of the printer: the icons of the installed options (900,
// 906; item 399 always) over one another, with the form flag the icon of
// the current paper source's "K".
class CPrinterImage : public CStatusImage {
public:
    CPrinterImage(CPsDlgObj* owner, int controlId, int formIcon) : CStatusImage(owner, controlId), form_(formIcon) {}
    int Draw(DRAWITEMSTRUCT* item) override;

private:
    int form_;
};

// Starts the status utility with the button's request, then refreshes.
class COstrelExecButton : public CButton {
public:
    COstrelExecButton(CPsDlgObj* owner, int controlId, int request) : CButton(owner, controlId), request_(request) {}
    int OnClicked() override;
    int Request() const { return request_; }

private:
    int request_;
};

class COrderOnlineButton : public COstrelExecButton {
public:
    using COstrelExecButton::COstrelExecButton;
    int MapState(int state) override;
};

// Fetches the status: the bound function shows state 1 while fetching and
// 2 afterwards; a failure shows 7018 and deletes the stored record.
class CGetInformationButton : public CButton {
public:
    using CButton::CButton;
    int MapState(int state) override;
    int StoreValue(int propagate) override;
    int OnClicked() override;
    DWORD State() const { return state_; }

private:
    DWORD state_ = 0;
};

class CDispTonerRadio : public CRadio {
public:
    using CRadio::CRadio;
    int OnClicked() override;
};
class CNoDispTonerRadio : public CRadio {
public:
    using CRadio::CRadio;
    int OnClicked() override;
};

}  // namespace UIProc
