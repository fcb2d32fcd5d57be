// PTUICore::CUICoreBinding.
#include "ui/printticket/uicorebinding.h"

#include <new>

namespace PTUICore {

CUICoreBinding::~CUICoreBinding() {
    // The data manager first, then the provider UI core over it.
    dataMgr_.reset();
    core_.reset();
}

int CUICoreBinding::Bind(HANDLE printer, const DEVMODEW* devmode, int callType) {
    printer_ = printer;
    // The old provider core was built on pointers into the old data manager, so it goes before
    // that manager is replaced.
    core_.reset();
    dataMgr_.reset(new (std::nothrow) UIProc::CDataMgr());
    if (!dataMgr_) return 0;
    if (!dataMgr_->Initialize(printer, devmode, callType, 0) || dataMgr_->Core() == nullptr) {
        dataMgr_.reset();
        return 0;
    }
    core_.reset(new (std::nothrow) CUICore(dataMgr_->Core(), &dataMgr_->Manager().Resources().resource));
    return core_ ? 1 : 0;
}

// The converter gets raw pointers into the data manager, so it must not be used after the next
// Bind or the destruction of this binding.
std::unique_ptr<ConvDev::CConvDev> CUICoreBinding::CreateConverter() {
    if (!dataMgr_) return nullptr;
    return std::unique_ptr<ConvDev::CConvDev>(
        new (std::nothrow) ConvDev::CConvDev(&dataMgr_->DevmodeConverter(), dataMgr_->Core()));
}

}  // namespace PTUICore
