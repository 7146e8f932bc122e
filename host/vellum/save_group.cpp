/*
 * Collects tags from a batch and writes them a chunk at a time, with one server call per step
 * where the server allows it. Add fills m_members, and a full chunk, a link to a file already
 * held, or Commit leads to WriteChunk. That tries the combined save first when the group has the
 * default steps, then runs the remaining steps in order, falling back to single writes when
 * WriteTogether finds no usable method. A member's failed and stepsDone decide which steps it
 * still takes, and m_failed carries failures from chunk to chunk until Commit returns.
 */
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
// descriptors (the writer makes groups as large as the descriptor limit allows: 480 files
// under the usual 1024). Every chunk costs its flushes, whatever its size.
constexpr size_t kChunk = 512;

void PrintSaveFailure(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "vellum: %s: saving the ID3v2 tag failed: %s\n", path.c_str(), why.c_str());
}

void PrintRecordFailure(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "vellum: %s: the ID3v2 tag was saved, but writing the ID3v1 record failed: %s\n", path.c_str(),
               why.c_str());
}

}  // namespace

// The record is tried only after the ID3v2 save succeeded, which is what lets PrintRecordFailure
// say that the tag was saved.
bool SaveAlone(IVellumTag* tag, const std::string& path, bool rewriteV1) {
  HRESULT hr = tag->SaveV2Tag();
  if (FAILED(hr)) {
    PrintSaveFailure(path, WriteFailureText(path, hr));
    return false;
  }
  if (!rewriteV1) return true;
  hr = tag->SaveV1Tag();
  if (FAILED(hr)) {
    PrintRecordFailure(path, WriteFailureText(path, hr));
    return false;
  }
  return true;
}

// Members hold their tags until the chunk is written, so each file needs a tag object of its own.
// The callback refers to the group, which must therefore outlive the batch run.
void WriteBatchTogether(SaveGroup& group, BatchSettings& settings) {
  settings.tagPerFile = true;
  settings.beforeLink = [&group](const std::string& path) { group.BeforeLink(path); };
}

void SaveBatchTogether(SaveGroup& group, SaveSettings& save, BatchSettings& settings) {
  if (save.dryRun) return;
  save.group = &group;
  WriteBatchTogether(group, settings);
}

SaveGroup::SaveGroup()
    : m_steps{{VELLUM_SAVE_V2_TAG, &IVellumTag::SaveV2Tag, PrintSaveFailure},
              {VELLUM_SAVE_V1_TAG, &IVellumTag::SaveV1Tag, PrintRecordFailure}},
      m_savesWithRecords(true) {}

void SaveGroup::Add(IVellumTag* tag, const std::string& path, size_t steps, const std::string& done, bool oneWrite) {
  struct stat info {};
  stat(path.c_str(), &info);
  // The combined write covers two steps at most, so a member with more never takes it. The device
  // and inode are kept for BeforeLink to compare.
  m_members.push_back({tag, path, steps, done, info.st_dev, info.st_ino, oneWrite && steps <= 2});
  if (m_members.size() == kChunk) WriteChunk();
}

void SaveGroup::BeforeLink(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return;
  // Device and inode identify the file under whatever name it is linked. The loop must end with
  // the write, since WriteChunk clears the members it is walking.
  for (const Member& member : m_members)
    if (member.device == info.st_dev && member.inode == info.st_ino) return WriteChunk();
}

bool SaveGroup::Commit() {
  WriteChunk();
  return !m_failed;
}

