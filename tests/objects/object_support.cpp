/*
 * Creates and links tag objects for the tests and reads results back as plain C++ values. The
 * small getters ignore the HRESULT and start from a value that gives a failure away. The error
 * record functions work on per-thread state, so they must run on the thread that made the call
 * under test.
 */
#include "objects/object_support.h"

#include "support/utf16.h"

#include <qbplatform.h>

#include "tag/vellum_tag.h"

namespace {
// The length comes from the BSTR itself, so embedded NULs are kept; a null BSTR becomes an empty
// string.
std::u16string Text(BSTR text) { return text ? std::u16string(text, SysStringLen(text)) : std::u16string(); }
}  // namespace

CComPtr<IVellumTag> NewTag() {
  CComPtr<IVellumTag> tag;
  CVellumTag::_CreatorClass::CreateInstance(nullptr, IID_IVellumTag, reinterpret_cast<void**>(&tag));
  return tag;
}

HRESULT LinkTag(IVellumTag* tag, const std::string& path) {
  CComBSTR name(Utf16FromUtf8(path).c_str());
  return tag->Link(name);
}

CComPtr<IVellumTag> LinkedTag(const std::string& path) {
  CComPtr<IVellumTag> tag = NewTag();
  LinkTag(tag, path);
  return tag;
}

LONG FrameCount(IVellumTag* tag) {
  // No real count is negative, so -1 left in place shows that the getter failed.
  LONG count = -1;
  tag->get_Count(&count);
  return count;
}

eID3FrameTypes FrameId(IVellumFrame* frame) {
  eID3FrameTypes id = ID3_LASTFRAMEID;
  frame->get_ID(&id);
  return id;
}

std::u16string FrameName(IVellumFrame* frame) {
  CComBSTR name;
  frame->get_FrameName(&name);
  return Text(name);
}

ErrorRecord TakeErrorRecord() {
  ErrorRecord record;
  IErrorInfo* info = nullptr;
  // GetErrorInfo hands over the record and clears it from the thread, so a second call in a row
  // finds present false.
  if (GetErrorInfo(0, &info) != S_OK || info == nullptr) return record;
  record.present = true;
  info->GetGUID(&record.iid);
  CComBSTR source, description;
  info->GetSource(&source);
  info->GetDescription(&description);
  record.source = Text(source);
  record.description = Text(description);
  info->Release();
  return record;
}

void InstallSentinelRecord() {
  ICreateErrorInfo* create = nullptr;
  CreateErrorInfo(&create);
  create->SetDescription(const_cast<LPOLESTR>(OLESTR("sentinel")));
  IErrorInfo* info = nullptr;
  create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
  // SetErrorInfo takes its own reference, so both local ones can be released afterwards.
  SetErrorInfo(0, info);
  info->Release();
  create->Release();
}

LONG ModuleLockCount() { return _pAtlModule->GetLockCount(); }
