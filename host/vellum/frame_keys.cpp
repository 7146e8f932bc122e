/*
 * Turns the keys typed for setting and deleting frames into FrameKey and FrameDeletion values, and
 * turns frames back into such keys. Both parsers cut the text at its first colon, resolve the part
 * before it to a four-character ID and that to a numeric ID, and let the ID decide what the rest
 * means. KeyOfFrame goes the other way through the same name table. Failures come back as nullopt,
 * but ParseFrameKey leaves `error` untouched when the text is no frame key at all, so a caller has
 * to pass it in empty to tell the two cases apart.
 */
#include "host/vellum/frame_keys.h"

#include <strings.h>

#include <cctype>

#include "host/vellum/field_names.h"
#include "host/vellum/frame_ids.h"
#include "host/vellum/host_text.h"
#include "host/vellum/image_types.h"
#include "host/vellum/tag_reading.h"

namespace {
// Names for the frames people edit most, ignoring case. Frames the enumeration has no
// constant for (TCMP, TSO2, TSOC) are named so that their refusal can say why.
const std::vector<NamedFrameKey> kNamedKeys = {
    {"Title", "TIT2"},
    {"Artist", "TPE1"},
    {"Album", "TALB"},
    {"Year", "TYER"},
    {"Genre", "TCON"},
    {"AlbumArtist", "TPE2"},
    {"Disc", "TPOS"},
    {"Track", "TRCK"},
    {"Composer", "TCOM"},
    {"BPM", "TBPM"},
    {"Lyrics", "USLT"},
    {"Grouping", "TIT1"},
    {"Lyricist", "TEXT"},
    {"Conductor", "TPE3"},
    {"Publisher", "TPUB"},
    {"Copyright", "TCOP"},
    {"ISRC", "TSRC"},
    {"Compilation", "TCMP"},
    {"Subtitle", "TIT3"},
    {"Remixer", "TPE4"},
    {"EncodedBy", "TENC"},
    {"EncoderSettings", "TSSE"},
    {"Language", "TLAN"},
    {"Mood", "TMOO"},
    {"InitialKey", "TKEY"},
    {"Media", "TMED"},
    {"OriginalYear", "TORY"},
    {"OriginalArtist", "TOPE"},
    {"OriginalAlbum", "TOAL"},
    {"RecordingTime", "TDRC"},
    {"ReleaseTime", "TDRL"},
    {"TitleSort", "TSOT"},
    {"ArtistSort", "TSOP"},
    {"AlbumSort", "TSOA"},
    {"AlbumArtistSort", "TSO2"},
    {"ComposerSort", "TSOC"},
    {"Cover", "APIC"},
};

bool Same(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// The four-character ID a named key or an ID stands for ("AlbumArtist" and "TPE2" alike).
std::string FourCharactersOf(const std::string& name) {
  // Names go before the four-character rule because "Year", "Disc" and "Mood" are four letters
  // long themselves: without this order "Disc" would become "DISC", which is no frame, instead of
  // TPOS.
  for (const NamedFrameKey& named : kNamedKeys)
    if (Same(name, named.name)) return named.frameId;
  if (name.size() == 4) {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
  }
  return {};
}

bool IsLanguage(const std::string& text) {
  if (text.size() != 3) return false;
  for (char c : text)
    if (!std::isalpha(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// "3", "3/12": decimal numbers.
bool IsNumberPair(const std::string& value) {
  // "3/12" splits into "3" and "12". Without a slash the whole value is the first part; "3/" fails
  // on its empty second part and "3/1/2" on the slash left in "1/2".
  const size_t slash = value.find('/');
  auto digits = [](const std::string& part) {
    // Nine digits at most keep each number within a signed 32-bit integer.
    return !part.empty() && part.size() <= 9 && part.find_first_not_of("0123456789") == std::string::npos;
  };
  return digits(value.substr(0, slash)) && (slash == std::string::npos || digits(value.substr(slash + 1)));
}
}  // namespace

std::optional<FrameKey> ParseFrameKey(const std::string& key, std::string& error) {
  const size_t colon = key.find(':');
  const std::string head = key.substr(0, colon);
  // Keeps "no colon" apart from "nothing after the colon": "TIT2" is accepted, while "TIT2:" has
  // an empty rest and is refused at the end.
  const std::optional<std::string> rest =
      colon == std::string::npos ? std::nullopt : std::optional<std::string>(key.substr(colon + 1));
  const std::string fourCharacters = FourCharactersOf(head);
  if (fourCharacters.empty()) return std::nullopt;
  const std::optional<eID3FrameTypes> id = FrameIdNamed(fourCharacters);
  if (!id) {
    // Four letters that name no frame of the server: a frame ID (all capitals or digits) is
    // refused, anything else ("Name") is no frame key.
    const bool looksLikeId = key.size() >= 4 && fourCharacters == head;
    // "Compilation" is not spelled like an ID, yet it resolves to TCMP, which has no numeric ID;
    // the search for the name makes sure it gets a message too.
    bool named = false;
    for (const NamedFrameKey& entry : kNamedKeys) named = named || Same(head, entry.name);
    if (named || looksLikeId)
      error = "'" + head + "' (" + fourCharacters + ") is a frame the server has no frame ID for";
    return std::nullopt;
  }
  FrameKey frame;
  frame.id = *id;
  frame.shown = head;
  const char first = fourCharacters[0];
  if (fourCharacters == "TXXX" || fourCharacters == "WXXX") {
    frame.kind = fourCharacters == "TXXX" ? FrameKeyKind::UserText : FrameKeyKind::UserUrl;
    frame.description = rest.value_or("");
    frame.shown = fourCharacters + ":" + frame.description;
  } else if (fourCharacters == "COMM") {
    frame.kind = FrameKeyKind::Comment;
    std::string description = rest.value_or("");
    // Only the last colon can introduce a language, so descriptions may hold colons: "note:deu"
    // gives "note" and "deu", while "a:b" stays whole because "b" is not three letters. A lone
    // "deu" has no colon and is a description.
    const size_t last = description.rfind(':');
    if (last != std::string::npos && IsLanguage(description.substr(last + 1))) {
      frame.language = Lower(description.substr(last + 1));
      description.resize(last);
    }
    frame.description = description;
    frame.shown = key;
  } else if (fourCharacters == "USLT") {
    frame.kind = FrameKeyKind::Lyrics;
    frame.language = rest ? Lower(*rest) : "eng";
    // Also catches "Lyrics:", whose language is empty; only a key without a colon falls back to
    // eng.
    if (!IsLanguage(frame.language)) {
      error = "the language of " + key + " must be three letters (ISO 639-2: eng, deu, ...)";
      return std::nullopt;
    }
    frame.shown = key;
  } else if (fourCharacters == "APIC") {
    frame.kind = FrameKeyKind::Cover;
    if (rest) {
      std::optional<LONG> type = PictureTypeNamed(*rest);
      if (!type) {
        error = "'" + *rest + "' is no picture type (front-cover, back-cover, artist, ... or 0..255)";
        return std::nullopt;
      }
      frame.pictureType = *type;
    }
    frame.shown = key;
  } else if (fourCharacters == "TRCK" || fourCharacters == "TPOS") {
    // Tested before the general T branch, which would take these two as plain text and so skip the
    // number check in CheckFrameValue.
    frame.kind = FrameKeyKind::NumberPair;
  } else if (first == 'T' || first == 'W') {
    frame.kind = first == 'T' ? FrameKeyKind::Text : FrameKeyKind::Url;
  } else {
    error = "'" + head + "' (" + fourCharacters + ") is not a text, URL, comment, lyrics or picture frame; " +
            "vellum call edits its fields";
    return std::nullopt;
  }
  if (rest &&
      (frame.kind == FrameKeyKind::Text || frame.kind == FrameKeyKind::Url || frame.kind == FrameKeyKind::NumberPair)) {
    error = "'" + key + "': only TXXX, WXXX, COMM, Lyrics and Cover take a ':'";
    return std::nullopt;
  }
  return frame;
}

// `shown` takes no part, so "AlbumArtist" and "TPE2" are the same frame. Descriptions compare
// case-sensitively, whereas the parser has already lower-cased languages.
bool SameFrame(const FrameKey& a, const FrameKey& b) {
  return a.kind == b.kind && a.id == b.id && a.description == b.description && a.language == b.language &&
         a.pictureType == b.pictureType;
}

bool CheckFrameValue(const FrameKey& key, const std::string& value, std::string& mime, std::string& error) {
  if (key.kind == FrameKeyKind::NumberPair && !IsNumberPair(value)) {
    error = key.shown + " '" + value + "' is not a number or NUMBER/TOTAL";
    return false;
  }
  if (key.kind == FrameKeyKind::Cover) {
    mime = ImageMimeType(value, error);
    return !mime.empty();
  }
  return true;
}

std::optional<std::vector<FrameDeletion>> ParseDeletions(const std::string& list, std::string& error) {
  std::vector<FrameDeletion> deletions;
  size_t start = 0;
  // With "TIT2," the second start equals the size, 5, and yields one empty item, which is skipped;
  // the next start, 6, ends the loop.
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    const std::string item = list.substr(start, end - start);
    // Moved on before the empty check, or the `continue` there would loop forever on the same
    // item.
    start = end + 1;
    if (item.empty()) continue;
    const size_t colon = item.find(':');
    const std::string head = item.substr(0, colon);
    std::string fourCharacters = FourCharactersOf(head);
    // The name table has no "Comment", so it is resolved here, for deletions only.
    if (Same(head, "Comment")) fourCharacters = "COMM";
    const std::optional<eID3FrameTypes> id = FrameIdNamed(fourCharacters);
    if (!id) {
      error = "--delete: '" + head + "' is no frame ID or frame name the server knows";
      return std::nullopt;
    }
    FrameDeletion deletion{*id, std::nullopt, std::nullopt, item};
    const std::string suffix = colon == std::string::npos ? std::string() : item.substr(colon + 1);
    if (colon != std::string::npos && *id == ID3_PICTURE) {
      deletion.pictureType = PictureTypeNamed(suffix);
      if (!deletion.pictureType) {
        error = "--delete: '" + suffix + "' is no picture type";
        return std::nullopt;
      }
    } else if (colon != std::string::npos) {
      // The whole rest is the description, with no language split off: "COMM:note:deu" gives
      // "note:deu". "COMM:" sets an empty description, which is not the same as the unset one of
      // "COMM".
      deletion.description = suffix;
    }
    deletions.push_back(std::move(deletion));
  }
  if (deletions.empty()) error = "--delete needs ID[:DESC][,...]";
  if (deletions.empty()) return std::nullopt;
  return deletions;
}

std::string KeyOfFrame(eID3FrameTypes id, const std::string& description, const std::string& language,
                       LONG pictureType) {
  const std::string fourCharacters = FourCharacterId(id);
  if (fourCharacters.empty()) return {};
  std::string name = fourCharacters;
  for (const NamedFrameKey& named : kNamedKeys)
    if (fourCharacters == named.frameId) {
      name = named.name;
      break;
    }
  if (fourCharacters == "TXXX" || fourCharacters == "WXXX") return name + ":" + description;
  // The language goes last, so ParseFrameKey finds a three-letter one after the last colon even
  // when the description has colons of its own.
  if (fourCharacters == "COMM") return name + ":" + description + ":" + language;
  if (fourCharacters == "USLT") return name + ":" + language;
  if (fourCharacters == "APIC") {
    const std::string type = PictureTypeKey(pictureType);
    return name + ":" + (type.empty() ? std::to_string(pictureType) : type);
  }
  const char first = fourCharacters[0];
  return first == 'T' || first == 'W' ? name : std::string();
}

std::string KeyOfReading(const FrameReading& frame) {
  std::string description, language;
  // Stays -1 when the frame has no picture type field, which matters for APIC alone, since
  // KeyOfFrame ignores it for other frames.
  LONG pictureType = -1;
  for (const FieldReading& field : frame.fields) {
    const std::string first = field.texts.empty() ? std::string() : Utf8(field.texts.front().c_str());
    if (field.id == ID3_FIELD_DESCRIPTION) description = first;
    if (field.id == ID3_FIELD_LANGUAGE) language = first;
    if (field.id == ID3_FIELD_PICTURETYPE) pictureType = field.number;
  }
  return KeyOfFrame(frame.id, description, language, pictureType);
}

const std::vector<NamedFrameKey>& NamedFrameKeys() { return kNamedKeys; }
