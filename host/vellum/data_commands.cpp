/*
 * Copies the raw bytes of one binary field out to a file, or from a file into the field. Both
 * commands reject non-numeric arguments first, then open a TagSession and look the field up with
 * FindBinaryField, whose result carries either the field or the text of an error. Export only
 * reads the tag. Import edits the tag in memory and reaches the tagged file only at the closing
 * SaveV2Tag, so a return before that leaves the file as it was. The results are exit statuses: 0
 * for success, 1 for a failure, 2 for a usage error.
 */
#include "host/vellum/data_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "host/vellum/frame_edits.h"
#include "host/vellum/host_text.h"
#include "host/vellum/image_types.h"
#include "host/vellum/tag_session.h"

namespace {
int Fail(const std::string& message) {
  std::fprintf(stderr, "vellum: %s\n", message.c_str());
  return 1;
}

// Decimal only, and the whole text must be used up: "12" gives 12, while "12x" stops at the x and
// is refused. Empty text is refused first because strtol would return 0 for it with `end` already
// at the terminator.
std::optional<LONG> ParseNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  // strtol sets errno on overflow but does not reset it on success, so a value left from an
  // earlier call would refuse a good number.
  errno = 0;
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  // Where long has 64 bits, a value such as 3000000000 parses without an error, so the 32-bit
  // limits are tested before the cast to LONG.
  if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<LONG>(value);
}

// The binary field FIELD of the frame at POSITION, or a message saying why there is none.
struct BinaryField {
  // Kept beside the field because an import also has to update the MIME type of the same frame.
  CComPtr<IVellumFrame> frame;
  CComPtr<IVellumField> field;
  // Callers test `field` for success and print this text when it is null.
  std::string error;
  // In bytes; 0 both for an empty array and for a result that is not a byte array.
  size_t size = 0;
};
BinaryField FindBinaryField(IVellumTag* tag, const std::string& positionText, const std::string& fieldText) {
  BinaryField result;
  std::optional<LONG> position = ParseNumber(positionText);
  std::optional<LONG> fieldId = ParseNumber(fieldText);
  LONG count = 0;
  tag->get_Count(&count);
  // `count` starts at 0, so if get_Count fails without writing it, no position passes. With 3
  // frames, positions 0 to 2 pass and 3 is refused.
  if (!position || *position < 0 || *position >= count) {
    result.error = "no frame at position " + positionText + " (the tag has " + std::to_string(count) + " frame" +
                   (count == 1 ? "" : "s") + ", counted from 0)";
    return result;
  }
  if (!fieldId) {
    result.error = "field must be a field ID number, not \"" + fieldText + "\"";
    return result;
  }
  CComPtr<IVellumFrame>& frame = result.frame;
  HRESULT hr = tag->get_Item(*position, &frame);
  if (FAILED(hr) || !frame) {
    result.error = "frame " + positionText + ": " + FailureText(hr);
    return result;
  }
  // Two refusals follow: a failing result means the ID itself is out of range, while success with
  // a null pointer means this frame has no such field.
  hr = frame->get_Field(static_cast<eID3FieldTypes>(*fieldId), &result.field);
  if (FAILED(hr)) {
    result.error = "field ID " + fieldText + " is out of range: " + FailureText(hr);
    return result;
  }
  if (!result.field) {
    result.error = "frame " + positionText + " has no field " + fieldText;
    return result;
  }
  VARIANT data;
  VariantInit(&data);
  // Compared with S_OK rather than tested with SUCCEEDED, so another success code such as S_FALSE
  // also counts as "not binary".
  if (result.field->get_Binary(&data) != S_OK) {
    // Released so that callers, who look only at `field`, see a failure.
    result.field.Release();
    result.error = "field " + fieldText + " of frame " + positionText + " is not binary data";
    return result;
  }
  // The elements are single bytes, so the element count of the first dimension is the size. It has
  // to be read before VariantClear frees the array.
  if (data.vt == (VT_ARRAY | VT_UI1) && data.parray) result.size = data.parray->rgsabound[0].cElements;
  VariantClear(&data);
  return result;
}

// POSITION and FIELD must be numbers before any file is read: anything else is a usage
// error (exit status 2), not a failure of the file.
std::optional<int> RefuseNonNumbers(const std::string& position, const std::string& field) {
  if (!ParseNumber(position)) {
    std::fprintf(stderr, "vellum: POSITION must be a frame position number, not \"%s\"\n", position.c_str());
    return 2;
  }
  if (!ParseNumber(field)) {
    std::fprintf(stderr, "vellum: FIELD must be a field ID number, not \"%s\"\n", field.c_str());
    return 2;
  }
  return std::nullopt;
}

