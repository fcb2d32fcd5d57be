// The model-information XML of the UI core: the model's configuration
// document and up to two user-items documents, read through the XML DOM into
// core elements, and user items written back into a user-items document.
//
//   CXmlNamespaceManager  prefix and URI table of one document
//   CXmlHandlerBase       one DOM document
//   CModelInfoHandler     the model reader and writer over one document
//   CModelInfo            the three documents of one UI core and the merging
//                         of their item lists
#pragma once

#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/types.h"
#include "platform/xml/xml.h"
#include "ui/core/corefunction.h"
#include "ui/core/coreelements.h"
#include "ui/core/ifile.h"
#include "ui/core/ifilepath.h"
#include "ui/core/errortrap.h"
#include "ui/core/modelimage.h"

namespace UICore {

// The private namespace of the driver's XML and its prefix.
inline constexpr const WCHAR* kPrivateNamespaceUri = u"http://schemas.zavro.example/printschema/tessel/v100";
inline constexpr const WCHAR* kPrivatePrefix = u"zvns100";

// Open flags the handler passes to a byte source.
inline constexpr DWORD kSourceOpenRead = 0x40011;          // open existing, read, share read
inline constexpr DWORD kSourceOpenProbe = 0x40000;         // open existing
inline constexpr DWORD kSourceOpenWrite = 0x10002;         // create new, write
inline constexpr DWORD kSourceOpenTemporary = 0x20002;     // create always, write

class CXmlNamespaceManager : public CErrorTrap {
public:
    using Pair = std::pair<std::u16string, std::u16string>;

    HRESULT AddNamespace(const WCHAR* prefix, const WCHAR* uri, LONG value);
    HRESULT GetPrefixForUri(const WCHAR* uri, std::u16string* prefix) const;
    void SetDefaultUri(const std::u16string& uri) { defaultUri_ = uri; }
    const std::u16string& DefaultUri() const { return defaultUri_; }
    const std::vector<Pair>& Pairs() const { return pairs_; }
    // The value recorded for a pair, or -1 when the pair is unknown.
    LONG DeclaredMark(const std::u16string& prefix, const std::u16string& uri) const;

private:
    std::vector<Pair> pairs_;
    std::map<Pair, LONG> marks_;
    std::u16string defaultUri_;
};

class CXmlHandlerBase : public CErrorTrap {
public:
    CXmlHandlerBase();
    ~CXmlHandlerBase() override;

    HRESULT LoadXml(const WCHAR* path, IFile* source);
    // Parses the bytes as the document; S_FALSE when they are not one.
    HRESULT LoadXmlBytes(std::span<const BYTE> bytes);
    HRESULT CollectNamespaces();
    HRESULT MakeQualifiedName(const WCHAR* localName, const WCHAR* uri, std::u16string* out) const;
    HRESULT CreateElement(const WCHAR* localName, zv::xml::Element* out);
    HRESULT SetElementAttribute(zv::xml::Element& element, const std::u16string& name, const std::u16string& value);
    HRESULT AppendText(zv::xml::Element& element, const std::u16string& text);
    HRESULT AppendChild(zv::xml::Node& parent, const zv::xml::Node& child);
    HRESULT RemoveChild(zv::xml::Node& parent, const zv::xml::Node& child);
    HRESULT CreateDocument(zv::xml::Document* out);
    HRESULT CreateRootElement(zv::xml::Document& document, zv::xml::Element* out);
    HRESULT FindTopChild(const WCHAR* baseName, zv::xml::Node* out) const;
    HRESULT AppendCoreElement(zv::xml::Node& parent, const CCoreBaseInfo* element);

    bool HasDocument() const { return bool(document_); }
    // The document handed out for the caller to read or change: from then
    // on the handler no longer lets the bytes it parsed stand for it.
    zv::xml::Document& DomDocument() {
        handedOut_ = true;
        return document_;
    }
    zv::xml::Element& DomElement() {
        handedOut_ = true;
        return documentElement_;
    }
    CXmlNamespaceManager* Namespaces() const { return namespaces_.get(); }

protected:
    void ReleaseDocument();
    // Takes the document a load parsed (hr its answer).
    HRESULT TakeParsed(zv::xml::Document doc, HRESULT hr);
    HRESULT AppendCoreElementAt(zv::xml::Node& parent, const CCoreBaseInfo* element, int depth);

    zv::xml::Document document_;
    zv::xml::Element documentElement_;
    std::unique_ptr<CXmlNamespaceManager> namespaces_;
    // Whether DomDocument or DomElement handed the document out.
    bool handedOut_ = false;
    // Counts the documents taken and released.
    unsigned documents_ = 0;
};

class CModelInfoHandler : public CXmlHandlerBase {
public:
    CModelInfoHandler();
    ~CModelInfoHandler() override;

