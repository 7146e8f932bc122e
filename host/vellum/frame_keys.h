// The keys of `vellum set` that name frames rather than the tag's properties: any text or
// URL frame by its four-character ID (TPE2, TBPM, WOAR, ID3v2.4's TDRC and TSOP), the
// names of the common ones (AlbumArtist, Disc, Composer, ...), user texts and URLs by
// description (TXXX:DESC, WXXX:DESC), comments (COMM:DESC[:LANG]), lyrics
// (Lyrics[:LANG]), pictures by type (Cover[:TYPE]), and the frames --delete removes.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "Quenbrook_h.h"

enum class FrameKeyKind { Text, Url, UserText, Comment, Lyrics, UserUrl, Cover, NumberPair };

struct FrameKey {
  FrameKeyKind kind = FrameKeyKind::Text;
  eID3FrameTypes id = ID3_NOFRAME;
  std::string description;  // UserText, UserUrl, Comment
  std::string language;     // Comment (empty: any), Lyrics
  LONG pictureType = 3;     // Cover: the front cover unless named
  std::string shown;        // the key as messages name it ("TPE2", "TXXX:MOOD")
};

// The frame key `key` names; nullopt when it names none, with `error` set when it has the
// form of one but is wrong (an unknown ID, a frame the server has no ID for).
std::optional<FrameKey> ParseFrameKey(const std::string& key, std::string& error);

// Whether two keys edit the same frame (so their values add up).
bool SameFrame(const FrameKey& a, const FrameKey& b);

// Whether the value suits the key (a number pair for Disc, an image for Cover); `mime`
// gets a picture's MIME type.
bool CheckFrameValue(const FrameKey& key, const std::string& value, std::string& mime, std::string& error);

// What --delete=ID[:DESC][,...] removes: every frame of the ID (with that description).
// For Cover (APIC) what follows ':' is the picture type.
struct FrameDeletion {
  eID3FrameTypes id = ID3_NOFRAME;
  std::optional<std::string> description;
  std::optional<LONG> pictureType;
  std::string shown;
};
std::optional<std::vector<FrameDeletion>> ParseDeletions(const std::string& list, std::string& error);

// The key `vellum set` edits a frame by, as show names it: the name of a named frame
// ("AlbumArtist"), else its four-character ID ("TSSE"), with the description, language or
// picture type that tells it from others ("TXXX:MOOD", "COMM:note:deu", "Lyrics:eng",
// "Cover:back-cover"); empty for a frame no key edits.
std::string KeyOfFrame(eID3FrameTypes id, const std::string& description, const std::string& language,
                       LONG pictureType);

struct FrameReading;
// KeyOfFrame of a frame as show read it.
std::string KeyOfReading(const FrameReading& frame);

// The named keys, for the usage text and `vellum frames`.
struct NamedFrameKey {
  const char* name;
  const char* frameId;  // four characters
};
const std::vector<NamedFrameKey>& NamedFrameKeys();
