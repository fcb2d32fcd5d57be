// The work files a node names, as a set the document copies into CMB_FOLDER
// or deletes there: the settings file (a job's second name, a page's first),
// a job's page-list file (its first name), a page's page file (its second
// name) and a page's preview bitmap (its third name). Each slot holds a bare
// file name or is empty; the flags select the slots an operation handles.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zv::arr {

constexpr uint32_t kFileSettings = 0x1, kFilePage = 0x2, kFilePreview = 0x4, kFilePageList = 0x8;

struct NodeFileSet {
  std::u16string settings;  // 0x1
  std::u16string pageList;  // 0x8
  std::u16string page;      // 0x2
  std::u16string preview;   // 0x4
};

// A name a work-file operation accepts: a bare file name (no separator or
// drive, no "..", no control byte), shorter than 260 characters. Names come
// from nodes, that is from the store's list files and from archives.
bool IsBareWorkName(std::u16string_view name);

}  // namespace zv::arr
