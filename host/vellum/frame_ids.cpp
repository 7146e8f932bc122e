/*
 * Translates between the server's numeric frame IDs and their four-character IDs in both
 * directions, and sorts fields into number, text or binary. Two constant tables hold the pairs:
 * lookups scan the ID3v2.3 table first and the ID3v2.4 table after it, while IsVersion24Only asks
 * the second alone. A frame therefore belongs in exactly one table, since a row in both would make
 * it count as ID3v2.4 only. The tables never change, so the functions can be called in any order.
 */
#include "host/vellum/frame_ids.h"

namespace {
// One row of a table. The name points at a string literal, so a pointer handed out from a row
// stays valid for the whole run.
struct FrameIdName {
  eID3FrameTypes id;
  const char* name;
};
// As the tag library names its frames in ID3v2.3 tags.
// A table laid out by hand.
// clang-format off
constexpr FrameIdName kFrameIds[] = {
    {ID3_AUDIOCRYPTO, "AENC"}, {ID3_PICTURE, "APIC"}, {ID3_COMMENT, "COMM"}, {ID3_COMMERCIAL, "COMR"},
    {ID3_CRYPTOREG, "ENCR"}, {ID3_EQUALIZATION, "EQUA"}, {ID3_EVENTTIMING, "ETCO"}, {ID3_GENERALOBJECT, "GEOB"},
    {ID3_GROUPINGREG, "GRID"}, {ID3_INVOLVEDPEOPLE, "IPLS"}, {ID3_LINKEDINFO, "LINK"}, {ID3_CDID, "MCDI"},
    {ID3_MPEGLOOKUP, "MLLT"}, {ID3_OWNERSHIP, "OWNE"}, {ID3_PRIVATE, "PRIV"}, {ID3_PLAYCOUNTER, "PCNT"},
    {ID3_POPULARIMETER, "POPM"}, {ID3_POSITIONSYNC, "POSS"}, {ID3_BUFFERSIZE, "RBUF"}, {ID3_VOLUMEADJ, "RVAD"},
    {ID3_REVERB, "RVRB"}, {ID3_SYNCEDLYRICS, "SYLT"}, {ID3_SYNCEDTEMPO, "SYTC"}, {ID3_ALBUM, "TALB"},
    {ID3_BPM, "TBPM"}, {ID3_COMPOSER, "TCOM"}, {ID3_CONTENTTYPE, "TCON"}, {ID3_COPYRIGHT, "TCOP"},
    {ID3_DATE, "TDAT"}, {ID3_PLAYLISTDELAY, "TDLY"}, {ID3_ENCODEDBY, "TENC"}, {ID3_LYRICIST, "TEXT"},
    {ID3_FILETYPE, "TFLT"}, {ID3_TIME, "TIME"}, {ID3_CONTENTGROUP, "TIT1"}, {ID3_TITLE, "TIT2"},
    {ID3_SUBTITLE, "TIT3"}, {ID3_INITIALKEY, "TKEY"}, {ID3_LANGUAGE, "TLAN"}, {ID3_SONGLEN, "TLEN"},
    {ID3_MEDIATYPE, "TMED"}, {ID3_ORIGALBUM, "TOAL"}, {ID3_ORIGFILENAME, "TOFN"}, {ID3_ORIGLYRICIST, "TOLY"},
    {ID3_ORIGARTIST, "TOPE"}, {ID3_ORIGYEAR, "TORY"}, {ID3_FILEOWNER, "TOWN"}, {ID3_LEADARTIST, "TPE1"},
    {ID3_BAND, "TPE2"}, {ID3_CONDUCTOR, "TPE3"}, {ID3_MIXARTIST, "TPE4"}, {ID3_PARTINSET, "TPOS"},
    {ID3_PUBLISHER, "TPUB"}, {ID3_TRACKNUM, "TRCK"}, {ID3_RECORDINGDATES, "TRDA"},
    {ID3_NETRADIOSTATION, "TRSN"}, {ID3_NETRADIOOWNER, "TRSO"}, {ID3_SIZE, "TSIZ"}, {ID3_ISRC, "TSRC"},
    {ID3_ENCODERSETTINGS, "TSSE"}, {ID3_USERTEXT, "TXXX"}, {ID3_YEAR, "TYER"}, {ID3_UNIQUEFILEID, "UFID"},
    {ID3_TERMSOFUSE, "USER"}, {ID3_UNSYNCEDLYRICS, "USLT"}, {ID3_WWWCOMMERCIALINFO, "WCOM"},
    {ID3_WWWCOPYRIGHT, "WCOP"}, {ID3_WWWAUDIOFILE, "WOAF"}, {ID3_WWWARTIST, "WOAR"},
    {ID3_WWWAUDIOSOURCE, "WOAS"}, {ID3_WWWRADIOPAGE, "WORS"}, {ID3_WWWPAYMENT, "WPAY"},
    {ID3_WWWPUBLISHER, "WPUB"}, {ID3_WWWUSER, "WXXX"},
};
// The frames ID3v2.4 added, under the constants the enumeration has for them.
constexpr FrameIdName kVersion24FrameIds[] = {
    {ID3_AUDIOSEEKPOINT, "ASPI"}, {ID3_EQUALIZATION2, "EQU2"}, {ID3_VOLUMEADJ2, "RVA2"}, {ID3_SEEKFRAME, "SEEK"},
    {ID3_SIGNATURE, "SIGN"}, {ID3_ENCODINGTIME, "TDEN"}, {ID3_ORIGRELEASETIME, "TDOR"},
    {ID3_RECORDINGTIME, "TDRC"}, {ID3_RELEASETIME, "TDRL"}, {ID3_TAGGINGTIME, "TDTG"},
    {ID3_INVOLVEDPEOPLE2, "TIPL"}, {ID3_MUSICIANCREDITLIST, "TMCL"}, {ID3_MOOD, "TMOO"},
    {ID3_PRODUCEDNOTICE, "TPRO"}, {ID3_ALBUMSORTORDER, "TSOA"}, {ID3_PERFORMERSORTORDER, "TSOP"},
    {ID3_TITLESORTORDER, "TSOT"}, {ID3_SETSUBTITLE, "TSST"},
};
// clang-format on

template <size_t N>
const FrameIdName* FindEntry(const FrameIdName (&table)[N], eID3FrameTypes frameId) {
  // N is deduced from the array, so rows can be added without keeping a count anywhere; the scan
  // is linear and the first match wins.
  for (const FrameIdName& entry : table)
    if (entry.id == frameId) return &entry;
  return nullptr;
}
}  // namespace

