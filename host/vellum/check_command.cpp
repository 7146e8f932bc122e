#include "host/vellum/check_command.h"

#include <qbplatform.h>
#include <atlbase.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>

#include "host/vellum/command_line.h"
#include "host/vellum/file_batch.h"
#include "host/vellum/file_command.h"
#include "host/vellum/host_text.h"
#include "host/vellum/mpeg_audio.h"
#include "host/vellum/tag_factory.h"
#include "host/vellum/tag_reading.h"
#include "host/vellum/tag_session.h"
#include "host/vellum/usage_texts.h"

namespace {
// A folder of its own for the copies the checks save, removed with what is in it.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vellum-check-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) m_path = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
  }
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

// Why the server would not rewrite the file's ID3v2 tag, or empty when it would: a copy is
// linked, changed and saved (the file itself is never written).
std::string RewriteProblem(const std::string& path, const std::string& scratch) {
  if (scratch.empty()) return "no temporary folder for the rewrite check";
  const std::string copy = scratch + "/copy.mp3";
  std::error_code error;
  std::filesystem::remove(copy, error);
  if (!std::filesystem::copy_file(path, copy, error)) return "cannot copy it for the rewrite check: " + error.message();
  // The copy is the check's own: a file that may not be written is still checked.
  std::filesystem::permissions(copy, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add, error);
  CComPtr<IVellumTag> tag;
  HRESULT hr = CreateTagObject(&tag);
  if (SUCCEEDED(hr)) hr = tag->Link(CComBSTR(WideFileName(copy).c_str()));
  // A change of the padding setting, so the save has something to write.
  if (SUCCEEDED(hr)) hr = tag->put_Padding(VARIANT_FALSE);
  if (SUCCEEDED(hr)) hr = tag->SaveV2Tag();
  std::string problem = FAILED(hr) ? FailureText(hr) : std::string();
  // The copy's failure as the file's: "its ID3v2 tag cannot be rewritten safely (...)".
  const std::string copyFailure = "The linked file could not be written: ";
  if (problem.rfind(copyFailure, 0) == 0) problem = problem.substr(copyFailure.size());
  tag.Release();
  std::filesystem::remove(copy, error);
  return problem;
}

bool CheckOne(IVellumTag* tag, const std::string& path, const std::string& scratch) {
  std::vector<std::string> problems;
  TagReading reading = ReadTag(tag);
  if (!reading.framesError.empty()) problems.push_back("its frames cannot all be read: " + reading.framesError);
  for (const PropertyReading& property : reading.properties)
    if (FAILED(property.status))
      problems.push_back(std::string(PropertyName(property.property)) +
                         " cannot be read: " + FailureText(property.status));
  if (reading.v2) {
    const std::string rewrite = RewriteProblem(path, scratch);
    if (!rewrite.empty()) problems.push_back(rewrite);
  }
  if (!HoldsMpegAudio(path)) problems.push_back("it holds no MPEG audio after its tags");
  if (problems.empty()) {
    std::printf("%s: ok\n", path.c_str());
    return true;
  }
  for (const std::string& problem : problems) std::printf("%s: %s\n", path.c_str(), problem.c_str());
  return false;
}
}  // namespace

int CheckCommand(const std::vector<std::string>& arguments) {
  FileCommand command;
  if (std::optional<int> usage = StartFileCommand(CommandKind::Check, "check", arguments, command)) return *usage;
  ScratchFolder scratch;
  return RunBatch(command.files, command.settings,
                  [&](IVellumTag* tag, const std::string& path) { return CheckOne(tag, path, scratch.Path()); });
}
