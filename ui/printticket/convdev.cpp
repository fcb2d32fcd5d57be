// ConvDev::CConvDev: sizes are checked before anything is copied or touched.
#include "ui/printticket/convdev.h"

#include <cstring>

namespace ConvDev {

int CConvDev::GetDevmodeFromUICore(BYTE* block, DWORD size) {
    if (conv_ == nullptr || block == nullptr || size != conv_->DevmodeSize()) return 0;
    conv_->SetDuplexFrom911(true);
    return conv_->GetDEVMODE(block, core_, 0) ? 1 : 0;
}

int CConvDev::SetDevmodeToUICore(const BYTE* devmode, DWORD size) {
    if (devmode == nullptr) return 1;
    if (conv_ == nullptr || size != conv_->DevmodeSize()) return 0;
    // The size check above bounds this copy. The converter's image is filled before its header is
    // set, while the core is then loaded from the caller's devmode, not from the image.
    std::memcpy(conv_->Image(), devmode, size);
    conv_->SetDevmodeHeader();
    return conv_->SetDEVMODEtoUICore(devmode, core_) ? 1 : 0;
}

}  // namespace ConvDev
