/*
 * Finds, creates, edits, deletes and copies the frames of a tag through its COM interface. An edit
 * goes from its key to a frame, found or newly made by FrameFor, and then through PutTexts or
 * PutPicture; a copy describes each source frame by a FrameIdentity, removes its equals from the
 * target and rebuilds it there. Changes stay in the tag object, since nothing here saves. Nothing
 * is rolled back on an error either, so the tag may then be partly edited and a caller should not
 * save it.
 */
#include "host/vellum/frame_edits.h"

#include <qbplatform.h>
#include <atlbase.h>

#include <cstring>
#include <optional>

#include "host/vellum/field_values.h"
#include "host/vellum/frame_ids.h"
#include "host/vellum/host_text.h"
#include "host/vellum/tag_session.h"

// Text items count from 1. A missing field, a failed read and an empty text all give an empty
// string, so use HasField where the difference matters. ShownText drops the leading U+FEFF, which
// would otherwise make comparisons with a key fail.
std::string TextOf(IVellumFrame* frame, eID3FieldTypes fieldId, LONG item) {
  CComPtr<IVellumField> field;
  CComBSTR text;
  if (FAILED(frame->get_Field(fieldId, &field)) || !field || FAILED(field->get_Text(item, &text))) return {};
  return Utf8(ShownText(text).c_str());
}

