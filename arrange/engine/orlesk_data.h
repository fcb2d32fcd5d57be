// The node base shared by jobs and pages: an element of a singly linked list
// with a display name, a 64-bit key (the node's tree-item handle in a view)
// and flag bits (kNode*).
#pragma once

#include <cstdint>
#include <string>

namespace zv::arr {

constexpr uint32_t kPageNode = 0;
constexpr uint32_t kJobNode = 1;

class COrleskData {
 public:
  COrleskData() = default;
  virtual ~COrleskData() = default;
  COrleskData(const COrleskData&) = delete;
  COrleskData& operator=(const COrleskData&) = delete;

  COrleskData* GetNext() const { return next_; }
  void SetNext(COrleskData* next) { next_ = next; }
  uint64_t GetKey() const { return key_; }
  void SetKey(uint64_t key) { key_ = key; }
  bool IsSelected() const { return selected_ != 0; }
  void SetSelected(bool selected) { selected_ = selected ? 1 : 0; }
  uint32_t GetType() const { return type_; }
  void SetType(uint32_t type) { type_ = type; }
  uint32_t GetFlags() const { return flags_; }
  void SetFlags(uint32_t flags) { flags_ = flags; }
  const std::u16string& GetName() const { return name_; }
  void SetNodeName(const std::u16string& name) { name_ = name; }

 protected:
  std::u16string name_;
  COrleskData* next_ = nullptr;
  uint64_t key_ = 0;
  uint8_t selected_ = 0;
  uint32_t type_ = 0;
  uint32_t flags_ = 0;
};

}  // namespace zv::arr
