// CXmlToSTL: a cursor over an XML document of the model package (the string
// data, the dialog templates, the dependency data).  A query selects a node
// list; lists and nodes are kept on two stacks, the current list and the
// current node being the top of each.  Every operation returns 1 for success
// and 0 for failure unless noted.
//
// Numbers in these documents are read with automatic base ("0x" hexadecimal,
// a leading "0" octal, else decimal) and as unsigned: "-1" reads 4294967295.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"
#include "platform/xml/xml.h"
#include "ui/core/modelinfo.h"

class CXmlToSTL : public UICore::CXmlHandlerBase {
public:
    // Longest query and child-name filter, in characters with the terminator.
    static constexpr size_t kQueryMax = 1024;
    static constexpr size_t kFilterMax = 128;

    CXmlToSTL() = default;
    ~CXmlToSTL() override = default;

    // Loads the document: 0 when the file cannot be opened for reading, is
    // not well-formed or has no document element (the stacks are then empty).
    // With parsed, the file is read once and the bytes the document was
    // parsed from are handed out.
    int Load(const WCHAR* path, std::string* parsed = nullptr);
    // Parses bytes read before (a file's whole content) as the document, with
    // Load's answer.
    int LoadBytes(std::string_view bytes);
    // The whole of a document file as Load reads it (the file opened for
    // reading, then read); none when it cannot be.
    static std::optional<std::string> ReadFile(const WCHAR* path);
    // The query the next SelectNodes runs; 0 (query unchanged) when it is
    // longer than kQueryMax - 1 characters.
    int SetQuery(std::u16string_view query);
    // The child name CollectIds looks for (empty: "E"); 0 when too long.
    int SetChildFilter(std::u16string_view name);

    // Pushes the nodes the query selects from the document element; nothing
    // is pushed on failure.
    int SelectNodes();
    // Pushes the child nodes of the current node.
    int SelectChildren();
    // The length of the current list (0 without one).
    LONG GetCount() const;
    // Pushes item i of the current list as the current node.
    int GetItem(LONG i);
    void ReleaseItem();
    void ReleaseList();
    // The base name of the current node.
    int GetNodeName(std::u16string* out) const;
    // An attribute of the current node read as a number; 0 and out unchanged
    // when it is missing.
    int GetAttrInt(const WCHAR* name, DWORD* out) const;
    // An attribute's text; 0 and out unchanged when it is missing.
    int GetAttrText(const WCHAR* name, std::u16string* out) const;

    using IdLists = std::map<DWORD, std::vector<DWORD>>;
    // For each node p of the current list (its "a"): the "a" of each child
    // whose name is the child filter is appended to p's list; with byChild,
    // p is appended to the child's list there; with kinds, the "n" of p and
    // of the child are recorded (the first for an id stays).  byParent then
    // receives p's list under p (the first for an id stays).
    int CollectIds(IdLists* byParent, IdLists* byChild, std::map<DWORD, DWORD>* kinds);

    // Reads a number as the documents write them (see above).
    static DWORD ParseNumber(const std::u16string& text);

private:
    static int AttrText(const zv::xml::Node& node, const WCHAR* name, std::u16string* out);

    std::u16string query_;
    std::u16string filter_;
    std::vector<zv::xml::NodeList> lists_;
    std::vector<zv::xml::Node> nodes_;
};