namespace {
// The text encoding number of UTF-16, as in EncodingName.
constexpr LONG kUtf16 = 1;
// A description no frame holds, under which FindFrameString makes a new frame whose real
// description is then put.
constexpr OLECHAR kNewFrameMark[] = OLESTR("\x01vellum new frame\x01");

// Whether the server's 8-bit put stores the text as ISO-8859-1 without loss: characters up
// to U+00FF, none of the C1 controls (where the ANSI code page, Windows-1252, has others).
bool FitsLatin1(const std::string& text) {
  // U+00E9 (é) fits, while U+20AC (€) does not. Characters beyond U+FFFF arrive as surrogate
  // units, which are above 0xFF and so are refused too.
  for (OLECHAR unit : Utf16(text))
    if (unit > 0xFF || (unit >= 0x80 && unit <= 0x9F)) return false;
  return true;
}

// Gives -1 when the field is missing, which no picture type from 0 to 255 equals.
LONG NumberOf(IVellumFrame* frame, eID3FieldTypes fieldId) {
  CComPtr<IVellumField> field;
  LONG value = -1;
  if (SUCCEEDED(frame->get_Field(fieldId, &field)) && field) field->get_Long(&value);
  return value;
}

// One string per item, with empty items kept, so that PutTexts can compare the list with what it
// wrote.
std::vector<std::string> TextsOf(IVellumFrame* frame, eID3FieldTypes fieldId) {
  CComPtr<IVellumField> field;
  LONG items = 0;
  std::vector<std::string> texts;
  if (FAILED(frame->get_Field(fieldId, &field)) || !field || FAILED(field->get_NumTextItems(&items))) return texts;
  for (LONG item = 1; item <= items; ++item) texts.push_back(TextOf(frame, fieldId, item));
  return texts;
}

// Whether the frame is the one the key edits (its ID, description, language, picture type).
bool Matches(IVellumFrame* frame, const FrameKey& key) {
  eID3FrameTypes id = ID3_NOFRAME;
  if (FAILED(frame->get_ID(&id)) || id != key.id) return false;
  switch (key.kind) {
    case FrameKeyKind::UserText:
    case FrameKeyKind::UserUrl: return TextOf(frame, ID3_FIELD_DESCRIPTION) == key.description;
    case FrameKeyKind::Comment:
      // A key without a language accepts a comment in any language; "eng" is filled in only when
      // FrameFor has to make a new one.
      return TextOf(frame, ID3_FIELD_DESCRIPTION) == key.description &&
             (key.language.empty() || TextOf(frame, ID3_FIELD_LANGUAGE) == key.language);
    case FrameKeyKind::Lyrics: return TextOf(frame, ID3_FIELD_LANGUAGE) == key.language;
    case FrameKeyKind::Cover: return NumberOf(frame, ID3_FIELD_PICTURETYPE) == key.pictureType;
    // For the remaining kinds the ID alone decides.
    default: return true;
  }
}

// The frames of the tag in order with their positions.
template <typename Visit>
void EachFrame(IVellumTag* tag, Visit visit) {
  // The count is read once, so `visit` must not add or remove frames. Callers collect positions
  // first and change the tag after the walk. An unreadable frame is skipped, yet the frames after
  // it keep their true positions.
  LONG count = 0;
  if (FAILED(tag->get_Count(&count))) return;
  for (LONG i = 0; i < count; ++i) {
    CComPtr<IVellumFrame> frame;
    if (SUCCEEDED(tag->get_Item(i, &frame)) && frame) visit(i, frame.p);
  }
}

CComPtr<IVellumFrame> FindMatching(IVellumTag* tag, const FrameKey& key) {
  CComPtr<IVellumFrame> found;
  EachFrame(tag, [&](LONG, IVellumFrame* frame) {
    // The first match wins; later frames are still visited but no longer compared.
    if (!found && Matches(frame, key)) found = frame;
  });
  return found;
}

// The frame the key edits, made when the tag has none; null with `error` when the server
// makes none.
CComPtr<IVellumFrame> FrameFor(IVellumTag* tag, const FrameKey& key, std::string& error) {
  CComPtr<IVellumFrame> frame = FindMatching(tag, key);
  if (frame) return frame;
  HRESULT hr;
  // These kinds can occur several times under one ID, told apart by more than the ID. Asking
  // FindFrame for the ID could hand back a frame with another description, so they are made
  // through the mark, which matches no existing frame.
  const bool described =
      key.kind != FrameKeyKind::Text && key.kind != FrameKeyKind::Url && key.kind != FrameKeyKind::NumberPair;
  if (described) {
    CComBSTR mark(kNewFrameMark);
    hr = tag->FindFrameString(key.id, ID3_FIELD_DESCRIPTION, mark, VARIANT_TRUE, &frame);
  } else {
    hr = tag->FindFrame(key.id, VARIANT_TRUE, &frame);
  }
  if (FAILED(hr) || !frame) {
    error = std::string("the server cannot make a ") + FourCharacterId(key.id) + " frame" +
            (IsVersion24Only(key.id) ? " (an ID3v2.4 frame it does not make yet)" : "") +
            (FAILED(hr) ? ": " + FailureText(hr) : "");
    return nullptr;
  }
  if (described) {
    // Replaces the mark, which would otherwise remain as the visible description.
    error = PutTexts(frame, ID3_FIELD_DESCRIPTION, {key.description});
    if (error.empty() && (key.kind == FrameKeyKind::Comment || key.kind == FrameKeyKind::Lyrics))
      error = PutTexts(frame, ID3_FIELD_LANGUAGE, {key.language.empty() ? "eng" : key.language});
    if (error.empty() && key.kind == FrameKeyKind::Cover) {
      CComPtr<IVellumField> type;
      if (FAILED(frame->get_Field(ID3_FIELD_PICTURETYPE, &type)) || !type || FAILED(type->put_Long(key.pictureType)))
        error = "the picture type could not be set";
    }
    if (!error.empty()) return nullptr;
  }
  return frame;
}

// "7" on "5/12" as "7/12": a number alone keeps the total.
std::string NumberPairText(IVellumFrame* frame, const std::string& value) {
  // For "7" on "5/12" the slash is at index 1, so "/12" is appended to give "7/12". A new frame
  // has no old text and gets "7" alone, and a value with its own slash replaces both parts.
  if (value.find('/') != std::string::npos) return value;
  const std::string old = TextOf(frame, ID3_FIELD_TEXT);
  const size_t slash = old.find('/');
  return slash == std::string::npos ? value : value + old.substr(slash);
}

// The path is the last of the edit's values, so `values` must not be empty: back() on an empty
// vector is undefined.
std::string PutPicture(IVellumFrame* frame, const FrameEdit& edit) {
  std::string error = PutTexts(frame, ID3_FIELD_MIMETYPE, {edit.mime});
  if (!error.empty()) return error;
  CComPtr<IVellumField> data;
  HRESULT hr = frame->get_Field(ID3_FIELD_DATA, &data);
  if (SUCCEEDED(hr) && data) hr = data->CopyDataFromFile(CComBSTR(WideFileName(edit.values.back()).c_str()));
  if (FAILED(hr) || !data) return "the picture " + edit.values.back() + " could not be read: " + FailureText(hr);
  return {};
}
// Removes the frames at the positions (in order), from the last, so the positions before
// stay; empty, or why one could not be removed.
std::string RemoveFramesAt(IVellumTag* tag, const std::vector<LONG>& positions) {
  // `positions` must be in ascending order without repeats. With 2 and 5, removing 2 first would
  // move the other frame to 4.
  for (auto position = positions.rbegin(); position != positions.rend(); ++position) {
    HRESULT hr = tag->RemoveFrameByNum(*position);
    if (FAILED(hr)) return "removing frame " + std::to_string(*position) + " failed: " + FailureText(hr);
  }
  return {};
}

// What tells a frame from others of its ID: the field that names it (description, owner,
// address) with its text, and the language and picture type where the frame has them.
struct FrameIdentity {
  eID3FrameTypes id = ID3_NOFRAME;
  // Stays empty when the frame has none of the three naming fields, which is different from having
  // one with empty text.
  std::optional<eID3FieldTypes> namingField;
  std::string name, language;
  LONG pictureType = -1;
  bool operator==(const FrameIdentity& other) const {
    return id == other.id && namingField == other.namingField && name == other.name && language == other.language &&
           pictureType == other.pictureType;
  }
};

bool HasField(IVellumFrame* frame, eID3FieldTypes fieldId) {
  CComPtr<IVellumField> field;
  return SUCCEEDED(frame->get_Field(fieldId, &field)) && field;
}

FrameIdentity IdentityOf(IVellumFrame* frame) {
  FrameIdentity identity;
  frame->get_ID(&identity.id);
  // The first of these that the frame has names it, so an owner counts only where there is no
  // description.
  for (eID3FieldTypes naming : {ID3_FIELD_DESCRIPTION, ID3_FIELD_OWNER, ID3_FIELD_EMAIL})
    if (!identity.namingField && HasField(frame, naming)) {
      identity.namingField = naming;
      identity.name = TextOf(frame, naming);
    }
  if (HasField(frame, ID3_FIELD_LANGUAGE)) identity.language = TextOf(frame, ID3_FIELD_LANGUAGE);
  if (HasField(frame, ID3_FIELD_PICTURETYPE)) identity.pictureType = NumberOf(frame, ID3_FIELD_PICTURETYPE);
  return identity;
}

// A byte array VARIANT of `data`; false when there is no memory.
bool PutBinary(IVellumField* field, const std::vector<uint8_t>& data) {
  // From here `value` takes the array over, and VariantClear destroys it whether or not the put
  // succeeded. Empty data skips the copying and puts an array of length 0.
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(data.size()));
  if (array == nullptr) return false;
  void* bytes = nullptr;
  if (!data.empty() && SUCCEEDED(SafeArrayAccessData(array, &bytes))) {
    std::memcpy(bytes, data.data(), data.size());
    SafeArrayUnaccessData(array);
  }
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_ARRAY | VT_UI1;
  value.parray = array;
  const HRESULT hr = field->put_Binary(value);
  VariantClear(&value);
  return SUCCEEDED(hr);
}