// Gives an empty string rather than null when neither table has the ID, so callers can build a
// std::string from the result directly. ID3_RECORDINGTIME misses the first table and comes out of
// the second as "TDRC".
const char* FourCharacterId(eID3FrameTypes frameId) {
  const FrameIdName* found = FindEntry(kFrameIds, frameId);
  if (found == nullptr) found = FindEntry(kVersion24FrameIds, frameId);
  return found == nullptr ? "" : found->name;
}

std::optional<eID3FrameTypes> FrameIdNamed(const std::string& fourCharacters) {
  // The comparison is case-sensitive: "TPE2" is found, "tpe2" is not, so FourCharactersOf raises
  // the case of typed IDs before they get here. An empty string matches no row and gives nullopt.
  for (const FrameIdName& entry : kFrameIds)
    if (fourCharacters == entry.name) return entry.id;
  for (const FrameIdName& entry : kVersion24FrameIds)
    if (fourCharacters == entry.name) return entry.id;
  return std::nullopt;
}

bool IsVersion24Only(eID3FrameTypes frameId) { return FindEntry(kVersion24FrameIds, frameId) != nullptr; }

FieldKind KindOfField(eID3FrameTypes frameId, LONG fieldId) {
  switch (fieldId) {
    case ID3_FIELD_DATA: return FieldKind::Binary;
    // The identifier is a number (ENCR, GRID) except in LINK, whose frame identifier and
    // URL are text.
    case ID3_FIELD_ID: return frameId == ID3_LINKEDINFO ? FieldKind::Text : FieldKind::Number;
    case ID3_FIELD_TEXTENC:
    case ID3_FIELD_RATING:
    case ID3_FIELD_PICTURETYPE:
    case ID3_FIELD_COUNTER:
    case ID3_FIELD_VOLUMEADJ:
    case ID3_FIELD_NUMBITS:
    case ID3_FIELD_NUMBER:
    case ID3_FIELD_VOLCHGRIGHT:
    case ID3_FIELD_VOLCHGLEFT:
    case ID3_FIELD_PEAKVOLRIGHT:
    case ID3_FIELD_PEAKVOLLEFT:
    case ID3_FIELD_TIMESTAMPFORMAT:
    case ID3_FIELD_CONTENTTYPE: return FieldKind::Number;
    // Every field ID without a case above counts as text, even one outside the enumeration, so a
    // further numeric or binary field needs its own case.
    default: return FieldKind::Text;
  }
}
