// The photo-correction sample of the extended settings (1208): the sample
// photograph (bitmap 2310 of the UI resource module) corrected by the photo
// renderer with the dialog's current correction settings, centred in its
// control (17162); the effect track bar (17168) repaints it as it moves.
#pragma once

#include <cstdint>

#include "ui/controls/icon.h"
#include "ui/controls/slider.h"
#include "ui/jpeg/samplepicture.h"

namespace UIProc {

class CUIMgr;

inline constexpr WORD kPhotoSampleControl = 17162;
inline constexpr WORD kPhotoEffectSlider = 17168;

// The settings record the sample is corrected with (56 bytes).
struct QtvSampleSettings {
    uint32_t size = 56;
    uint32_t version = 1;
    int32_t mode = 0;      // 217: 1 -> 1, 2 -> 3, 3 -> 2, 4 -> 4, 5 -> -1, other 0
    int32_t scene = -1;    // 218: 0-3 as they are, other -1
    int32_t strength = 5;  // the number of 408: 1 -> 0, 3 -> 10, other 5
    int32_t flag = 0;      // 513 at 1
    int32_t colour = 1;    // 2 when 801 is the item of control 17111
    int32_t rest[7] = {};  // not read from the settings; always 0
};
static_assert(sizeof(QtvSampleSettings) == 56);

// The first 20 bytes of the descriptor the renderer takes.
struct QtvImageDesc {
    int32_t width;
    int32_t height;
    uint32_t bitCount;
    uint16_t format;
    uint16_t bitsPerComponent;
    int32_t stride;
};
static_assert(sizeof(QtvImageDesc) == 20);

QtvSampleSettings BuildSampleSettings(CUIMgr* manager);
QtvImageDesc DescriptorOf(const zvphoto::SamplePicture& picture);
// The renderer's view of the settings record (the same 56 bytes).
PhotoEnhanceSettings RendererSettings(const QtvSampleSettings& settings);

// Corrects the picture in place: 1 when the renderer ran.
int CorrectSample(zvphoto::SamplePicture* picture, const QtvSampleSettings& settings, HMODULE module,
                  uint8_t palette[1024]);

class CQTVIcon : public CIcon {
public:
    CQTVIcon(CPsDlgObj* owner, int controlId) : CIcon(owner, controlId) {}
    // Repaints the picture (erasing it first).
    int MapState(int state) override;
    int Draw(DRAWITEMSTRUCT* item) override;
    // The corrected sample as a bitmap of the DC, or null.
    HBITMAP RenderSample(HDC dc);
};

class CQtvEffectSlider : public CSlider {
public:
    using CSlider::CSlider;
    int OnScroll() override;
};

}  // namespace UIProc
