#include "host/vellum/file_batch.h"

#include <sys/stat.h>

#include <cstdio>

#include "host/vellum/host_text.h"
#include "host/vellum/mp3_search.h"
#include "host/vellum/progress_line.h"
#include "host/vellum/tag_factory.h"
#include "host/vellum/tag_session.h"

namespace {
bool IsEmptyFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
}
}  // namespace

bool IsMany(const std::vector<std::string>& operands, bool recursive) { return recursive || operands.size() > 1; }

int RunBatch(const std::vector<std::string>& operands, const BatchSettings& settings, const FileWork& work) {
  FileList list = CollectFiles(operands, settings.recursive);
  bool failed = list.failed;
  ProgressLine progress(!settings.quiet, list.files.size());
  CComPtr<IVellumTag> tag;
  for (size_t i = 0; i < list.files.size(); ++i) {
    const std::string& path = list.files[i];
    progress.Hide();
    std::string problem = settings.checkReadable ? CheckReadable(path) : std::string();
    if (!problem.empty()) {
      std::fprintf(stderr, "vellum: %s%s\n", problem.c_str(), settings.linkFailureSuffix.c_str());
      failed = true;
      progress.Update(i + 1);
      continue;
    }
    // A tag object keeps the kinds of tag of the file before when it links an empty one:
    // an empty file gets a new object, so it shows only what it holds.
    if (tag && (settings.tagPerFile || IsEmptyFile(path))) tag.Release();
    if (!tag) {
      HRESULT hr = CreateTagObject(&tag);
      if (FAILED(hr)) {
        // Every file would fail alike.
        std::fprintf(stderr, "vellum: %s%s\n", CreationFailureText(hr).c_str(), settings.linkFailureSuffix.c_str());
        return 1;
      }
      if (settings.prepare) settings.prepare(tag);
    }
    if (settings.beforeLink) settings.beforeLink(path);
    // Clear first: Link adds the new file's frames to those the tag holds.
    CComBSTR name(WideFileName(path).c_str());
    HRESULT hr = tag->Clear();
    std::string unread;
    if (SUCCEEDED(hr)) hr = LinkTag(tag, name, unread);
    // Without the check the file is worked on as the tag linked it, read or not.
    if (!settings.checkReadable) unread.clear();
    if (FAILED(hr) || !unread.empty()) {
      std::fprintf(stderr, "vellum: %s: %s%s\n", path.c_str(), FAILED(hr) ? FailureText(hr).c_str() : unread.c_str(),
                   settings.linkFailureSuffix.c_str());
      failed = true;
    } else if (!work(tag, path)) {
      failed = true;
    }
    progress.Update(i + 1);
  }
  progress.Hide();
  return failed ? 1 : 0;
}
