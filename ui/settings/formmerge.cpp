#include "ui/settings/formmerge.h"

#include <utility>

#include "platform/base/content_cache.h"

namespace UIProc {

namespace {

// One merge: the printer's forms and model as the last data manager read
// them.  Freed with the module that holds it.
struct OneMerge {
    bool operator==(const OneMerge&) const { return true; }
};

zv::ContentCache<OneMerge, FormMerge>& State() {
    static zv::ContentCache<OneMerge, FormMerge> kept(1);
    return kept;
}

}  // namespace

std::shared_ptr<const FormMerge> FindFormMerge(const std::string& content) { return State().Find({}, content); }

void StoreFormMerge(const std::string& content, std::shared_ptr<const FormMerge> merge) {
    State().Store({}, content, std::move(merge));
}

void ClearFormMerges() { State().Clear(); }

size_t FormMergesStored() { return State().Stored(); }

}  // namespace UIProc
