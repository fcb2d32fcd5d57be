#include "ui/core/coreservices.h"

#include <atomic>

namespace UICore {

namespace {
std::atomic<LocalePaperQuery> g_localePaper{nullptr};
}

void SetLocalePaperQuery(LocalePaperQuery query) { g_localePaper.store(query); }

DWORD QueryLocaleDefaultPaper() {
    LocalePaperQuery q = g_localePaper.load();
    return q != nullptr ? q() : 9;
}

}  // namespace UICore
