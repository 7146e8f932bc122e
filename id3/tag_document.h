// The ID3 document a tag object works on: the library tag and what the server keeps beside
// it (the lives of the frames handed out, the frame index, the search position, the frames
// a text put marked, the frames made from the ID3v1 record, the settings a save writes).
// Every change of the frames goes through it, so the index, the lives, the marks and the
// search position stay in step with the library tag. Its operations are the rules of the
// tag's properties, counters, dated values and searches by value, each with a plain result
// (id3/document_result.h). The file the frames are read from and written to is the
// TagFile's (id3/tag_file.h), which owns the document.
#pragma once
#include <qbplatform.h>
#include <id3/tag.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "id3/document_result.h"
#include "id3/file_frames.h"
#include "id3/frame_index.h"
#include "id3/frame_lives.h"
#include "id3/frame_search.h"
#include "id3/frame_table.h"
#include "id3/id3v1_record.h"
#include "id3/id3v1_merge.h"
#include "id3/tag_state.h"

// What a put of a property came to: the tag changed, or the value changes nothing. The put
// writes no file: whether and when is the caller's.
enum class PutEffect { Changed, Unchanged };
using PutResult = DocumentResult<PutEffect>;

class TagDocument {
 public:
  TagDocument();
  TagDocument(const TagDocument&) = delete;
  TagDocument& operator=(const TagDocument&) = delete;

  // The library tag, for a caller that may change it.
  ID3_Tag& Tag() {
    TakeStateAsRead();
    return LibraryTag();
  }
  size_t FrameCount() const;

  // The tag's state as read is taken when first needed, not at Link: `take` (the tag file's)
  // runs once, before the first change of the frames or of the settings, the first frame
  // handed out (whose objects can change it) and the first State, whichever comes first.
  void TakeStateBeforeChange(std::function<void()> take) { m_takeState = std::move(take); }
  // Runs the `take` set, if it has not run, after the library's parse a Link deferred.
  void TakeStateAsRead() const {
    ReadDeferredFrames();
    if (!m_takeState) return;
    std::function<void()> take = std::move(m_takeState);
    m_takeState = nullptr;
    take();
  }

  // Adds the frames `read` puts into the library tag (a Link), with those of an ID3v1
  // record through the attach it is given; the index, the search and the marks follow.
  using FrameRead = std::function<void(ID3_Tag& tag, const AttachFrameFn& attachId3v1Frame)>;
  void AddFramesRead(const FrameRead& read);
  // The same, with `read` (the library's parse) left to the first member that needs the
  // library's frames (LibraryTag); until then `table`, when given, answers the reads it can
  // (the frame count, the text properties). The table describes the frames `read` adds to
  // a document that holds none.
  void DeferFramesRead(FrameRead read, std::optional<FrameTable> table);
  // Whether the library's parse a Link deferred is still to come (what the table answered
  // has cost no library frames).
  bool LibraryFramesPending() const { return static_cast<bool>(m_deferredRead); }
  // Deletes every frame (their objects become stale) and restores the default settings.
  void Clear();
  // The tag's state as a save would write it; `known` gives the digests of frames taken
  // already (id3/tag_state.h).
  TagStateDigest State(const TagStateDigest::KnownFrame& known = {}) const;

  // Appends a frame to the library tag, which owns it from then on.
  ID3_Frame* Attach(std::unique_ptr<ID3_Frame> frame);
  // Unlinks a frame from the library tag and deletes it; its objects become stale.
  void Delete(ID3_Frame* frame);
  // Puts `replacement` in the place of `old` in the frame order and deletes `old`
  // (appends it when `old` is null). `putMark`: its text begins with the U+FEFF of the text
  // properties, which the file does not get.
  void Replace(ID3_Frame* old, std::unique_ptr<ID3_Frame> replacement, bool putMark);
  // The frame at `position` in the tag's order, or null.
  ID3_Frame* At(long position) {
    TakeStateAsRead();
    return m_frameIndex.At(LibraryTag(), position);
  }
  // The search position shared by the searches of the tag's members.
  ID3_Frame* Next(const FrameSearch::Match& matches) {
    TakeStateAsRead();
    return m_search.Next(LibraryTag(), matches);
  }
  ID3_Frame* NextWithId(long frameId) {
    TakeStateAsRead();
    return m_search.NextWithId(LibraryTag(), frameId);
  }
  // The life record of a frame handed out.
  FrameLifeRef LifeOf(const ID3_Frame* frame) {
    TakeStateAsRead();
    return m_frameLives.Of(frame);
  }

  // The frames as a save writes them (id3/file_frames.h), without those made from the ID3v1
  // record whose kind the tag holds otherwise.
  FileFrames Render();
  void SetPadding(bool padding);
  void SetUnsync(bool unsync);
  bool Padding() const { return m_padding; }
  bool Unsync() const { return m_unsync; }

