// Forms and macros: macro recording ("Mmb" ... "Mme"), storage forms
// ("M{ofb" ... "Mofe", with "M{ofi"), the form overlays ("M{ofa", "M{ofp",
// "M{ofs"), the set-up from a form's header ("M{ofr"), form deletion
// ("M{ofd") and the macro queue.
#include <cstdio>
#include <cstring>

#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "ui/analyser/analyser.h"
#include "ui/analyser/dispatch.h"
#include "ui/analyser/files.h"

namespace zv::analyser {

namespace {

constexpr size_t kMaxFormName = 24;
constexpr uint32_t kDeleteMarker = 0x04030201;  // the bytes 01 02 03 04

// The name a block gives: up to its first zero byte, cut before the first
// ":".
std::string NameOf(const uint8_t* data, size_t size) {
  std::string name(reinterpret_cast<const char*>(data), size);
  name = name.substr(0, name.find('\0'));
  return name.substr(0, name.find(':'));
}

// Form names become file names: no separators, drive letters, parent
// steps or control bytes, and at most 24 bytes.
bool UsableFormName(const std::string& name) {
  if (name.size() > kMaxFormName || name.find("..") != std::string::npos) return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
  return true;
}

// The bytes a recording took: from its start up to the GS of the command
// that ends it (`item` as the reader gave it), in the same buffer only.
bool RecordedBytes(const CPrintDataAnalyzer& a, const Cursor& cur, const std::string& item, std::string* out) {
  const char* start = a.recordStartPointer;
  if (!start || a.recordBufferEnd != cur.end || cur.p < start) return false;
  const size_t letters = item.size() >= 4 ? item.size() - 4 : 0;  // the command after its GS
  const size_t span = static_cast<size_t>(cur.p - start);
  if (span < letters + 1) return false;
  out->assign(start, span - letters - 1);
  return true;
}

void StartRecording(CPrintDataAnalyzer& a, const Cursor& cur) {
  a.recordingMacro = 1;
  a.recordStartPointer = cur.p;
  a.recordBufferEnd = cur.end;
  a.recordStart = a.inputOffset;
}

void EndRecording(CPrintDataAnalyzer& a) {
  a.recordingMacro = 0;
  a.recordStartPointer = a.recordBufferEnd = nullptr;
  a.recordStart = 0;
  a.macroId = 0;
}

// The name block of a form command (params[0] bytes; none: the last name).
bool TakeFormName(CPrintDataAnalyzer& a, Cursor& cur) {
  const int32_t size = a.Param(0);
  if (size == 0) return true;
  std::unique_ptr<uint8_t[]> block = a.ReadBlock(cur, size);
  if (!block) return false;
  a.formName = NameOf(block.get(), static_cast<size_t>(size));
  return true;
}

// The form file of the current name, read whole (a trailing zero after it);
// false when there is none.
bool ReadForm(CPrintDataAnalyzer& a, std::string* file) {
  std::u16string path;
  if (!a.FormPath(path) || !IsPlainFile(path)) return false;
  return ReadWholeFile(path, *file) != 0;
}

int32_t Dots(int16_t tenths, int16_t dpi) {
  int32_t v = static_cast<int32_t>(static_cast<double>(tenths) * dpi / 254.0 + 0.5);
  if (v % 32) v += 32 - v % 32;
  return v;
}

}  // namespace

void CPrintDataAnalyzer::CancelRecording() {
  formHeader.reset();
  EndRecording(*this);
}

int CPrintDataAnalyzer::QueueMacroBuffer(std::string data) {
  macros[0] = std::make_shared<const std::string>(std::move(data));
  return 1;
}

bool CPrintDataAnalyzer::FormPath(std::u16string& path) {
  if (!UsableFormName(formName)) return false;
  std::u16string folder = formFolder;
  if (folder.empty() && !FormFolder(folder)) return false;
  std::u16string name;
  AnsiToWide(formName, name);
  path = folder + u"\\" + name + u".zfp";
  return true;
}

// ------------------------------------------------------------------ macros

int HandleMacroBegin(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow&) {
  a.ParseParams(item, 'b');
  StartRecording(a, cur);
  a.macroId = a.Param(0);
  return 1;
}

int HandleMacroEnd(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow&) {
  std::string bytes;
  const bool got = a.recordingMacro && RecordedBytes(a, cur, item, &bytes);
  const int32_t id = a.macroId;
  EndRecording(a);
  // A stored macro of that number stays.
  if (got && !a.macros.count(id)) a.macros.emplace(id, std::make_shared<const std::string>(std::move(bytes)));
  return 1;
}

// ------------------------------------------------------------ storage forms

int HandleFormBegin(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow&) {
  a.ParseParams(item, 'b');
  const int32_t size = a.Param(0);
  std::unique_ptr<uint8_t[]> block = a.ReadBlock(cur, size);
  if (block) a.formName = NameOf(block.get(), static_cast<size_t>(size));
  a.formHeader = std::make_unique<std::array<uint8_t, CPrintDataAnalyzer::kFormHeaderBytes>>();
  StartRecording(a, cur);
  a.macroId = 255;
  return 1;
}

int HandleFormAttributes(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow&) {
  a.ParseParams(item, 'i');
  const int32_t size = a.Param(0), kind = a.Param(1);
  std::unique_ptr<uint8_t[]> block = a.ReadBlock(cur, size);
  // The attribute block is no part of the recorded form.
  if (a.recordingMacro) StartRecording(a, cur);
  // Every offset the header takes lies inside the block (71 bytes).
  if (!a.formHeader || kind != 3 || !block || size < 71) return 1;
  auto& h = *a.formHeader;
  const uint8_t* b = block.get();
  std::memcpy(h.data() + 279, b + 6, 2);
  const std::string name = NameOf(b + 10, std::min<size_t>(static_cast<size_t>(size) - 10, kMaxFormName));
  std::memcpy(h.data() + 4, name.data(), name.size());
  std::u16string wide;
  AnsiToWide(name, wide);
  for (size_t i = 0; i < wide.size() && i < 25; ++i) le::put16(h.data(), 321 + 2 * i, wide[i]);
  std::memcpy(h.data() + 285, b + 35, 34);
  std::memcpy(h.data() + 283, b + 69, 2);
  h[319] = 1;
  return 1;
}

int HandleFormEnd(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow&) {
  std::string body;
  const bool got = a.recordingMacro && RecordedBytes(a, cur, item, &body);
  EndRecording(a);
  std::unique_ptr<std::array<uint8_t, CPrintDataAnalyzer::kFormHeaderBytes>> header = std::move(a.formHeader);
  if (!header || !got) return 1;
  le::put32(header->data(), 0, CPrintDataAnalyzer::kFormHeaderBytes);
  // The file is named by the header's name (empty without "M{ofi" kind 3).
  const char* name = reinterpret_cast<const char*>(header->data() + 4);
  const std::string kept = a.formName;
  a.formName.assign(name, strnlen(name, kMaxFormName));
  std::u16string path;
  const bool named = a.FormPath(path);
  a.formName = kept;
  if (!named || IsLink(path)) return 1;
  std::string file(reinterpret_cast<const char*>(header->data()), header->size());
  file += body;
  WriteNewFile(path, file.data(), file.size());
  return 1;
}

// ------------------------------------------------------------ overlays

int HandleFormName(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow&) {
  a.ParseParams(item, 'a');
  TakeFormName(a, cur);
  return 1;
}

int HandleFormOverlay(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow&) {
  a.ParseParams(item, std::string_view(a.mnemonic).back());
  if (!TakeFormName(a, cur) || a.recordingMacro) return 1;
  std::string file;
  // A form that is not there is not asked for: runs are quiet.
  if (!ReadForm(a, &file)) return 0;
  // The header's length lies inside the file (the zero after it excluded).
  const size_t size = file.size() - 1;
  if (size < 4) return 0;
  const uint32_t head = le::get32(reinterpret_cast<const uint8_t*>(file.data()), 0);
  if (head < 4 || head > size) return 0;
  a.QueueMacroBuffer(file.substr(head, size - head));
  a.RequestReplay(0);
  return 1;
}

int HandleFormSetup(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow&) {
  a.ParseParams(item, 'r');
  if (!TakeFormName(a, cur) || a.recordingMacro) return 1;
  a.ReleasePageResources();
  a.ResetDeviceState();
  std::string file;
  if (!ReadForm(a, &file) || file.size() - 1 < form::kHeaderBytes) return 0;
  const auto* b = reinterpret_cast<const uint8_t*>(file.data());
  const int16_t dpi = static_cast<int16_t>(le::get16(b, form::kResolutionOffset));
  if (dpi <= 0) return 0;
  const bool colour = b[form::kColourOffset] == 1;
  const int16_t w = static_cast<int16_t>(le::get16(b, form::kWidthOffset));
  const int16_t h = static_cast<int16_t>(le::get16(b, form::kHeightOffset));
  char text[96];
  std::string p = "\x1B\x01";
  p += colour ? "@RKP EN LA=VKX/PAGE-COLOR\n" : "@RKP EN LA=VKX/PAGE\n";
  std::snprintf(text, sizeof text, "\x1D%.2fmuE", 72.0 / dpi);
  p += text;
  std::snprintf(text, sizeof text, "\x1D-1;%d;%dpsE", Dots(w, dpi), Dots(h, dpi));
  p += text;
  p += b[form::kOrientationOffset] == 1 ? "\x1D" "0poE" : "\x1D" "1poE";
  p += "\x1D" "120;120loE";
  if (colour) p += "\x1D" "2pcsO";
  a.QueueMacroBuffer(std::move(p));
  a.RequestReplay(0);
  return 1;
}

int HandleFormDelete(CPrintDataAnalyzer& a, Cursor& cur, const std::string& item, const CommandRow&) {
  a.ParseParams(item, 'd');
  const int32_t size = a.Param(0);
  if (size == 0) return 1;
  std::unique_ptr<uint8_t[]> block = a.ReadBlock(cur, size);
  if (!block || size < 4 || a.recordingMacro) return 1;
  a.formName = NameOf(block.get() + 4, static_cast<size_t>(size) - 4);
  if (le::get32(block.get(), 0) != kDeleteMarker) return 1;
  std::u16string path;
  // A link is not followed, nor removed.
  if (!a.FormPath(path) || !IsPlainFile(path)) return 0;
  return ::DeleteFileW(reinterpret_cast<LPCWSTR>(path.c_str())) ? 1 : 0;
}

}  // namespace zv::analyser
