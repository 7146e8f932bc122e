// The tag's ID3v2 version and its conversion between ID3v2.3 and ID3v2.4: the frames that
// hold the same content under another form in the other version (the dates, the involved
// people) take that form; frames without one stay as they are, so nothing is lost.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "id3/defined_frames.h"
#include "id3/field_characters.h"
#include "id3/field_text_put.h"
#include "id3/frame_walk.h"
#include "id3/id3v2_layout.h"
#include "id3/library_text.h"
#include "id3/recording_time.h"
#include "id3/tag_document.h"
#include "id3/text_frames.h"

namespace {

// The frames of the tag whose ID is `id`, in order.
std::vector<ID3_Frame*> FramesOf(ID3_Tag& tag, long id) {
  std::vector<ID3_Frame*> found;
  LibraryIterator frames = IterateFrames(tag);
  while (ID3_Frame* frame = frames->GetNext())
    if (FrameIdOf(*frame) == id) found.push_back(frame);
  return found;
}

ID3_Frame* FirstOf(ID3_Tag& tag, long id) {
  std::vector<ID3_Frame*> found = FramesOf(tag, id);
  return found.empty() ? nullptr : found.front();
}

// The first value of a date or time frame as ASCII text; empty when it holds anything else.
std::string DateText(const ID3_Frame& frame) {
  std::optional<OleString> text = IsRecordingTime(frame) ? RecordingTime(frame) : FrameText(frame);
  if (!text) return {};
  DropByteOrderMark(*text);
  std::string ascii;
  for (OLECHAR unit : *text) {
    if (unit > 0x7E || unit < 0x20) return {};
    ascii.push_back(static_cast<char>(unit));
  }
  return ascii;
}

bool IsDigits(const std::string& text, size_t at, size_t count) {
  if (text.size() < at + count) return false;
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at),
                     text.begin() + static_cast<std::ptrdiff_t>(at + count),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// A new text frame holding ASCII `text` as ISO-8859-1.
std::unique_ptr<ID3_Frame> AsciiTextFrame(long id, const std::string& text) {
  std::unique_ptr<ID3_Frame> frame = NewFrame(id);
  ID3_Field* encoding = frame->GetField(ID3FN_TEXTENC);
  ID3_Field* field = frame->GetField(ID3FN_TEXT);
  if (encoding == nullptr || field == nullptr) return nullptr;
  encoding->Set(static_cast<uint32>(ID3TE_ISO8859_1));
  field->SetEncoding(ID3TE_ISO8859_1);
  field->Set(text.c_str());
  return frame;
}

// Appends the text items of `from` to those of `to` (a list field), in UTF-16 when either
// holds UTF-16, each without a byte-order mark of its own; false when a field cannot be read
// or the library did not take an item.
bool AppendTextItems(const ID3_Field& from, ID3_Field& to) {
  auto unicode = [](const ID3_Field& field) {
    return field.GetEncoding() == ID3TE_UTF16 || field.GetEncoding() == ID3TE_UTF16BE;
  };
  std::vector<OleString> items;
  for (const ID3_Field* field : {static_cast<const ID3_Field*>(&to), &from}) {
    std::optional<std::vector<OleString>> held = TextItemsOf(*field);
    if (!held) return false;
    for (OleString& item : *held) {
      DropByteOrderMark(item);
      items.push_back(std::move(item));
    }
  }
  const bool wide = unicode(from) || unicode(to);
  to.Clear();
  to.SetEncoding(wide ? ID3TE_UTF16 : ID3TE_ISO8859_1);
  if (items.empty()) return true;
  if (wide) return WriteUnicodeItems(to, items);
  // Both hold 8-bit text: each character is a byte.
  std::vector<std::string> bytes;
  for (const OleString& item : items) {
    std::optional<std::string> latin1 = Latin1Bytes(item);
    if (!latin1) return false;
    bytes.push_back(std::move(*latin1));
  }
  return WriteEightBitItems(to, bytes);
}

// A people list of `id` holding the items of `sources` in order.
std::unique_ptr<ID3_Frame> PeopleFrame(long id, const std::vector<ID3_Frame*>& sources) {
  std::unique_ptr<ID3_Frame> frame = NewFrame(id);
  ID3_Field* encoding = frame->GetField(ID3FN_TEXTENC);
  ID3_Field* list = frame->GetField(ID3FN_TEXT);
  if (encoding == nullptr || list == nullptr) return nullptr;
  list->SetEncoding(ID3TE_ISO8859_1);
  for (const ID3_Frame* source : sources)
    if (const ID3_Field* items = source->GetField(ID3FN_TEXT))
      if (!AppendTextItems(*items, *list)) return nullptr;
  encoding->Set(static_cast<uint32>(list->GetEncoding()));
  return frame;
}
}  // namespace

ChangeFailure TagDocument::ConvertToVersion(int version) {
  TakeStateAsRead();
  if (version != 3 && version != 4) return DocumentFailure::Refusal("an ID3v2 version other than 3 or 4");
  if (version == 3)
    ConvertToVersion3();
  else
    ConvertToVersion4();
  return std::nullopt;
}

std::string TagDocument::TextIdOf(const ID3_Frame& frame) const { return TextIdOfFrame(frame); }