// A new frame of the ID in `to` with the fields of `from`.
std::string CopyFrame(IVellumTag* to, IVellumFrame* from, const FrameIdentity& identity) {
  CComPtr<IVellumFrame> copy;
  HRESULT hr;
  // The mark makes the server create a frame instead of returning one that already has this name,
  // so several source frames with equal names each get their own copy. The loop below then
  // overwrites the mark with the real name.
  if (identity.namingField)
    hr = to->FindFrameString(identity.id, *identity.namingField, CComBSTR(kNewFrameMark), VARIANT_TRUE, &copy);
  else
    hr = to->FindFrame(identity.id, VARIANT_TRUE, &copy);
  if (FAILED(hr) || !copy) return std::string("the server cannot make a ") + FourCharacterId(identity.id) + " frame";
  for (const FieldReading& field : ReadFields(from, identity.id)) {
    const eID3FieldTypes fieldId = static_cast<eID3FieldTypes>(field.id);
    // The encoding follows the text (PutTexts).
    if (fieldId == ID3_FIELD_TEXTENC) continue;
    std::string error;
    CComPtr<IVellumField> target;
    // A field the new frame does not offer is passed over without an error.
    if (FAILED(copy->get_Field(fieldId, &target)) || !target) continue;
    if (field.kind == FieldKind::Number) {
      if (FAILED(target->put_Long(field.number))) error = "field " + std::to_string(field.id) + " could not be set";
    } else if (field.kind == FieldKind::Binary) {
      if (!PutBinary(target, field.data)) error = "field " + std::to_string(field.id) + " could not be set";
    } else if (!field.texts.empty() || fieldId == identity.namingField) {
      std::vector<std::string> texts;
      for (const OleString& text : field.texts) texts.push_back(Utf8(text.c_str()));
      // The naming field is written even when the source has no text in it, because the mark would
      // otherwise stay there.
      if (texts.empty()) texts.push_back({});
      error = PutTexts(copy, fieldId, texts);
    }
    if (!error.empty()) return std::string(FourCharacterId(identity.id)) + ": " + error;
  }
  return {};
}
}  // namespace