    // 0 on success, nonzero on failure.  A plain handler (not a derived
    // one) loading a file of its own (no source) takes the functions, items,
    // rules and priority list from the shared image of the file's bytes
    // (ui/core/modelimage.h), made from its document at the first load of
    // those bytes; the document itself is parsed at every load.
    int Load(const WCHAR* path, IFile* source);
    int LoadFunctions(FunctionMap& functions, const std::vector<DWORD>* filter);
    int LoadItems(DWORD fid, std::vector<CCoreItemInfo*>& out);
    int LoadProhibitInfos(std::vector<CCoreProhibitInfo*>& out);
    int GetIdList(std::vector<DWORD>& out);
    // The root information ("//i") as a new element (the caller destroys
    // it), or null; while the document stands as the handler parsed it from
    // the bytes of a shared image, a copy of the one kept with the image.
    CCoreBaseInfo* GetRootInfo();
    // found (if given) tells whether the document has the item.
    CCoreItemInfo* LoadItemInfo(DWORD fid, LONG iid, bool* found = nullptr);
    // The item LoadItemInfo makes, to read only; while the document stands
    // as the handler parsed it from the bytes of a shared image, the one
    // kept with the image (made once per document content), else a new one.
    // Null when the document has no such item.
    std::shared_ptr<const CCoreItemInfo> ModelItem(DWORD fid, LONG iid);
    // The model's default item ("A" = "l") of the function as a new element
    // (the caller destroys it), or null.
    CCoreItemInfo* LoadDefaultItemInfo(DWORD fid);
    int BuildElement(CCoreBaseInfo* element, const zv::xml::Node& node);
    int StoreFunctionItems(DWORD fid, const std::vector<CCoreItemInfo*>& items, LONG insertPoint, int onlyUserItems);
    int RegisterPrivatePrefix();
    int Save(const WCHAR* path);

    // Whether this handler read a node for the function.
    bool HasFunctionNode(DWORD fid) const {
        return functionNodes_.count(fid) != 0 || imageFunctions_.count(fid) != 0;
    }
    // Whether the loaded elements come from a shared image.
    bool UsesImage() const { return bool(image_); }
    // The bytes of the file the document was parsed from, while the
    // document stands as that parse made it; null when it was not parsed
    // from a file's bytes here or once the handler changed it.  The same
    // bytes parse to the same document, so a caller that knows it has not
    // changed the document itself (through DomDocument) may let the bytes
    // stand for the document's text.
    const std::shared_ptr<const std::string>& ParsedBytes() const { return parsedBytes_; }

private:
    int LoadShared(const WCHAR* path);
    // The image of the loaded document, or null when a part of it cannot be
    // made (the handler then reads the document as it goes).
    std::shared_ptr<const CModelImage> BuildImage();
    // Leaves the image before the document changes: the functions taken
    // from it are found in the document again.
    void LeaveImage();
    int BuildElementAt(CCoreBaseInfo* element, const zv::xml::Node& node, int depth);
    zv::xml::Element& QueryElement();
    CCoreItemInfo* LoadItemByQuery(const std::u16string& query, bool* found = nullptr);
    // The root information built from the document (found: whether it has one).
    CCoreBaseInfo* BuildRootInfo(bool* found);
    // Whether the document stands as parsed from the bytes of image_, so
    // that the answers kept with the image are its own.
    bool KeepsModelItems() const;

    zv::xml::Element queryElement_;
    std::map<DWORD, zv::xml::Node> functionNodes_;
    std::shared_ptr<const CModelImage> image_;
    std::set<DWORD> imageFunctions_;  // the functions LoadFunctions took from the image
    std::shared_ptr<const std::string> parsedBytes_;
    // The document count when LoadShared parsed parsedBytes_.
    unsigned parsedDocument_ = 0;
    IFile* source_ = nullptr;
};

class CModelInfo : public CErrorTrap {
public:
    CModelInfo();
    ~CModelInfo() override;

    virtual CModelInfoHandler* CreateHandler();

    int Open(IFilePath* filePath, IFile* userSource, IFile* replacementSource);
    int LoadItems(DWORD fid, std::vector<CCoreItemInfo*>& out, LONG insertPoint);

    CModelInfoHandler* BaseHandler() const { return base_.get(); }
    CModelInfoHandler* UserHandler() const { return user_.get(); }
    CModelInfoHandler* ReplacementHandler() const { return replacement_.get(); }
    IFilePath* FilePath() const { return filePath_; }

private:
    std::unique_ptr<CModelInfoHandler> base_;
    std::unique_ptr<CModelInfoHandler> user_;
    std::unique_ptr<CModelInfoHandler> replacement_;
    IFilePath* filePath_ = nullptr;
};

}  // namespace UICore
