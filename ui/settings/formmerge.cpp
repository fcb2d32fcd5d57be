#include "ui/settings/formmerge.h"

#include <mutex>

namespace UIProc {

namespace {

struct Kept {
    std::mutex lock;
    std::string content;
    std::shared_ptr<const FormMerge> merge;
    size_t stored = 0;
};

Kept& State() {
    static Kept kept;  // freed with the module that holds it
    return kept;
}

}  // namespace

std::shared_ptr<const FormMerge> FindFormMerge(const std::string& content) {
    Kept& k = State();
    std::lock_guard<std::mutex> guard(k.lock);
    return k.merge && k.content == content ? k.merge : nullptr;
}

void StoreFormMerge(const std::string& content, std::shared_ptr<const FormMerge> merge) {
    Kept& k = State();
    std::lock_guard<std::mutex> guard(k.lock);
    k.content = content;
    k.merge = std::move(merge);
    ++k.stored;
}

void ClearFormMerges() {
    Kept& k = State();
    std::lock_guard<std::mutex> guard(k.lock);
    k.content.clear();
    k.merge.reset();
}

size_t FormMergesStored() {
    Kept& k = State();
    std::lock_guard<std::mutex> guard(k.lock);
    return k.stored;
}

}  // namespace UIProc
