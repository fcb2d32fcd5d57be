// The form items a merge of the spooler's forms added to the paper lists of
// an XML UI core, kept for the process and found by the whole content of
// what the merge read: the item ids of both paper lists, the attributes of
// their custom-size items and every value each form item was written from.
// Every data manager of a printer merges the same forms into the same model
// (each document-properties call, each device context, each sheet opens
// one), and writing some 240 items attribute by attribute costs far more
// than copying them; a merge whose content equals a kept one inserts copies
// of the kept items.  A merge that read anything different (a form added,
// renamed or resized, another model or limit) is done afresh and kept in
// place of the older one.  Kept merges are read-only and shared between
// threads.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "ui/core/coreelements.h"

namespace UIProc {

struct FormMerge {
    struct Item {
        DWORD fid = 0;
        DWORD before = 0;
        std::unique_ptr<UICore::CCoreItemInfo> item;
    };
    std::vector<Item> items;  // in the order they were inserted
};

// The merge kept for exactly this content, or null.
std::shared_ptr<const FormMerge> FindFormMerge(const std::string& content);
// Keeps the merge for the content, in place of the one kept before.
void StoreFormMerge(const std::string& content, std::shared_ptr<const FormMerge> merge);
// Forgets the kept merge (tests), and the number of merges kept since the
// process began (tests count the merges done afresh with it).
void ClearFormMerges();
size_t FormMergesStored();

}  // namespace UIProc