// Writes the values as items 1, 2, ... and reads them back, since a put can succeed without the
// text being kept as given. Returns an empty string on success, otherwise the reason.
std::string PutTexts(IVellumFrame* frame, eID3FieldTypes fieldId, const std::vector<std::string>& values) {
  CComPtr<IVellumField> field;
  HRESULT hr = frame->get_Field(fieldId, &field);
  if (FAILED(hr) || !field) return "the frame has no field " + std::to_string(fieldId);
  // One value outside ISO-8859-1 moves the whole frame to UTF-16, because the encoding belongs to
  // the frame and not to an item.
  bool latin1 = true;
  for (const std::string& value : values) latin1 = latin1 && FitsLatin1(value);
  if (!latin1) {
    // The text encoding first, so the text goes in as UTF-16. (Only then: a frame set to
    // UTF-16 over a field the library still holds as 8-bit text renders that text
    // damaged, even ISO-8859-1 letters.)
    CComPtr<IVellumField> encoding;
    if (SUCCEEDED(frame->get_Field(ID3_FIELD_TEXTENC, &encoding)) && encoding) encoding->put_Long(kUtf16);
  }
  for (size_t i = 0; i < values.size(); ++i) {
    hr = field->put_Text(static_cast<LONG>(i + 1), CComBSTR(Utf16(values[i]).c_str()));
    if (FAILED(hr)) return FailureText(hr);
  }
  // A single value is compared with item 1 alone; several must match in number, order and text.
  const bool kept = values.size() == 1 ? TextOf(frame, fieldId) == values.front() : TextsOf(frame, fieldId) == values;
  if (!kept)
    return values.size() > 1 ? "the server does not keep several values in one frame yet"
                             : "the server cannot store this text unchanged in that frame yet";
  return {};
}

// Only the default case writes all the values; the other kinds take the last one, so the edit must
// carry at least one. The frame is created here if the key finds none.
std::string ApplyFrameEdit(IVellumTag* tag, const FrameEdit& edit) {
  std::string error;
  CComPtr<IVellumFrame> frame = FrameFor(tag, edit.key, error);
  if (!frame) return error;
  switch (edit.key.kind) {
    case FrameKeyKind::Cover: return PutPicture(frame, edit);
    case FrameKeyKind::Url:
    case FrameKeyKind::UserUrl: return PutTexts(frame, ID3_FIELD_URL, {edit.values.back()});
    case FrameKeyKind::NumberPair: return PutTexts(frame, ID3_FIELD_TEXT, {NumberPairText(frame, edit.values.back())});
    case FrameKeyKind::Comment:
    case FrameKeyKind::Lyrics: return PutTexts(frame, ID3_FIELD_TEXT, {edit.values.back()});
    default: return PutTexts(frame, ID3_FIELD_TEXT, edit.values);
  }
}

