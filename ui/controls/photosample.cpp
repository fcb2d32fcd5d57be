/*
 * Each paint of the sample runs the whole chain again. Draw calls RenderSample, which loads the
 * picture, builds the settings record from the current selections, lets the renderer correct the
 * pixels in place and turns them into a bitmap that Draw centres and deletes. Nothing is kept
 * between paints, so invalidating the control is enough to show changed settings.
 */
#include "ui/controls/photosample.h"

#include <cstring>

#include "platform/gdi/dibits.h"
#include "platform/gdi/gdi.h"
#include "platform/window/window.h"
#include "ui/controls/dlgbuttons.h"
#include "ui/framework/psdlgobj.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/framework/uiprocmgr.h"

namespace UIProc {

QtvSampleSettings BuildSampleSettings(CUIMgr* manager) {
    QtvSampleSettings s;
    UICore::IUICore* core = manager != nullptr ? manager->Core() : nullptr;
    switch (GetFunctionValue(core, 217)) {
    case 1: s.mode = 1; break;
    case 2: s.mode = 3; break;
    case 3: s.mode = 2; break;
    case 4: s.mode = 4; break;
    case 5: s.mode = -1; break;
    default: s.mode = 0; break;
    }
    const DWORD scene = GetFunctionValue(core, 218);
    // The value is unsigned, so one comparison covers the range: 3 stays 3, 4 becomes -1.
    s.scene = scene <= 3 ? int32_t(scene) : -1;
    const LONG strength = GetNumericValue(manager, 408);
    s.strength = strength == 1 ? 0 : strength == 3 ? 10 : 5;
    s.flag = GetFunctionValue(core, 513) == 1 ? 1 : 0;
    s.colour = core != nullptr && GetFunctionValue(core, 801) == GetControlItemValue(manager, 17111) ? 2 : 1;
    return s;
}

QtvImageDesc DescriptorOf(const zvphoto::SamplePicture& p) {
    return QtvImageDesc{p.image.width,  p.image.height,        uint32_t(p.image.bitCount),
                        p.image.layout, p.image.bitsPerSample, p.image.stride};
}

PhotoEnhanceSettings RendererSettings(const QtvSampleSettings& settings) {
    // The assertion ties only the sizes together. The copy is byte for byte, so the order and
    // types of the fields must also agree in both structures.
    static_assert(sizeof(PhotoEnhanceSettings) == sizeof(QtvSampleSettings));
    PhotoEnhanceSettings out{};
    std::memcpy(&out, &settings, sizeof out);
    return out;
}

int CorrectSample(zvphoto::SamplePicture* picture, const QtvSampleSettings& settings, HMODULE module,
                  uint8_t palette[1024]) {
    if (picture == nullptr || picture->pixels.empty()) return 0;
    void* context = nullptr;
    if (PhotoEnhanceInit(&picture->image, picture->pixels.data(), &context, module) != PHOTO_OK) return 0;
    const PhotoEnhanceSettings renderer = RendererSettings(settings);
    PhotoEnhanceProcess(context, &renderer, &picture->image, picture->pixels.data(), palette);
    PhotoEnhanceFree(context);
    return 1;
}

int CQTVIcon::MapState(int state) {
    // The centred picture may leave a border uncovered, so the background is erased as well.
    InvalidateRect(GetCtrlHwnd(), nullptr, TRUE);
    return state;
}

// The caller owns the returned bitmap and must delete it.
HBITMAP CQTVIcon::RenderSample(HDC dc) {
    CUIProcMgr* manager = owner_ != nullptr ? owner_->Manager() : nullptr;
    if (manager == nullptr) return nullptr;
    auto module = reinterpret_cast<HMODULE>(manager->Resources().Module());
    zvphoto::SamplePicture picture;
    if (!zvphoto::LoadSamplePicture(module, &picture)) return nullptr;
    uint8_t palette[1024] = {};
    if (!CorrectSample(&picture, BuildSampleSettings(manager), module, palette)) return nullptr;
    // The surfaces here are true colour: the corrected pixels are drawn as
    // they are, the palette the renderer built is not needed to show them.
    BITMAPINFO info{};
    std::memcpy(&info.bmiHeader, picture.header, sizeof info.bmiHeader);
    return CreateDIBitmap(dc, &info.bmiHeader, CBM_INIT, picture.pixels.data(), &info, DIB_RGB_COLORS);
}

int CQTVIcon::Draw(DRAWITEMSTRUCT* item) {
    if (item == nullptr || item->hDC == nullptr) return 1;
    HBITMAP bitmap = RenderSample(item->hDC);
    if (bitmap == nullptr) return 1;
    BITMAP size{};
    GetObjectW(bitmap, sizeof size, &size);
    HDC memory = CreateCompatibleDC(item->hDC);
    HGDIOBJ old = SelectObject(memory, bitmap);
    const RECT& r = item->rcItem;
    // A control from 10 to 210 and a bitmap 120 wide give 10 + (200 - 120) / 2 = 50. A bitmap
    // wider than the control gets a negative offset and starts left of it.
    const int x = r.left + (r.right - r.left - size.bmWidth) / 2;
    const int y = r.top + (r.bottom - r.top - size.bmHeight) / 2;
    BitBlt(item->hDC, x, y, size.bmWidth, size.bmHeight, memory, 0, 0, SRCCOPY);
    // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back
    // first.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(bitmap);
    return 1;
}

int CQtvEffectSlider::OnScroll() {
    // The base class handles the move first, so the sample's next paint reads the settings after
    // it.
    const int result = CSlider::OnScroll();
    if (result && owner_ != nullptr) owner_->RefreshControl(kPhotoSampleControl, 0);
    return result;
}

}  // namespace UIProc
