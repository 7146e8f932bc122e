/*
 * Prints what can be read from each file's tag, as a text listing or as one JSON document per
 * file. ShowCommand hands RunBatch a callback that runs PrintListing or PrintJson, and both get
 * their data from ReadTag through a sink of callbacks while printing to stdout. The TagReading
 * they return then goes to ReportFailures, which writes the failed properties and the frame error
 * to stderr and gives the file's result. A failure in one part therefore doesn't suppress what
 * could be read of the others.
 */
#include "host/vellum/show_command.h"

#include <qbplatform.h>
#include <cstdio>

#include "host/vellum/command_line.h"
#include "host/vellum/field_names.h"
#include "host/vellum/frame_keys.h"
#include "host/vellum/file_batch.h"
#include "host/vellum/file_command.h"
#include "host/vellum/host_text.h"
#include "host/vellum/json_text.h"
#include "host/vellum/ole_dates.h"
#include "host/vellum/tag_json.h"
#include "host/vellum/tag_versions.h"
#include "host/vellum/tag_reading.h"
#include "host/vellum/tag_session.h"
#include "host/vellum/usage_texts.h"

namespace {
const char* YesNo(bool value) { return value ? "yes" : "no"; }

std::string Utf8Text(const OleString& text) { return Utf8(text.c_str()); }

// A field under its name: text items quoted, numbers with what they mean, data by size.
std::string FieldShown(const FieldReading& field) {
  // A field without a known name has an empty one and is shown by its number, such as "field 99".
  const std::string name = *FieldName(field.id) ? FieldName(field.id) : "field " + std::to_string(field.id);
  switch (field.kind) {
    case FieldKind::Binary: return name + ": " + std::to_string(field.data.size()) + " bytes";
    case FieldKind::Number: {
      const std::string meaning = NumberMeaning(field.id, field.number);
      // The text encoding is shown by its meaning alone; other numbers keep the raw value, with a
      // meaning in parentheses where there is one.
      if (field.id == ID3_FIELD_TEXTENC && !meaning.empty()) return name + ": " + meaning;
      return name + ": " + std::to_string(field.number) + (meaning.empty() ? "" : " (" + meaning + ")");
    }
    case FieldKind::Text: break;
  }
  std::string texts;
  // Items are separated by a space, so a and b give "a" "b". One empty item still prints its
  // quotes, which keeps it apart from "(empty)", a field with no items.
  for (const OleString& text : field.texts) texts += (texts.empty() ? "\"" : " \"") + Utf8Text(text) + "\"";
  return name + ": " + (texts.empty() ? "(empty)" : texts);
}

// The address, play count and rating carry a status each. Without an address the counter is named
// by its frame position and the rest is dropped; otherwise a failed count or rating prints its
// failure text in place of the number.
void PrintCounter(const CounterReading& counter) {
  if (FAILED(counter.addressStatus)) {
    std::printf("  play count of frame %ld: address not readable (%s)\n", static_cast<long>(counter.position),
                FailureText(counter.addressStatus).c_str());
    return;
  }
  // The line stays open here: the count and then the rating complete it, and the rating's branches
  // end it.
  std::printf("  play count <%s>: ", Utf8Text(counter.address).c_str());
  if (FAILED(counter.playStatus))
    std::printf("%s", FailureText(counter.playStatus).c_str());
  else
    std::printf("%lu", static_cast<unsigned long>(counter.plays));
  if (FAILED(counter.ratingStatus))
    std::printf("  rating: %s\n", FailureText(counter.ratingStatus).c_str());
  else
    std::printf("  rating: %d\n", static_cast<int>(counter.rating));
}

void PrintNumber(const NumberReading& number) {
  if (FAILED(number.status)) {
    std::printf("  %s: %s\n", number.name, FailureText(number.status).c_str());
  } else if (!number.isDate) {
    std::printf("  %s: %.7f\n", number.name, number.value);
  } else {
    std::optional<std::string> text = DateText(number.value);
    // Zero is tested first, because it stands for a date that was not set even if DateText can
    // turn it into a calendar date.
    std::printf("  %s: %.7f (%s)\n", number.name, number.value,
                number.value == 0 ? "not set"
                : text            ? text->c_str()
                                  : "no calendar date");
  }
}

// The head of a file's listing: its properties, kinds of tag and frame count.
void PrintHead(const std::string& path, const TagReading& reading) {
  std::printf("%s\n", path.c_str());
  // Failed properties are left out of the listing; ReportFailures names them on stderr.
  for (const PropertyReading& property : reading.properties)
    if (SUCCEEDED(property.status))
      std::printf("  %-8s %s\n", (std::string(PropertyName(property.property)) + ":").c_str(),
                  PropertyValueText(property).c_str());
  // Each kind the tag object reports, by its version where the file shows one.
  const TagVersions versions = ReadTagVersions(path);
  // Gives the version for a tag that is present with a known one, "yes" for one without, and "no"
  // for an absent tag, whatever the file shows. The pointer returned may lead into `version`, so
  // that parameter has to stay a reference: a copy would be gone before printf reads it.
  auto shown = [](bool present, const std::string& version) {
    return present && !version.empty() ? version.c_str() : YesNo(present);
  };
  std::printf("  ID3v1: %s  ID3v2: %s  Lyrics3: %s\n", shown(reading.v1, versions.v1), shown(reading.v2, versions.v2),
              shown(reading.lyrics, versions.lyrics));
  if (!reading.countRead) return;
  std::printf("  %ld frame%s\n", static_cast<long>(reading.count), reading.count == 1 ? "" : "s");
}

void PrintFrame(const FrameReading& frame) {
  std::printf("  %3ld  %-4s  %3d  %s\n", static_cast<long>(frame.position), FourCharacterId(frame.id),
              static_cast<int>(frame.id), Utf8Text(frame.name).c_str());
  const std::string key = KeyOfReading(frame);
  if (!key.empty()) std::printf("             key: %s\n", key.c_str());
  for (const FieldReading& field : frame.fields) std::printf("             %s\n", FieldShown(field).c_str());
}

// The end of the listing, when every frame could be read.
void PrintTail(const TagReading& reading) {
  if (!reading.countRead || !reading.framesError.empty()) return;
  for (const CounterReading& counter : reading.counters) PrintCounter(counter);
  for (const NumberReading& number : reading.numbers) PrintNumber(number);
}

// The listing of one file, as far as the tag could be read, printed as it is read.
TagReading PrintListing(IVellumTag* tag, const std::string& path) {
  // The callbacks must be in place before ReadTag, which prints through them; the counters and
  // numbers are printed from the finished reading.
  TagReadingSink sink;
  sink.beforeFrames = [&](const TagReading& head) { PrintHead(path, head); };
  sink.frame = PrintFrame;
  TagReading reading = ReadTag(tag, sink);
  PrintTail(reading);
  return reading;
}

// The JSON document of one file, printed frame by frame: its frames are its last member, after
// the counters and dated values a first walk over the frames reads.
TagReading PrintJson(IVellumTag* tag, const std::string& path, bool withData) {
  TagReadingSink sink;
  LONG framesRead = 0;
  // Counts the frames of the first walk, for ReadFramesAgain below. Their contents are not used
  // here, so the fields are switched off.
  sink.frame = [&](const FrameReading&) { ++framesRead; };
  sink.fields = false;
  TagReading reading = ReadTag(tag, sink);
  std::string head = JsonDocument(TagJsonWithoutFrames(path, reading));
  // Relies on JsonDocument ending in '}' with nothing after it. The document has members such as
  // "file" already, so the comma printed next is valid: {"file":...} becomes
  // {"file":...,"frames":[...]}.
  head.pop_back();  // the closing brace: the frames follow
  std::printf("%s,\"frames\":[", head.c_str());
  // Empty before the first frame and a comma from then on, so no comma trails the last one and an
  // empty tag gives [].
  const char* separator = "";
  auto printFrame = [&](const FrameReading& frame) {
    std::printf("%s%s", separator, JsonDocument(FrameJson(frame, withData)).c_str());
    separator = ",";
  };
  // An error from the first walk is kept, as it tells more than this general one.
  if (!ReadFramesAgain(tag, framesRead, printFrame) && reading.framesError.empty())
    reading.framesError = "the frames could not be read again";
  // Printed after a failed second walk too, so the output stays a complete JSON document; the
  // failure is reported through framesError.
  std::printf("]}\n");
  return reading;
}

// Says on stderr what could not be read; false when something could not.
bool ReportFailures(const std::string& path, const TagReading& reading) {
  bool ok = true;
  for (const PropertyReading& property : reading.properties) {
    // The loop goes on after a failure, so one run names each property that could not be read.
    if (SUCCEEDED(property.status)) continue;
    std::fprintf(stderr, "vellum: %s: %s: %s\n", path.c_str(), PropertyName(property.property),
                 FailureText(property.status).c_str());
    ok = false;
  }
  if (!reading.framesError.empty()) {
    std::fprintf(stderr, "vellum: %s: %s\n", path.c_str(), reading.framesError.c_str());
    ok = false;
  }
  return ok;
}
}  // namespace

int ShowCommand(const std::vector<std::string>& arguments) {
  FileCommand command;
  // A value here is the exit code to return at once, without starting the batch.
  if (std::optional<int> usage = StartFileCommand(CommandKind::Show, "show", arguments, command)) return *usage;
  const FileCommandLine& line = command.line;
  return RunBatch(command.files, command.settings, [&](IVellumTag* tag, const std::string& path) {
    // The reading is an argument of ReportFailures, so the file's output is produced before its
    // failures are reported. `line` refers into `command`, which outlives the batch.
    return ReportFailures(path, line.json ? PrintJson(tag, path, line.data) : PrintListing(tag, path));
  });
}