  // ---- The ID3v2 version (id3/tag_version.cpp) -------------------------------------------
  // Converts the frames that have another form in ID3v2.`version` (3 or 4; anything else
  // is refused): to ID3v2.3 the recording time becomes TYER (with TDAT and TIME when it
  // holds a day and a time), TDOR TORY, TIPL and TMCL one IPLS; to ID3v2.4 the reverse. A
  // frame is converted only where the tag holds no frame of the other form already; frames
  // without another form stay as they are. Which version a save writes is the TagFile's.
  ChangeFailure ConvertToVersion(int version);
  // The frame's four-character ID as the file names it ("TDRC", "TCMP", "CHAP"; an
  // ID3v2.2 frame's ID3v2.3 name).
  std::string TextIdOf(const ID3_Frame& frame) const;

  // ---- The seven properties --------------------------------------------------------------
  // (id3/text_properties.cpp, id3/year_property.cpp, id3/track_genre.cpp)
  // A get reads the frame the tag's search finds, one search per frame ID it looks at; a put
  // replaces the frame the search finds by a new one in its place in the frame order
  // (appended when none is found), the new frame made before anything is removed, so a
  // failure changes nothing, and removes the other frames of an ID the tag may hold once
  // (a second TIT2). The search for such an ID starts at the first frame, so a get and a
  // put meet the same frame; a comment's starts at the search position. Each search moves
  // the search position as every search does.
  //
  // The text gets answer the text as the frame holds it, a leading U+FEFF included
  // (FrameText, id3/text_frames.h); nullopt when no frame with a text is found.
  std::optional<OleString> Title();
  std::optional<OleString> Album();
  // Whichever of the lead performer, band, conductor and composer frames first gives a text.
  std::optional<OleString> Artist();
  // Successive comment searches go round the comment frames (those without a description
  // while the tag holds one): the first of them, looking at no more than 11, that gives a
  // text.
  std::optional<OleString> Comment();
  // The text of the year frame (TYER). The year's rule, get and put, is
  // id3/year_property.cpp alone.
  std::optional<OleString> Year();
  // The text puts store U+FEFF and `text` as UTF-16; an empty text leaves a frame holding
  // just U+FEFF. The artist goes into the first of the performer frames the tag holds, else
  // its composer frame, else a new lead performer frame (each test a search).
  PutResult SetTitle(const OleString& text);
  PutResult SetAlbum(const OleString& text);
  PutResult SetArtist(const OleString& text);
  PutResult SetComment(const OleString& text);
  PutResult SetYear(const OleString& text);
  // The decimal number at the start of the track text (TRCK), clamped to 32 bits; 0 when
  // it holds none, -1 without such a frame.
  int32_t Track();
  // The number as decimal text, without the U+FEFF of the text puts, followed by the total
  // of tracks the replaced frame held ("/12" of "5/12"); a negative number is refused.
  PutResult SetTrack(int32_t number);
  // The genre of the content type text (TCON): "(N)" gives N, a genre name its number;
  // kNoGenre (id3/genre_names.h) when it names none or there is no such frame.
  int32_t Genre();
  // "(N)" as text; a number outside the name table is refused.
  PutResult SetGenre(int32_t number);

  // ---- Play counts and ratings (id3/counters.cpp) ----------------------------------------
  // One POPM frame per e-mail address, matched byte for byte on its ISO-8859-1 form: an
  // address with a character above U+00FF (or a U+0000) is refused. A get of an address
  // without a frame answers 0; a put creates the frame (rating and counter 0) first.
  // The counter as its 32-bit pattern: counts above 2^31 - 1 read as negative numbers. A
  // put refuses a negative count.
  DocumentResult<int32_t> PlayCount(const OleString& address);
  ChangeFailure SetPlayCount(const OleString& address, int32_t count);
  // The rating's low 16 bits; a put refuses a rating outside the byte the file keeps (0 to
  // 255).
  DocumentResult<int16_t> Popularity(const OleString& address);
  ChangeFailure SetPopularity(const OleString& address, int16_t rating);

  // ---- Dated values (id3/dated_values.cpp) -----------------------------------------------
  // Numbers kept as "%6.7f" text (C locale) in the TXXX whose description is, byte for byte
  // as ISO-8859-1, "LastPlayed", "TagCreated" or "PercentVolAdj". A get answers the default
  // (0; 100 for the volume adjustment) without such a frame, 0 when its text holds no
  // number; a put refuses a value that is not finite or whose text would exceed 40 bytes.
  double LastPlayed();
  ChangeFailure SetLastPlayed(double value);
  double TagCreated();
  ChangeFailure SetTagCreated(double value);
  double PercentVolumeAdjust();
  ChangeFailure SetPercentVolumeAdjust(double value);