// Looks up with FindMatching rather than FrameFor, so asking for the current values does not
// create a frame.
std::vector<std::string> CurrentFrameValues(IVellumTag* tag, const FrameKey& key) {
  CComPtr<IVellumFrame> frame = FindMatching(tag, key);
  if (!frame) return {};
  switch (key.kind) {
    case FrameKeyKind::Cover: return {NumberOf(frame, ID3_FIELD_PICTURETYPE) >= 0 ? "a picture" : ""};
    case FrameKeyKind::Url:
    case FrameKeyKind::UserUrl: return TextsOf(frame, ID3_FIELD_URL);
    default: return TextsOf(frame, ID3_FIELD_TEXT);
  }
}

// Returns the number of frames removed, or -1 with `error` set. No match is a success with 0.
int ApplyDeletions(IVellumTag* tag, const std::vector<FrameDeletion>& deletions, std::string& error) {
  std::vector<LONG> positions;
  EachFrame(tag, [&](LONG position, IVellumFrame* frame) {
    eID3FrameTypes id = ID3_NOFRAME;
    if (FAILED(frame->get_ID(&id))) return;
    // A deletion without a description or picture type covers all frames of its ID. Returning
    // after the push keeps a position from being listed twice when several deletions match the
    // same frame.
    for (const FrameDeletion& deletion : deletions) {
      if (deletion.id != id) continue;
      if (deletion.description && TextOf(frame, ID3_FIELD_DESCRIPTION) != *deletion.description) continue;
      if (deletion.pictureType && NumberOf(frame, ID3_FIELD_PICTURETYPE) != *deletion.pictureType) continue;
      positions.push_back(position);
      return;
    }
  });
  error = RemoveFramesAt(tag, positions);
  return error.empty() ? static_cast<int>(positions.size()) : -1;
}

// Works in three stages: check the source, remove the equal frames from `to`, then add the copies.
// The checks come first so that a source that cannot be copied leaves `to` untouched. Frames of
// `to` with no equal in the source stay, and an empty source changes nothing.
int CopyFrames(IVellumTag* from, IVellumTag* to, std::string& error) {
  std::vector<std::pair<CComPtr<IVellumFrame>, FrameIdentity>> frames;
  EachFrame(from, [&](LONG, IVellumFrame* frame) { frames.emplace_back(frame, IdentityOf(frame)); });
  for (size_t i = 0; i < frames.size(); ++i) {
    // An empty four-character ID marks a frame the server could not create in the target.
    if (*FourCharacterId(frames[i].second.id) == '\0') {
      error = "frame " + std::to_string(i) + " of the source is one the server does not know";
      return -1;
    }
    // CopyFrame makes frames without a naming field by ID alone, so the second of two equal ones
    // would land on the first copy. Equal frames that do have a naming field are allowed.
    for (size_t j = 0; j < i; ++j)
      if (!frames[i].second.namingField && frames[j].second == frames[i].second) {
        error = std::string("the source holds two ") + FourCharacterId(frames[i].second.id) +
                " frames that nothing tells apart";
        return -1;
      }
  }
  // The frames of `to` the copies replace, from the last.
  std::vector<LONG> replaced;
  EachFrame(to, [&](LONG position, IVellumFrame* frame) {
    const FrameIdentity identity = IdentityOf(frame);
    for (const auto& copied : frames)
      if (copied.second == identity) {
        replaced.push_back(position);
        return;
      }
  });
  // Must come before the copying: the positions were taken from the unchanged tag, and FindFrame
  // would otherwise return the old frame instead of a new one.
  error = RemoveFramesAt(to, replaced);
  if (!error.empty()) return -1;
  for (const auto& [frame, identity] : frames) {
    error = CopyFrame(to, frame, identity);
    if (!error.empty()) return -1;
  }
  return static_cast<int>(frames.size());
}