bool SaveGroup::WriteTogether(const Step& step, const std::vector<Member*>& members,
                              std::vector<std::string>& failures) {
  CComPtr<IDispatch> object;
  // The first member's object makes the call on behalf of the whole list.
  if (FAILED(members.front()->tag->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object))) || !object)
    return false;
  // A server of the first group member that writes ID3v2 saves only has SaveTogether.
  const bool saveOnly = step.write == VELLUM_SAVE_V2_TAG;
  InvokeFailure failure;
  std::optional<DISPID> id = FindMember(object, OLESTR("WriteTogether"), failure);
  const bool withWrite = id.has_value();
  if (!id && saveOnly) id = FindMember(object, OLESTR("SaveTogether"), failure);
  if (!id) return false;
  // SaveTogether takes the array of tags alone; WriteTogether also takes the kind of write.
  DispatchArguments arguments(withWrite ? 2 : 1, false);
  VARIANT& tags = arguments.Argument(0);
  tags.parray = SafeArrayCreateVector(VT_DISPATCH, 0, static_cast<ULONG>(members.size()));
  if (tags.parray == nullptr) return false;
  tags.vt = VT_ARRAY | VT_DISPATCH;
  void* data = nullptr;
  SafeArrayAccessData(tags.parray, &data);
  for (size_t i = 0; i < members.size(); ++i) {
    IDispatch* tag = members[i]->tag;
    // A dispatch array releases its elements when it is destroyed, so each one needs a reference
    // of its own.
    tag->AddRef();
    static_cast<IDispatch**>(data)[i] = tag;
  }
  SafeArrayUnaccessData(tags.parray);
  if (withWrite) {
    VARIANT& write = arguments.Argument(1);
    write.vt = VT_I4;
    write.lVal = step.write;
  }
  OwnedVariant answers;
  const bool written = InvokeMember(object, *id, DISPATCH_METHOD, arguments, &answers.v, failure);
  const HRESULT hr = written ? S_OK : failure.status;
  const std::string description = failure.record ? Utf8Of(failure.record->description) : std::string();
  failures.assign(members.size(), std::string());
  // The answer must be an array of variants with one element per member, or it cannot be matched
  // to the files. Returning true here keeps the caller from repeating the step file by file.
  if (FAILED(hr) || answers.v.vt != (VT_ARRAY | VT_VARIANT) || answers.v.parray == nullptr ||
      answers.v.parray->rgsabound[0].cElements != members.size()) {
    // The server wrote nothing it can vouch for: every file of the chunk says so.
    const std::string why = description.empty() ? StatusText(FAILED(hr) ? hr : E_UNEXPECTED) : description;
    failures.assign(members.size(), why);
    return true;
  }
  SafeArrayAccessData(answers.v.parray, &data);
  for (size_t i = 0; i < members.size(); ++i) {
    const VARIANT& answer = static_cast<VARIANT*>(data)[i];
    if (answer.vt == VT_BSTR)
      failures[i] = Utf8(answer.bstrVal);
    else if (answer.vt != VT_EMPTY)
      failures[i] = "the server answered neither written nor why not";
  }
  SafeArrayUnaccessData(answers.v.parray);
  return true;
}

// Success sets stepsDone to the member's step count: with two steps it becomes 2, and WriteChunk
// skips k = 0 and k = 1. A failure leaves it at 0 and its text unprinted, because the separate
// steps run next and report for themselves.
void SaveGroup::SaveWithRecords() {
  std::vector<Member*> taking;
  for (Member& member : m_members)
    if (member.oneWrite) taking.push_back(&member);
  if (taking.empty()) return;
  // A write that fails writes nothing: the steps then make it again and say which part failed.
  const Step together{VELLUM_SAVE_V2_AND_V1_TAGS, nullptr, nullptr};
  std::vector<std::string> failures;
  if (!WriteTogether(together, taking, failures)) return;
  for (size_t i = 0; i < taking.size(); ++i)
    if (failures[i].empty()) taking[i]->stepsDone = taking[i]->steps;
}

void SaveGroup::WriteChunk() {
  if (m_savesWithRecords) SaveWithRecords();
  for (size_t k = 0; k < m_steps.size(); ++k) {
    const Step& step = m_steps[k];
    std::vector<Member*> taking;
    // A member added with one step takes k = 0 and is passed over at k = 1. A failure at an
    // earlier step also keeps it out of the later ones.
    for (Member& member : m_members)
      if (!member.failed && member.steps > k && member.stepsDone <= k) taking.push_back(&member);
    if (taking.empty()) continue;
    std::vector<std::string> failures;
    if (!WriteTogether(step, taking, failures)) {
      for (Member* member : taking) {
        const HRESULT hr = (member->tag->*step.alone)();
        if (FAILED(hr)) {
          step.report(member->path, WriteFailureText(member->path, hr));
          member->failed = true;
        }
      }
      continue;
    }
    for (size_t i = 0; i < taking.size(); ++i) {
      if (failures[i].empty()) continue;
      // As the write alone would say it: the server's text, its status, the folder.
      const std::string status = StatusText(HRESULT_FROM_WIN32(ERROR_WRITE_FAULT));
      step.report(taking[i]->path, WithFolderHint(taking[i]->path, failures[i] + " (" + status + ")"));
      taking[i]->failed = true;
    }
  }
  for (const Member& member : m_members) {
    m_failed |= member.failed;
    if (!member.failed && !member.done.empty()) std::fputs(member.done.c_str(), stdout);
  }
  // Letting the members go also releases their references to the tags.
  m_members.clear();
}
