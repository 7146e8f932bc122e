/*
 * Writes the pictures held in the files' tags into one folder, a file for each picture.
 * CoversCommand checks the folder first, then WritePictures goes through the frames of each tag
 * and takes its file names from PictureName. Existing files are not overwritten, and a picture
 * that cannot be written does not stop the ones after it.
 */
#include "host/vellum/covers_command.h"

#include <qbplatform.h>
#include <atlbase.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>

#include "host/vellum/command_line.h"
#include "host/vellum/field_names.h"
#include "host/vellum/field_values.h"
#include "host/vellum/file_batch.h"
#include "host/vellum/file_command.h"
#include "host/vellum/frame_edits.h"
#include "host/vellum/host_text.h"
#include "host/vellum/tag_session.h"
#include "host/vellum/usage_texts.h"

namespace {
// Looked up by the exact text of the MIME type; one that is not listed gets "bin".
const std::map<std::string, std::string> kExtensions = {
    {"image/jpeg", "jpg"}, {"image/jpg", "jpg"}, {"image/png", "png"},
    {"image/gif", "gif"},  {"image/bmp", "bmp"}, {"image/webp", "webp"},
};

// "Song.front-cover.jpg" for the front cover of "Song.mp3"; the Nth picture of the same
// type gets ".N" before the extension.
std::string PictureName(const std::string& path, const std::string& type, const std::string& mime, int repeat) {
  // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path is used.
  std::string base = path.substr(path.rfind('/') + 1);
  const size_t dot = base.rfind('.');
  // A dot in first place is part of the name, so ".mp3" stays whole.
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  auto extension = kExtensions.find(mime);
  std::string name = base + "." + type + (repeat > 0 ? "." + std::to_string(repeat + 1) : "");
  return name + "." + (extension == kExtensions.end() ? "bin" : extension->second);
}

bool WritePictures(IVellumTag* tag, const std::string& path, const std::string& folder, bool dryRun) {
  LONG count = 0;
  tag->get_Count(&count);
  // Counts pictures by type name within one tag, including those not written, so a picture's
  // number depends on its place in the tag alone. The second of a type has repeat 1 and is named
  // "Song.front-cover.2.jpg".
  std::map<std::string, int> seen;
  bool ok = true;
  for (LONG i = 0; i < count; ++i) {
    CComPtr<IVellumFrame> frame;
    eID3FrameTypes id = ID3_NOFRAME;
    if (FAILED(tag->get_Item(i, &frame)) || !frame || FAILED(frame->get_ID(&id)) || id != ID3_PICTURE) continue;
    CComPtr<IVellumField> typeField, data;
    LONG type = 0;
    if (SUCCEEDED(frame->get_Field(ID3_FIELD_PICTURETYPE, &typeField)) && typeField) typeField->get_Long(&type);
    std::string typeName = PictureTypeKey(type);
    // A type without a name of its own keeps its number, such as "type-99".
    if (typeName.empty()) typeName = "type-" + std::to_string(type);
    const std::string out =
        folder + "/" + PictureName(path, typeName, TextOf(frame, ID3_FIELD_MIMETYPE), seen[typeName]++);
    struct stat info;
    // lstat does not follow links, so even a link that leads nowhere counts as existing. Files
    // with the same base name from different folders meet here too, and the later one is reported.
    if (lstat(out.c_str(), &info) == 0) {
      std::fprintf(stderr, "vellum: %s: %s exists; it was left as it is\n", path.c_str(), out.c_str());
      ok = false;
      continue;
    }
    if (dryRun) {
      std::printf("%s (would be written)\n", out.c_str());
      continue;
    }
    HRESULT hr = frame->get_Field(ID3_FIELD_DATA, &data);
    if (SUCCEEDED(hr) && data) hr = data->CopyDataToFile(CComBSTR(WideFileName(out).c_str()));
    // A call that succeeds without giving a field is a failure as well.
    if (FAILED(hr) || !data) {
      std::fprintf(stderr, "vellum: %s: cannot write %s: %s\n", path.c_str(), out.c_str(), FailureText(hr).c_str());
      ok = false;
      continue;
    }
    std::printf("%s\n", out.c_str());
  }
  return ok;
}
}  // namespace

int CoversCommand(const std::vector<std::string>& arguments) {
  FileCommand command;
  if (std::optional<int> usage = StartFileCommand(CommandKind::Covers, "covers", arguments, command)) return *usage;
  const FileCommandLine& line = command.line;
  if (!line.to) return FileCommandUsageError("covers", "covers: say where with --to DIR");
  struct stat info;
  // stat follows links, so a link to a folder will do.
  if (stat(line.to->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    std::fprintf(stderr, "vellum: %s is not a folder\n", line.to->c_str());
    return 2;
  }
  return RunBatch(command.files, command.settings, [&](IVellumTag* tag, const std::string& path) {
    return WritePictures(tag, path, *line.to, line.dryRun);
  });
}