// The server leaves the field unchanged for a file it cannot read, or an empty one; the
// host says why.
std::string CheckImportable(const std::string& path) {
  std::string problem = CheckReadable(path);
  struct stat info;
  if (problem.empty() && stat(path.c_str(), &info) == 0 && info.st_size == 0) problem = path + ": the file is empty";
  return problem;
}

// A picture's MIME type follows its new data, where the image's bytes show one: that type,
// or empty.
std::string MimeTypeToFollow(IVellumFrame* frame, const std::string& in) {
  // If get_ID fails without writing it, the ID stays ID3_NOFRAME and the result is empty, as for a
  // frame that is no picture.
  eID3FrameTypes frameId = ID3_NOFRAME;
  frame->get_ID(&frameId);
  // Receives the reason the bytes are no known image; it is dropped, since such data simply leaves
  // the MIME type alone.
  std::string notImage;
  return frameId == ID3_PICTURE ? ImageMimeType(in, notImage) : std::string();
}

// What an import would change, printed as the other commands' dry runs print their changes.
int ShowImport(const BinaryField& binary, const std::string& path, const std::string& position,
               const std::string& field, const std::string& in) {
  struct stat info;
  const long long newSize = stat(in.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : 0;
  std::printf("%s\n  frame %s field %s: %zu bytes -> %lld bytes from %s\n", path.c_str(), position.c_str(),
              field.c_str(), binary.size, newSize, in.c_str());
  const std::string mime = MimeTypeToFollow(binary.frame, in);
  if (!mime.empty()) std::printf("  frame %s MIME type: -> %s\n", position.c_str(), mime.c_str());
  std::printf("  ID3v2 tag: would be saved\n");
  return 0;
}
}  // namespace

int ExportDataCommand(const std::string& path, const std::string& position, const std::string& field,
                      const std::string& out) {
  if (std::optional<int> usage = RefuseNonNumbers(position, field)) return *usage;
  TagSession session(path);
  if (!session.Ok()) return Fail(session.Error());
  BinaryField binary = FindBinaryField(session.Tag(), position, field);
  if (!binary.field) return Fail(binary.error);
  // Stops before CopyDataToFile, so an empty field neither creates nor replaces OUT.
  if (binary.size == 0) return Fail("field " + field + " of frame " + position + " holds no data; nothing written");
  CComBSTR name(WideFileName(out).c_str());
  HRESULT hr = binary.field->CopyDataToFile(name);
  if (FAILED(hr)) return Fail("cannot write " + out + ": " + FailureText(hr));
  std::printf("wrote %zu bytes to %s\n", binary.size, out.c_str());
  return 0;
}

int ImportDataCommand(const std::string& path, const std::string& position, const std::string& field,
                      const std::string& in, bool dryRun) {
  if (std::optional<int> usage = RefuseNonNumbers(position, field)) return *usage;
  // The input is checked before the tag is opened, so a bad IN is reported even when FILE has
  // problems of its own.
  std::string unreadable = CheckImportable(in);
  if (!unreadable.empty()) return Fail(unreadable);
  TagSession session(path);
  if (!session.Ok()) return Fail(session.Error());
  BinaryField binary = FindBinaryField(session.Tag(), position, field);
  if (!binary.field) return Fail(binary.error);
  // Leaves before CopyDataFromFile, the first call that changes the tag.
  if (dryRun) return ShowImport(binary, path, position, field, in);
  CComBSTR name(WideFileName(in).c_str());
  HRESULT hr = binary.field->CopyDataFromFile(name);
  if (FAILED(hr)) return Fail("cannot read " + in + ": " + FailureText(hr));
  const std::string mime = MimeTypeToFollow(binary.frame, in);
  if (!mime.empty()) {
    // A failure here returns before the save, so new picture data is not written to the file with
    // the MIME type of the old picture.
    const std::string error = PutTexts(binary.frame, ID3_FIELD_MIMETYPE, {mime});
    if (!error.empty()) return Fail("cannot set the MIME type " + mime + ": " + error + "; " + path + " is unchanged");
  }
  hr = session.Tag()->SaveV2Tag();
  // E_NOTIMPL is itself a failure code, so it must be tested before the general FAILED branch to
  // get its own message.
  if (hr == E_NOTIMPL)
    return Fail("cannot save the ID3v2 tag: saving is not available in this build yet; " + path + " is unchanged");
  if (FAILED(hr)) return Fail("cannot save the ID3v2 tag of " + path + ": " + WriteFailureText(path, hr));
  std::printf("put %s into field %s of frame %s and saved %s\n", in.c_str(), field.c_str(), position.c_str(),
              path.c_str());
  return 0;
}
