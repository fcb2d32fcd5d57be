// The shared image of a model document: the elements the UI core takes from
// a configuration document (its functions in document order, each
// function's items, the prohibit entries and the priority list), built once
// from one document's bytes and kept for the process.  Every UI core of a
// printer reads the same configuration file (each document-properties call,
// each device context, each dialog opens one), and building the elements by
// walking the document costs far more than copying them; a handler that
// loads bytes equal to an image's copies its elements from the image.
//
// An image is found by the document's whole content: a file that changed in
// any byte (or in length) gets an image of its own, built from the new
// bytes, whatever its time stamps say, and files of the same bytes under
// other names share one.  Images are read-only once stored and shared
// between threads.
#pragma once

#include <cstddef>
#include <memory>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/types.h"
#include "ui/core/coreelements.h"
#include "ui/core/corefunction.h"

namespace UICore {

struct CModelImage {
    // One function element of "g", in document order.  A repeated id has no
    // element of its own: it only sets the insertion point of the first.
    struct Function {
        DWORD fid = 0;
        LONG kind = 0;
        std::unique_ptr<CCoreFunction> element;  // null for a repeated id
        bool hasInsertPoint = false;
        std::u16string insertPoint;
    };
    std::vector<Function> functions;
    // The items of each function's first element.
    std::map<DWORD, std::vector<std::unique_ptr<CCoreItemInfo>>> items;
    std::vector<std::unique_ptr<CCoreProhibitInfo>> prohibits;
    std::vector<DWORD> ids;

    // The model's items by function and item id, and its root information,
    // as the document's queries for them answer (the first item element of
    // that id in document order under a function element of that id, null
    // for none), each kept the first time a handler of a document parsed
    // from the image's bytes asks: the same bytes parse to the same
    // document, so the same query finds the same element.  Kept elements
    // are never changed; the list is guarded for the threads that share the
    // image and forgotten whole past kMaxKeptItems.
    static constexpr size_t kMaxKeptItems = 4096;
    struct KeptItems {
        std::mutex lock;
        std::map<std::pair<DWORD, LONG>, std::shared_ptr<const CCoreItemInfo>> items;
        // The root information ("//i"), once asked for (null for none).
        bool rootKept = false;
        std::shared_ptr<const CCoreBaseInfo> root;
    };
    mutable KeptItems kept;

    // Copies of the image's elements for a core (the caller owns them);
    // null when memory runs out.
    static CCoreFunction* CopyFunction(const Function& f);
    static CCoreItemInfo* CopyItem(const CCoreItemInfo& item);
    static CCoreProhibitInfo* CopyProhibit(const CCoreProhibitInfo& entry);
};

// The image built from exactly these bytes (of the document at the path or
// of any other), or null.
std::shared_ptr<const CModelImage> FindModelImage(const std::u16string& path, const std::string& bytes);
// Keeps the image of these bytes (the path does not enter its key).  Only
// the few documents most recently found or stored are kept.
void StoreModelImage(const std::u16string& path, const std::string& bytes, std::shared_ptr<const CModelImage> image);
// Forgets every image (tests), and the number of images stored since the
// process began (tests count builds with it).
void ClearModelImages();
size_t ModelImagesStored();

}  // namespace UICore
