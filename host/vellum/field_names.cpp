/*
 * Translates between the numbers stored in tag fields and the words shown or typed for them. Field
 * IDs are searched in a table of pairs, while encodings and picture types are arrays indexed by
 * the number itself. A number without a name gives an empty string, not null, so callers can build
 * a std::string from the result directly.
 */
#include "host/vellum/field_names.h"

#include "Quenbrook_h.h"

#include <strings.h>

#include <algorithm>
#include <iterator>

namespace {
struct FieldIdName {
  LONG id;
  const char* name;
};
constexpr FieldIdName kFieldNames[] = {
    {ID3_FIELD_TEXTENC, "text encoding"},
    {ID3_FIELD_TEXT, "text"},
    {ID3_FIELD_URL, "URL"},
    {ID3_FIELD_DATA, "data"},
    {ID3_FIELD_DESCRIPTION, "description"},
    {ID3_FIELD_OWNER, "owner"},
    {ID3_FIELD_EMAIL, "email"},
    {ID3_FIELD_RATING, "rating"},
    {ID3_FIELD_FILENAME, "file name"},
    {ID3_FIELD_LANGUAGE, "language"},
    {ID3_FIELD_PICTURETYPE, "picture type"},
    {ID3_FIELD_IMAGEFORMAT, "image format"},
    {ID3_FIELD_MIMETYPE, "MIME type"},
    {ID3_FIELD_COUNTER, "counter"},
    {ID3_FIELD_ID, "identifier"},
    {ID3_FIELD_VOLUMEADJ, "volume adjustment"},
    {ID3_FIELD_NUMBITS, "bits"},
    {ID3_FIELD_NUMBER, "number"},
    {ID3_FIELD_VOLCHGRIGHT, "volume change right"},
    {ID3_FIELD_VOLCHGLEFT, "volume change left"},
    {ID3_FIELD_PEAKVOLRIGHT, "peak volume right"},
    {ID3_FIELD_PEAKVOLLEFT, "peak volume left"},
    {ID3_FIELD_TIMESTAMPFORMAT, "timestamp format"},
    {ID3_FIELD_CONTENTTYPE, "content type"},
};

// The index is the stored encoding number, so the order must not change.
constexpr const char* kEncodings[] = {"ISO-8859-1", "UTF-16", "UTF-16BE", "UTF-8"};

// The index is the picture type: "front cover" is entry 3 and "publisher logotype" entry 20.
// Inserting or reordering entries would change the meaning of stored numbers.
constexpr const char* kPictureTypes[] = {
    "other",
    "file icon",
    "other file icon",
    "front cover",
    "back cover",
    "leaflet page",
    "media",
    "lead artist",
    "artist",
    "conductor",
    "band",
    "composer",
    "lyricist",
    "recording location",
    "during recording",
    "during performance",
    "video screen capture",
    "bright coloured fish",
    "illustration",
    "band logotype",
    "publisher logotype",
};

// N is deduced from the array, so the limit follows the table. Negative numbers are ruled out
// before the cast, which would turn them into huge indexes.
template <size_t N>
const char* Named(const char* const (&names)[N], LONG number) {
  return number >= 0 && static_cast<size_t>(number) < N ? names[number] : "";
}

// "Front-Cover" and "front_cover" as "front cover".
std::string Spaced(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c == '-' || c == '_') c = ' ';
  return out;
}
}  // namespace

const char* FieldName(LONG fieldId) {
  for (const FieldIdName& entry : kFieldNames)
    if (entry.id == fieldId) return entry.name;
  return "";
}

const char* EncodingName(LONG encoding) { return Named(kEncodings, encoding); }

const char* PictureTypeName(LONG type) { return Named(kPictureTypes, type); }

std::string PictureTypeKey(LONG type) {
  std::string key = PictureTypeName(type);
  std::replace(key.begin(), key.end(), ' ', '-');
  return key;
}

std::optional<LONG> PictureTypeNamed(const std::string& text) {
  // At most three digits, so stol cannot overflow. "17" gives 17 and "256" gives nothing; numbers
  // from 21 to 255 are accepted although they have no name.
  if (!text.empty() && text.size() <= 3 && text.find_first_not_of("0123456789") == std::string::npos) {
    const LONG number = std::stol(text);
    return number <= 255 ? std::optional<LONG>(number) : std::nullopt;
  }
  // "Front_Cover" becomes "Front Cover" and matches entry 3 once case is ignored.
  const std::string wanted = Spaced(text);
  for (size_t i = 0; i < std::size(kPictureTypes); ++i)
    if (strcasecmp(wanted.c_str(), kPictureTypes[i]) == 0) return static_cast<LONG>(i);
  // The short names other taggers use.
  if (strcasecmp(wanted.c_str(), "front") == 0 || strcasecmp(wanted.c_str(), "cover") == 0) return 3;
  if (strcasecmp(wanted.c_str(), "back") == 0) return 4;
  return std::nullopt;
}

std::string NumberMeaning(LONG fieldId, LONG value) {
  if (fieldId == ID3_FIELD_TEXTENC) return EncodingName(value);
  if (fieldId == ID3_FIELD_PICTURETYPE) return PictureTypeName(value);
  return {};
}
