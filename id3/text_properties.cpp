// Title, Album, Artist and Comment, and the text reads and puts that every property of the
// tag shares: each reads the text of the frame the tag's search finds and replaces that
// frame on a put, leaving no second frame of an ID the tag may hold once.
#include <array>
#include <exception>
#include <vector>

#include "id3/frame_walk.h"
#include "id3/id3v2_layout.h"
#include "id3/recording_time.h"
#include "id3/tag_document.h"
#include "id3/text_frames.h"

namespace {
constexpr ID3_FrameID kTitle[] = {ID3FID_TITLE};
constexpr ID3_FrameID kAlbum[] = {ID3FID_ALBUM};
// The artist is whichever of the performer and composer frames first gives a text.
constexpr ID3_FrameID kArtist[] = {ID3FID_LEADARTIST, ID3FID_BAND, ID3FID_CONDUCTOR, ID3FID_COMPOSER};
// Successive comment searches go round the comment frames: the first of them (looking at
// no more than 11) that gives a text is the comment.
constexpr std::array<ID3_FrameID, 11> kComment = [] {
  std::array<ID3_FrameID, 11> searches{};
  searches.fill(ID3FID_COMMENT);
  return searches;
}();
}  // namespace

std::optional<OleString> TagDocument::Title() { return FirstText(kTitle); }
std::optional<OleString> TagDocument::Album() { return FirstText(kAlbum); }
std::optional<OleString> TagDocument::Artist() { return FirstText(kArtist); }
std::optional<OleString> TagDocument::Comment() { return FirstText(kComment); }

PutResult TagDocument::SetTitle(const OleString& text) { return PutText(ID3FID_TITLE, text); }
PutResult TagDocument::SetAlbum(const OleString& text) { return PutText(ID3FID_ALBUM, text); }
PutResult TagDocument::SetComment(const OleString& text) { return PutText(ID3FID_COMMENT, text); }

PutResult TagDocument::SetArtist(const OleString& text) {
  ID3_FrameID chosen = ID3FID_LEADARTIST;
  TakeStateAsRead();
  for (ID3_FrameID id : kArtist)
    if (NextWithId(id) != nullptr) {
      chosen = id;
      break;
    }
  return PutText(chosen, text);
}

FrameSearch::Match TagDocument::TextFrames(ID3_FrameID frameId) {
  if (frameId == ID3FID_YEAR) return YearFrames(LibraryTag());
  if (frameId != ID3FID_COMMENT) return [frameId](ID3_Frame& frame) { return frame.GetID() == frameId; };
  // Comments with a description (iTunNORM, iTunSMPB, a described note) are passed over
  // while the tag has a plain one.
  bool plain = false;
  LibraryIterator frames = IterateFrames(LibraryTag());
  while (ID3_Frame* frame = frames->GetNext())
    if (frame->GetID() == ID3FID_COMMENT && HasEmptyDescription(*frame)) plain = true;
  return
      [plain](ID3_Frame& frame) { return frame.GetID() == ID3FID_COMMENT && (!plain || HasEmptyDescription(frame)); };
}

// A frame the tag may hold once is looked for from the first frame, so that a tag holding
// two (which other software may write) reads and replaces the same one whatever the
// search position.
ID3_Frame* TagDocument::FindText(ID3_FrameID frameId, const FrameSearch::Match& matches) {
  return AllowedOncePerTag(frameId) ? m_search.First(LibraryTag(), matches) : m_search.Next(LibraryTag(), matches);
}

std::optional<OleString> TagDocument::ReadText(ID3_FrameID frameId) {
  // Before the library's parse, the server's table answers what it reads as the library's
  // frames would.
  if (m_deferredRead && m_frameTable)
    if (std::optional<std::optional<OleString>> answer = m_frameTable->ReadText(frameId, m_search)) return *answer;
  if (ID3_Frame* frame = FindText(frameId, TextFrames(frameId))) return FrameText(*frame);
  return std::nullopt;
}

std::optional<OleString> TagDocument::FirstText(std::span<const ID3_FrameID> searches) {
  std::exception_ptr failure;
  for (ID3_FrameID id : searches) {
    try {
      // An empty text is a text and ends the search.
      if (std::optional<OleString> text = ReadText(id)) return text;
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
  return std::nullopt;
}

PutResult TagDocument::PutText(ID3_FrameID frameId, const OleString& text) {
  const OleString stored = kByteOrderMark + text;
  return ReplaceText(
      frameId, [&](const ID3_Frame* old) { return NewUnicodeTextFrame(frameId, stored, old); }, true);
}

// The frames of an ID the tag may hold once go with the replaced one, so that every
// reader reads the new value; the frames it matches are chosen before the replacement (a
// year put that replaces a recording time removes the other recording times).
PutResult TagDocument::ReplaceText(ID3_FrameID frameId, const TextFrameBuild& build, bool putMark) {
  TakeStateAsRead();
  const FrameSearch::Match matches = TextFrames(frameId);
  ID3_Frame* old = FindText(frameId, matches);
  DocumentResult<std::unique_ptr<ID3_Frame>> replacement = build(old);
  if (!replacement.Succeeded()) return replacement.Failure();
  ID3_Frame* added = replacement.Get().get();
  Replace(old, std::move(replacement.Get()), putMark);
  if (AllowedOncePerTag(frameId)) {
    std::vector<ID3_Frame*> others;
    LibraryIterator frames = IterateFrames(LibraryTag());
    while (ID3_Frame* frame = frames->GetNext())
      if (frame != added && matches(*frame)) others.push_back(frame);
    for (ID3_Frame* other : others) Delete(other);
  }
  return PutEffect::Changed;
}