void TagDocument::ConvertToVersion3() {
  // The recording time: its year, day and time ("yyyy-MM-ddTHH:mm", or a leading part).
  ID3_Frame* recorded = FirstOf(LibraryTag(), ID3FID_RECORDINGTIME);
  const bool datesHeld =
      FirstOf(LibraryTag(), ID3FID_YEAR) || FirstOf(LibraryTag(), ID3FID_DATE) || FirstOf(LibraryTag(), ID3FID_TIME);
  if (const std::string time = recorded ? DateText(*recorded) : ""; !datesHeld && IsDigits(time, 0, 4)) {
    const bool day =
        time.size() >= 10 && time[4] == '-' && time[7] == '-' && IsDigits(time, 5, 2) && IsDigits(time, 8, 2);
    const bool clock = day && time.size() >= 16 && time[10] == 'T' && time[13] == ':' && IsDigits(time, 11, 2) &&
                       IsDigits(time, 14, 2);
    std::unique_ptr<ID3_Frame> year = AsciiTextFrame(ID3FID_YEAR, time.substr(0, 4));
    std::unique_ptr<ID3_Frame> date =
        day ? AsciiTextFrame(ID3FID_DATE, time.substr(8, 2) + time.substr(5, 2)) : nullptr;
    std::unique_ptr<ID3_Frame> hour =
        clock ? AsciiTextFrame(ID3FID_TIME, time.substr(11, 2) + time.substr(14, 2)) : nullptr;
    if (year && (date || !day) && (hour || !clock)) {
      Replace(recorded, std::move(year), false);
      if (date) Attach(std::move(date));
      if (hour) Attach(std::move(hour));
    }
  }
  // The original release time: its year.
  ID3_Frame* original = FirstOf(LibraryTag(), ID3FID_ORIGRELEASETIME);
  if (const std::string time = original ? DateText(*original) : "";
      !FirstOf(LibraryTag(), ID3FID_ORIGYEAR) && IsDigits(time, 0, 4))
    if (std::unique_ptr<ID3_Frame> year = AsciiTextFrame(ID3FID_ORIGYEAR, time.substr(0, 4)))
      Replace(original, std::move(year), false);
  // The involved people and the musicians: one list.
  std::vector<ID3_Frame*> people = FramesOf(LibraryTag(), ID3FID_INVOLVEDPEOPLE2);
  const std::vector<ID3_Frame*> musicians = FramesOf(LibraryTag(), ID3FID_MUSICIANCREDITLIST);
  people.insert(people.end(), musicians.begin(), musicians.end());
  if (!people.empty() && !FirstOf(LibraryTag(), ID3FID_INVOLVEDPEOPLE))
    if (std::unique_ptr<ID3_Frame> list = PeopleFrame(ID3FID_INVOLVEDPEOPLE, people)) {
      Replace(people.front(), std::move(list), false);
      for (size_t i = 1; i < people.size(); ++i) Delete(people[i]);
    }
}

void TagDocument::ConvertToVersion4() {
  // The year, day ("DDMM") and time ("HHMM"): one recording time.
  ID3_Frame* year = FirstOf(LibraryTag(), ID3FID_YEAR);
  ID3_Frame* date = FirstOf(LibraryTag(), ID3FID_DATE);
  ID3_Frame* hour = FirstOf(LibraryTag(), ID3FID_TIME);
  if (const std::string text = year ? DateText(*year) : "";
      !FirstOf(LibraryTag(), ID3FID_RECORDINGTIME) && text.size() == 4 && IsDigits(text, 0, 4)) {
    std::string time = text;
    const std::string day = date ? DateText(*date) : "";
    const std::string clock = hour ? DateText(*hour) : "";
    const bool dayUsed = day.size() == 4 && IsDigits(day, 0, 4);
    const bool clockUsed = dayUsed && clock.size() == 4 && IsDigits(clock, 0, 4);
    if (dayUsed) time += "-" + day.substr(2, 2) + "-" + day.substr(0, 2);
    if (clockUsed) time += "T" + clock.substr(0, 2) + ":" + clock.substr(2, 2);
    if (std::unique_ptr<ID3_Frame> recorded = AsciiTextFrame(ID3FID_RECORDINGTIME, time)) {
      Replace(year, std::move(recorded), false);
      if (dayUsed) Delete(date);
      if (clockUsed) Delete(hour);
    }
  }
  ID3_Frame* original = FirstOf(LibraryTag(), ID3FID_ORIGYEAR);
  if (const std::string text = original ? DateText(*original) : "";
      !FirstOf(LibraryTag(), ID3FID_ORIGRELEASETIME) && text.size() == 4 && IsDigits(text, 0, 4))
    if (std::unique_ptr<ID3_Frame> time = AsciiTextFrame(ID3FID_ORIGRELEASETIME, text))
      Replace(original, std::move(time), false);
  const std::vector<ID3_Frame*> people = FramesOf(LibraryTag(), ID3FID_INVOLVEDPEOPLE);
  if (!people.empty() && !FirstOf(LibraryTag(), ID3FID_INVOLVEDPEOPLE2))
    if (std::unique_ptr<ID3_Frame> list = PeopleFrame(ID3FID_INVOLVEDPEOPLE2, {people.front()}))
      Replace(people.front(), std::move(list), false);
}