  // ---- Searches by value (id3/find_by_value.cpp) -----------------------------------------
  // The next frame with ID `frameId` whose field `fieldType` holds the text (as characters,
  // whatever its encoding; nullopt searches for the empty text) or the number; else, when
  // `create`, a new frame of the ID with the value stored in that field, attached; else
  // null. A frame ID the library has no definition for makes no frame. Field numbers outside
  // the library's raise its range error once a frame of the ID is examined.
  DocumentResult<ID3_Frame*> FindByText(long frameId, long fieldType, const std::optional<OleString>& text,
                                        bool create);
  DocumentResult<ID3_Frame*> FindByNumber(long frameId, long fieldType, uint32_t value, bool create);

  // ---- The ID3v1 record (id3/id3v1_of_properties.cpp) ------------------------------------
  // The record of the properties as their gets read them, in the order title, artist,
  // album, year, comment, track, genre (id3/id3v1_record.h); fails when a text cannot be
  // converted to the ANSI code page.
  DocumentResult<Id3v1Record> Id3v1RecordOfProperties();

 private:
  // The frames the text properties of `frameId` search: those of the ID; for comments only
  // those without a description while the tag holds one.
  FrameSearch::Match TextFrames(ID3_FrameID frameId);
  // One search of TextFrames(frameId): from the first frame for an ID the tag may hold once
  // (AllowedOncePerTag, id3/text_frames.h), else from the search position.
  ID3_Frame* FindText(ID3_FrameID frameId, const FrameSearch::Match& matches);
  // The text of the frame FindText finds; nullopt when none is found or it has no text.
  std::optional<OleString> ReadText(ID3_FrameID frameId);
  // One ReadText per entry until one gives a text (an empty text included). A search that
  // raises counts as none, unless no search gives a text: then the first raised passes on.
  std::optional<OleString> FirstText(std::span<const ID3_FrameID> searches);
  // Puts U+FEFF and `text` as UTF-16 in place of the frame ReadText would read.
  PutResult PutText(ID3_FrameID frameId, const OleString& text);
  // Makes the frame that replaces `old` (null when the search found none).
  using TextFrameBuild = std::function<DocumentResult<std::unique_ptr<ID3_Frame>>(const ID3_Frame* old)>;
  // Replaces the frame FindText finds by the frame `build` makes, and deletes the other
  // frames of an ID the tag may hold once. `putMark`: the new frame's text begins with the
  // U+FEFF of the text puts.
  PutResult ReplaceText(ID3_FrameID frameId, const TextFrameBuild& build, bool putMark);

  // The field `id` of the POPM whose e-mail field holds `address` as ISO-8859-1 bytes; 0
  // when there is none.
  DocumentResult<uint32_t> PopularimeterValue(const OleString& address, ID3_FieldID id);
  // Sets that field, attaching the POPM first (rating and counter 0) when there is none.
  ChangeFailure SetPopularimeterValue(const OleString& address, ID3_FieldID id, uint32_t value);
  // The number the TXXX with the 8-bit description holds; `fallback` without one.
  double StoredNumber(const char* description, double fallback);
  ChangeFailure SetStoredNumber(const char* description, double value);

  // Sets a new frame's field to the value searched for.
  using FieldStore = std::function<ChangeFailure(ID3_Frame&)>;
  DocumentResult<ID3_Frame*> FindByValue(long frameId, const FrameSearch::Match& matches, const FieldStore& store,
                                         bool create);

  // The conversions of ConvertToVersion.
  void ConvertToVersion3();
  void ConvertToVersion4();

  // The library tag, its frames read first: the one way to it, so that no member can
  // miss a parse a Link deferred.
  ID3_Tag& LibraryTag() const {
    ReadDeferredFrames();
    return *m_tag;
  }
  // Runs the parse a Link deferred, if any. The document is the same before and after, as
  // its members see it: it is const for the const members that look at the frames.
  void ReadDeferredFrames() const {
    if (m_deferredRead) const_cast<TagDocument*>(this)->ReadDeferred();
  }
  void ReadDeferred();

  std::unique_ptr<ID3_Tag> m_tag;
  // The library's parse a Link deferred, and the server's table of the frames it will
  // add, which answers in its place while it waits (only then).
  FrameRead m_deferredRead;
  std::optional<FrameTable> m_frameTable;
  // TakeStateBeforeChange's, until it runs.
  mutable std::function<void()> m_takeState;
  FrameLives m_frameLives;
  FrameIndex m_frameIndex;
  FrameSearch m_search;
  // The frames a text property put made: their text begins with a U+FEFF that the session
  // reads but the file does not get (the encoding's byte-order mark stands for it).
  std::unordered_set<const ID3_Frame*> m_putMarks;
  // The frames Link made from the ID3v1 record: a save leaves each out while the tag holds
  // another frame of its kind (id3/id3v1_merge.h).
  std::unordered_set<const ID3_Frame*> m_id3v1Frames;
  // The settings of the ID3v2 tag that a save writes (the library keeps no readable copy).
  bool m_padding = true;
  bool m_unsync = false;
};
