#include "host/vellum/save_group.h"

#include <sys/stat.h>

#include <cstdio>

#include "host/automation/automation_text.h"
#include "host/automation/invoke_member.h"
#include "host/automation/owned_variant.h"
#include "host/vellum/file_batch.h"
#include "host/vellum/host_text.h"
#include "host/vellum/tag_saving.h"
#include "host/vellum/tag_session.h"

namespace {
// Files a chunk holds: each keeps its tag object and, while the group writes, two
// descriptors.
constexpr size_t kChunk = 64;

void PrintSaveFailure(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "vellum: %s: saving the ID3v2 tag failed: %s\n", path.c_str(), why.c_str());
}
}  // namespace

bool SaveV1After(IVellumTag* tag, const std::string& path) {
  HRESULT hr = tag->SaveV1Tag();
  if (FAILED(hr)) {
    std::fprintf(stderr, "vellum: %s: the ID3v2 tag was saved, but writing the ID3v1 record failed: %s\n",
                 path.c_str(), WriteFailureText(path, hr).c_str());
    return false;
  }
  return true;
}

bool SaveAlone(IVellumTag* tag, const std::string& path, bool rewriteV1) {
  HRESULT hr = tag->SaveV2Tag();
  if (FAILED(hr)) {
    PrintSaveFailure(path, WriteFailureText(path, hr));
    return false;
  }
  return !rewriteV1 || SaveV1After(tag, path);
}

void SaveBatchTogether(SaveGroup& group, SaveSettings& save, BatchSettings& settings) {
  if (save.dryRun) return;
  save.group = &group;
  settings.tagPerFile = true;
  settings.beforeLink = [&group](const std::string& path) { group.BeforeLink(path); };
}

void SaveGroup::Add(IVellumTag* tag, const std::string& path, bool rewriteV1) {
  struct stat info{};
  stat(path.c_str(), &info);
  m_members.push_back({tag, path, rewriteV1, info.st_dev, info.st_ino});
  if (m_members.size() == kChunk) SaveChunk();
}

void SaveGroup::BeforeLink(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return;
  for (const Member& member : m_members)
    if (member.device == info.st_dev && member.inode == info.st_ino) return SaveChunk();
}

bool SaveGroup::Commit() {
  SaveChunk();
  return !m_failed;
}

bool SaveGroup::SaveTogether(std::vector<std::string>& failures) {
  CComPtr<IDispatch> object;
  InvokeFailure failure;
  std::optional<DISPID> id;
  if (FAILED(m_members.front().tag->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object))) || !object ||
      !(id = FindMember(object, OLESTR("SaveTogether"), failure)))
    return false;
  DispatchArguments arguments(1, false);
  VARIANT& tags = arguments.Argument(0);
  tags.parray = SafeArrayCreateVector(VT_DISPATCH, 0, static_cast<ULONG>(m_members.size()));
  if (tags.parray == nullptr) return false;
  tags.vt = VT_ARRAY | VT_DISPATCH;
  void* data = nullptr;
  SafeArrayAccessData(tags.parray, &data);
  for (size_t i = 0; i < m_members.size(); ++i) {
    IDispatch* tag = m_members[i].tag;
    tag->AddRef();
    static_cast<IDispatch**>(data)[i] = tag;
  }
  SafeArrayUnaccessData(tags.parray);
  OwnedVariant answers;
  const bool saved = InvokeMember(object, *id, DISPATCH_METHOD, arguments, &answers.v, failure);
  const HRESULT hr = saved ? S_OK : failure.status;
  const std::string description = failure.record ? Utf8Of(failure.record->description) : std::string();
  failures.assign(m_members.size(), std::string());
  if (FAILED(hr) || answers.v.vt != (VT_ARRAY | VT_VARIANT) || answers.v.parray == nullptr ||
      answers.v.parray->rgsabound[0].cElements != m_members.size()) {
    // The server saved nothing it can vouch for: every file of the chunk says so.
    const std::string why = description.empty() ? StatusText(FAILED(hr) ? hr : E_UNEXPECTED) : description;
    failures.assign(m_members.size(), why);
    return true;
  }
  SafeArrayAccessData(answers.v.parray, &data);
  for (size_t i = 0; i < m_members.size(); ++i) {
    const VARIANT& answer = static_cast<VARIANT*>(data)[i];
    if (answer.vt == VT_BSTR) failures[i] = Utf8(answer.bstrVal);
    else if (answer.vt != VT_EMPTY) failures[i] = "the server answered neither saved nor why not";
  }
  SafeArrayUnaccessData(answers.v.parray);
  return true;
}

void SaveGroup::SaveChunk() {
  if (m_members.empty()) return;
  std::vector<std::string> failures;
  if (!SaveTogether(failures)) {
    for (const Member& member : m_members) m_failed |= !SaveAlone(member.tag, member.path, member.rewriteV1);
  } else {
    for (size_t i = 0; i < m_members.size(); ++i) {
      const Member& member = m_members[i];
      if (!failures[i].empty()) {
        // As the save alone would say it: the server's text, its status, the folder.
        const std::string status = StatusText(HRESULT_FROM_WIN32(ERROR_WRITE_FAULT));
        PrintSaveFailure(member.path, WithFolderHint(member.path, failures[i] + " (" + status + ")"));
        m_failed = true;
      } else if (member.rewriteV1) {
        m_failed |= !SaveV1After(member.tag, member.path);
      }
    }
  }
  m_members.clear();
}
