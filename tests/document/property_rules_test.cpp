// The rules of the tag's properties as operations of the document, without the objects:
// which frame a get reads and a put replaces, what a put stores, what a value refused
// leaves, and the ID3v1 record built from the properties.
#include <gtest/gtest.h>
#include <id3/tag.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "id3/defined_frames.h"
#include "id3/genre_names.h"
#include "id3/library_text.h"
#include "id3/tag_document.h"
#include "id3/text_frames.h"

namespace {

// The tests call TagDocument directly and look at its frames through At, so they see both what a
// property returns and which frame holds it. Documents are filled either by attaching frames of
// 8-bit text or by the puts under test, which is how both kinds of stored text get covered. A
// table case makes its own document, while the longer tests build on one document step by step and
// depend on the order of their calls. Frame counts are checked along the way, because a get or a
// refused put must not leave a frame behind. The mark here precedes text stored by a text
// property's put.
constexpr OLECHAR kMark = 0xFEFF;

// A frame holding `text` as 8-bit text, with a comment's description.
std::unique_ptr<ID3_Frame> Frame(ID3_FrameID id, const char* text, const char* description = nullptr) {
  auto frame = std::make_unique<ID3_Frame>(id);
  frame->GetField(ID3FN_TEXT)->Set(text);
  // Set only when given, so that a comment made without one counts as plain.
  if (description != nullptr) frame->GetField(ID3FN_DESCRIPTION)->Set(description);
  return frame;
}

// What a get returns after a put of this text: the mark is part of the stored text and is not
// taken off.
OleString Marked(const OleString& text) { return kMark + text; }

std::vector<ID3_FrameID> FrameIds(TagDocument& document) {
  std::vector<ID3_FrameID> ids;
  // At returns null past the last frame, which ends the loop; the result keeps the order of the
  // frames.
  for (long i = 0; ID3_Frame* frame = document.At(i); ++i) ids.push_back(frame->GetID());
  return ids;
}

// The frame of `id` (the first), or null.
ID3_Frame* FrameWithId(TagDocument& document, ID3_FrameID id) {
  for (long i = 0; ID3_Frame* frame = document.At(i); ++i)
    if (frame->GetID() == id) return frame;
  return nullptr;
}

// Gives no value both when the frame is missing and when it has no text to read.
std::optional<OleString> TextOf(TagDocument& document, ID3_FrameID id) {
  ID3_Frame* frame = FrameWithId(document, id);
  return frame ? FrameText(*frame) : std::nullopt;
}

bool Changed(const PutResult& put) { return put.Succeeded() && put.Get() == PutEffect::Changed; }
// The failure of a put, or nothing.
ChangeFailure Refusal(const PutResult& put) { return put.Succeeded() ? ChangeFailure() : put.Failure(); }

// Pointers to the get and the put let one loop hold all five text properties to the same rules.
struct TextProperty {
  const char* name;
  std::optional<OleString> (TagDocument::*get)();
  PutResult (TagDocument::*put)(const OleString&);
  // The frame type the property reads and writes when a tag holds only this one.
  ID3_FrameID id;
};

const TextProperty kTextProperties[] = {
    {"Title", &TagDocument::Title, &TagDocument::SetTitle, ID3FID_TITLE},
    {"Album", &TagDocument::Album, &TagDocument::SetAlbum, ID3FID_ALBUM},
    {"Artist", &TagDocument::Artist, &TagDocument::SetArtist, ID3FID_LEADARTIST},
    {"Comment", &TagDocument::Comment, &TagDocument::SetComment, ID3FID_COMMENT},
    {"Year", &TagDocument::Year, &TagDocument::SetYear, ID3FID_YEAR},
};

TEST(PropertyRules, ATextPutReplacesTheFrameItsGetReadsInItsPlace) {
  for (const TextProperty& p : kTextProperties) {
    TagDocument document;
    EXPECT_EQ((document.*p.get)(), std::nullopt) << p.name;
    // The property's frame goes between two others, at index 1, so a put that removed it and
    // appended a new one would show as a changed order.
    document.Attach(Frame(ID3FID_TRACKNUM, "1"));
    document.Attach(Frame(p.id, "Old"));
    document.Attach(Frame(ID3FID_CONTENTTYPE, "(1)"));
    EXPECT_EQ((document.*p.get)(), OLESTR("Old")) << p.name;

    // The text as the get reads it back: after U+FEFF, held as UTF-16, in the old frame's place.
    EXPECT_TRUE(Changed((document.*p.put)(OLESTR("New")))) << p.name;
    EXPECT_EQ(FrameIds(document), (std::vector<ID3_FrameID>{ID3FID_TRACKNUM, p.id, ID3FID_CONTENTTYPE})) << p.name;
    EXPECT_EQ(document.At(1)->GetField(ID3FN_TEXT)->GetEncoding(), ID3TE_UTF16) << p.name;
    EXPECT_EQ((document.*p.get)(), Marked(OLESTR("New"))) << p.name;
    // An empty text leaves a frame holding just the mark.
    EXPECT_TRUE(Changed((document.*p.put)(OleString()))) << p.name;
    EXPECT_EQ((document.*p.get)(), Marked(OleString())) << p.name;
    // Still three frames after two puts, so neither of them added a second frame of the same kind.
    EXPECT_EQ(document.Tag().NumFrames(), 3u) << p.name;
  }
}

// The rank that follows from the cases is lead performer, band, conductor, composer. A put goes to
// the frame the get reads, whatever its rank, and makes a lead performer frame only when none of
// them is there.
TEST(PropertyRules, ArtistIsTheFirstPerformerFrameByRankNotByPlace) {
  struct Case {
    const char* name;
    std::vector<ID3_FrameID> present;  // each holding the text "a" + its place
    std::optional<OleString> read;
    // The frame type that must hold the new text after the put.
    ID3_FrameID written;
  } cases[] = {
      {"none", {}, std::nullopt, ID3FID_LEADARTIST},
      {"composer only", {ID3FID_COMPOSER}, OLESTR("a0"), ID3FID_COMPOSER},
      {"conductor before composer", {ID3FID_COMPOSER, ID3FID_CONDUCTOR}, OLESTR("a1"), ID3FID_CONDUCTOR},
      {"band before conductor", {ID3FID_CONDUCTOR, ID3FID_BAND}, OLESTR("a1"), ID3FID_BAND},
      {"lead performer first", {ID3FID_COMPOSER, ID3FID_BAND, ID3FID_LEADARTIST}, OLESTR("a2"), ID3FID_LEADARTIST},
  };
  for (const Case& c : cases) {
    TagDocument document;
    // The text tells which frame was read: with composer and conductor attached in that order they
    // hold "a0" and "a1", and the conductor's "a1" wins.
    for (size_t i = 0; i < c.present.size(); ++i)
      document.Attach(Frame(c.present[i], ("a" + std::to_string(i)).c_str()));
    EXPECT_EQ(document.Artist(), c.read) << c.name;
    EXPECT_TRUE(Changed(document.SetArtist(OLESTR("x")))) << c.name;
    EXPECT_EQ(TextOf(document, c.written), Marked(OLESTR("x"))) << c.name;
    // A put replaces one of the frames present, so the count stays, except that an empty tag grows
    // to 1.
    EXPECT_EQ(document.Tag().NumFrames(), std::max<size_t>(c.present.size(), 1)) << c.name;
  }
}

TEST(PropertyRules, APutLeavesOneFrameOfAnIdTheTagMayHoldOnce) {
  struct Case {
    const char* name;
    ID3_FrameID id;
    PutResult (*put)(TagDocument&);
    size_t left;  // frames of the ID after the put
  } cases[] = {
      {"title", ID3FID_TITLE, [](TagDocument& d) { return d.SetTitle(OLESTR("x")); }, 1},
      {"artist", ID3FID_LEADARTIST, [](TagDocument& d) { return d.SetArtist(OLESTR("x")); }, 1},
      {"year", ID3FID_YEAR, [](TagDocument& d) { return d.SetYear(OLESTR("x")); }, 1},
      {"track", ID3FID_TRACKNUM, [](TagDocument& d) { return d.SetTrack(4); }, 1},
      {"genre", ID3FID_CONTENTTYPE, [](TagDocument& d) { return d.SetGenre(4); }, 1},
      // A tag holds many comments: only the one the search finds is replaced.
      {"comment", ID3FID_COMMENT, [](TagDocument& d) { return d.SetComment(OLESTR("x")); }, 3},
  };
  for (const Case& c : cases) {
    TagDocument document;
    document.Attach(Frame(c.id, "first"));
    document.Attach(Frame(ID3FID_ENCODERSETTINGS, "between"));
    document.Attach(Frame(c.id, "second"));
    document.Attach(Frame(c.id, "third"));
    // Searches before the put move the search position past the first frame.
    document.NextWithId(c.id);
    ASSERT_TRUE(Changed(c.put(document))) << c.name;
    size_t left = 0;
    for (ID3_FrameID id : FrameIds(document)) left += id == c.id;
    EXPECT_EQ(left, c.left) << c.name;
    if (c.left == 1) {
      // The first frame's place, whatever the search position was.
      EXPECT_EQ(FrameIds(document), (std::vector<ID3_FrameID>{c.id, ID3FID_ENCODERSETTINGS})) << c.name;
    }
  }
  // With two frames of such an ID, the gets read the first each time, and the put replaces it.
  TagDocument twice;
  twice.Attach(Frame(ID3FID_LEADARTIST, "one"));
  twice.Attach(Frame(ID3FID_LEADARTIST, "two"));
  EXPECT_EQ(twice.Artist(), OLESTR("one"));
  EXPECT_EQ(twice.Artist(), OLESTR("one"));
  EXPECT_EQ(twice.NextWithId(ID3FID_LEADARTIST), twice.At(1)) << "the get's search moved the position";
}

TEST(PropertyRules, CommentIsAPlainCommentWhileTheTagHoldsOne) {
  // Described comments (player data) are passed over while a plain one exists; an empty
  // 8-bit comment counts as none; successive gets go round the comments the search takes.
  TagDocument document;
  // The four comments stand at indexes 0 to 3: described, empty, "first" and "second". The steps
  // below refer to them by these places.
  document.Attach(Frame(ID3FID_COMMENT, "norm", "iTunNORM"));
  document.Attach(Frame(ID3FID_COMMENT, ""));
  document.Attach(Frame(ID3FID_COMMENT, "first"));
  document.Attach(Frame(ID3FID_COMMENT, "second"));
  // The search remembers where it stopped, so a get moves on to the next plain comment and the
  // order of these calls matters.
  EXPECT_EQ(document.Comment(), OLESTR("first"));
  EXPECT_EQ(document.Comment(), OLESTR("second"));
  EXPECT_EQ(document.Comment(), OLESTR("first"));  // past the empty one, round again

  // The put replaces the plain comment the search finds next, keeping its language.
  document.At(3)->GetField(ID3FN_LANGUAGE)->Set("deu");
  // The last get stopped at "first", so the put takes index 3, the frame that was just given a
  // language of its own.
  EXPECT_TRUE(Changed(document.SetComment(OLESTR("new"))));
  // Fetched again by place, because the put has replaced the frame that stood there.
  ID3_Frame* replaced = document.At(3);
  EXPECT_EQ(FrameText(*replaced), Marked(OLESTR("new")));
  EXPECT_EQ(ReadAnsiField(*replaced->GetField(ID3FN_LANGUAGE)), "deu");
  // The described comment at index 0 was passed over by the put as well.
  EXPECT_EQ(FrameText(*document.At(0)), OLESTR("norm"));

  // Only described comments: the first of them is the comment, and a put gets "eng".
  TagDocument described;
  described.Attach(Frame(ID3FID_COMMENT, "norm", "iTunNORM"));
  EXPECT_EQ(described.Comment(), OLESTR("norm"));
  // With no plain comment to prefer, the put replaces the described one; its frame was made
  // without a language.
  EXPECT_TRUE(Changed(described.SetComment(OLESTR("c"))));
  EXPECT_EQ(ReadAnsiField(*described.At(0)->GetField(ID3FN_LANGUAGE)), "eng");
}

TEST(PropertyRules, TrackKeepsTheTotalAndGenreTakesOnlyTheNameTable) {
  struct Case {
    const char* name;
    std::optional<const char*> before;  // the frame's text before the put, if any
    PutResult (*put)(TagDocument&);
    ID3_FrameID id;
    OleString stored;
    int32_t read;
  } cases[] = {
      {"track over a total", "5/12", [](TagDocument& d) { return d.SetTrack(7); }, ID3FID_TRACKNUM, OLESTR("7/12"), 7},
      {"track and text after the total", "5/12 disc", [](TagDocument& d) { return d.SetTrack(8); }, ID3FID_TRACKNUM,
       OLESTR("8/12 disc"), 8},
      {"largest track", std::nullopt, [](TagDocument& d) { return d.SetTrack(std::numeric_limits<int32_t>::max()); },
       ID3FID_TRACKNUM, OLESTR("2147483647"), std::numeric_limits<int32_t>::max()},
      {"genre", "Rock", [](TagDocument& d) { return d.SetGenre(13); }, ID3FID_CONTENTTYPE, Marked(OLESTR("(13)")), 13},
      {"genre 147", std::nullopt, [](TagDocument& d) { return d.SetGenre(147); }, ID3FID_CONTENTTYPE,
       Marked(OLESTR("(147)")), 147},
      {"genre 0", "Rock", [](TagDocument& d) { return d.SetGenre(0); }, ID3FID_CONTENTTYPE, Marked(OLESTR("(0)")), 0},
  };
  for (const Case& c : cases) {
    TagDocument document;
    if (c.before) document.Attach(Frame(c.id, *c.before));
    PutResult put = c.put(document);
    ASSERT_TRUE(put.Succeeded()) << c.name;
    EXPECT_EQ(put.Get(), PutEffect::Changed) << c.name;
    EXPECT_EQ(TextOf(document, c.id), c.stored) << c.name;
    EXPECT_EQ(document.Tag().NumFrames(), 1u) << c.name;
    EXPECT_EQ(c.id == ID3FID_TRACKNUM ? document.Track() : document.Genre(), c.read) << c.name;
  }
}

// Without a year frame the year is the recording time's, whatever encoding its text field
// holds: UTF-8 set in memory too, which the library gives out only as characters.
TEST(PropertyRules, YearReadsTheRecordingTimeInEveryEncodingOfItsField) {
  for (ID3_TextEnc encoding : {ID3TE_ISO8859_1, ID3TE_UTF16, ID3TE_UTF8}) {
    SCOPED_TRACE(encoding);
    TagDocument document;
    std::unique_ptr<ID3_Frame> frame = NewFrame(ID3FID_RECORDINGTIME);
    ID3_Field* text = frame->GetField(ID3FN_TEXT);
    ASSERT_NE(text, nullptr);
    text->SetEncoding(encoding);
    if (encoding == ID3TE_UTF16) {
      std::vector<unicode_t> units = ToLibraryUnits(OLESTR("2004-05-06"));
      text->Set(units.data());
    } else {
      text->Set("2004-05-06");
    }
    document.Attach(std::move(frame));
    EXPECT_EQ(document.Year(), std::optional<OleString>(OLESTR("2004")));
  }
}

TEST(PropertyRules, NoFrameAnswersTheDefaults) {
  TagDocument document;
  // A missing track reads as -1, while the counters and dates below read as 0 and the volume as
  // 100.
  EXPECT_EQ(document.Track(), -1);
  EXPECT_EQ(document.Genre(), kNoGenre);
  EXPECT_EQ(document.LastPlayed(), 0);
  EXPECT_EQ(document.TagCreated(), 0);
  EXPECT_EQ(document.PercentVolumeAdjust(), 100);
  // Looking up an address can be refused, so these two return a result that has to be opened with
  // Get.
  EXPECT_EQ(document.PlayCount(OLESTR("a@b")).Get(), 0);
  EXPECT_EQ(document.Popularity(OLESTR("a@b")).Get(), 0);
  // Checked after all the gets, so none of them may have made the frame it was looking for.
  EXPECT_EQ(document.Tag().NumFrames(), 0u);
}

// A refused value changes nothing and says why, as a plain result.
TEST(PropertyRules, ValuesTheirFramesCannotHoldAreRefused) {
  const OleString beyondLatin1 = OLESTR("\u0444@x");
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::optional<DocumentFailure> (*run)(TagDocument&, const OleString&, double);
  } cases[] = {
      {"play count get",
       [](TagDocument& d, const OleString& a, double) {
         auto r = d.PlayCount(a);
         return r.Succeeded() ? ChangeFailure() : r.Failure();
       }},
      {"popularity get",
       [](TagDocument& d, const OleString& a, double) {
         auto r = d.Popularity(a);
         return r.Succeeded() ? ChangeFailure() : r.Failure();
       }},
      {"play count put", [](TagDocument& d, const OleString& a, double) { return d.SetPlayCount(a, 1); }},
      {"popularity put", [](TagDocument& d, const OleString& a, double) { return d.SetPopularity(a, 1); }},
      {"infinite date", [](TagDocument& d, const OleString&, double v) { return d.SetLastPlayed(v); }},
      {"not a number", [](TagDocument& d, const OleString&, double) { return d.SetTagCreated(std::nan("")); }},
      {"too large for its text",
       [](TagDocument& d, const OleString&, double) { return d.SetPercentVolumeAdjust(1e40); }},
      {"text beyond an 8-bit field",
       [](TagDocument& d, const OleString& a, double) {
         auto r = d.FindByText(ID3FID_POPULARIMETER, ID3FN_EMAIL, a, true);
         return r.Succeeded() ? ChangeFailure() : r.Failure();
       }},
      // Numbers the frames would keep wrapped.
      {"negative play count", [](TagDocument& d, const OleString&, double) { return d.SetPlayCount(OLESTR("a"), -1); }},
      {"negative rating", [](TagDocument& d, const OleString&, double) { return d.SetPopularity(OLESTR("a"), -1); }},
      {"rating over a byte",
       [](TagDocument& d, const OleString&, double) { return d.SetPopularity(OLESTR("a"), 256); }},
      {"negative track", [](TagDocument& d, const OleString&, double) { return Refusal(d.SetTrack(-3)); }},
      {"genre past the table", [](TagDocument& d, const OleString&, double) { return Refusal(d.SetGenre(148)); }},
      {"negative genre", [](TagDocument& d, const OleString&, double) { return Refusal(d.SetGenre(-1)); }},
  };
  for (const Case& c : cases) {
    TagDocument document;
    ChangeFailure failure = c.run(document, beyondLatin1, inf);
    ASSERT_TRUE(failure.has_value()) << c.name;
    EXPECT_EQ(failure->cause, DocumentFailure::Cause::Refused) << c.name;
    EXPECT_EQ(document.Tag().NumFrames(), 0u) << c.name;
  }
}

TEST(PropertyRules, CountersAndDatedValuesLiveInOneFrameEach) {
  TagDocument document;
  EXPECT_EQ(document.SetPlayCount(OLESTR("a@b"), std::numeric_limits<int32_t>::max()), std::nullopt);
  EXPECT_EQ(document.SetPopularity(OLESTR("a@b"), 200), std::nullopt);
  EXPECT_EQ(document.SetPlayCount(OLESTR("other"), 3), std::nullopt);
  EXPECT_EQ(document.PlayCount(OLESTR("a@b")).Get(), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(document.Popularity(OLESTR("a@b")).Get(), 200);
  EXPECT_EQ(document.PlayCount(OLESTR("other")).Get(), 3);
  EXPECT_EQ(document.Popularity(OLESTR("A@B")).Get(), 0);  // matched byte for byte

  EXPECT_EQ(document.SetLastPlayed(45000.25), std::nullopt);
  EXPECT_EQ(document.SetLastPlayed(45001.5), std::nullopt);
  EXPECT_EQ(document.SetPercentVolumeAdjust(-12.5), std::nullopt);
  EXPECT_EQ(document.LastPlayed(), 45001.5);
  EXPECT_EQ(document.PercentVolumeAdjust(), -12.5);
  EXPECT_EQ(document.TagCreated(), 0);
  ID3_Frame* lastPlayed = document.At(2);
  ASSERT_NE(lastPlayed, nullptr);
  EXPECT_EQ(ReadAnsiField(*lastPlayed->GetField(ID3FN_DESCRIPTION)), "LastPlayed");
  EXPECT_EQ(ReadAnsiField(*lastPlayed->GetField(ID3FN_TEXT)), "45001.5000000");
  EXPECT_EQ(FrameIds(document),
            (std::vector<ID3_FrameID>{ID3FID_POPULARIMETER, ID3FID_POPULARIMETER, ID3FID_USERTEXT, ID3FID_USERTEXT}));
}

TEST(PropertyRules, ASearchByValueMakesAFrameOnlyWhenAskedAndAbleTo) {
  TagDocument document;
  struct Step {
    const char* name;
    DocumentResult<ID3_Frame*> (*find)(TagDocument&);
    bool found;
    size_t frames;  // after the step
  } steps[] = {
      {"not there", [](TagDocument& d) { return d.FindByText(ID3FID_TITLE, ID3FN_TEXT, OLESTR("x"), false); }, false,
       0},
      {"no frame ID of the library or the server",
       [](TagDocument& d) { return d.FindByNumber(ID3FID_LASTFRAMEID, ID3FN_TEXTENC, 0, true); }, false, 0},
      {"made", [](TagDocument& d) { return d.FindByText(ID3FID_TITLE, ID3FN_TEXT, OLESTR("x"), true); }, true, 1},
      {"found as characters", [](TagDocument& d) { return d.FindByText(ID3FID_TITLE, ID3FN_TEXT, OLESTR("x"), false); },
       true, 1},
      {"a null text is the empty one",
       [](TagDocument& d) { return d.FindByText(ID3FID_TITLE, ID3FN_TEXT, std::nullopt, false); }, false, 1},
      {"number", [](TagDocument& d) { return d.FindByNumber(ID3FID_TITLE, ID3FN_TEXTENC, 1, false); }, true, 1},
  };
  for (const Step& s : steps) {
    DocumentResult<ID3_Frame*> result = s.find(document);
    ASSERT_TRUE(result.Succeeded()) << s.name;
    EXPECT_EQ(result.Get() != nullptr, s.found) << s.name;
    EXPECT_EQ(document.Tag().NumFrames(), s.frames) << s.name;
  }
  // A new frame without the field searched is not made.
  DocumentResult<ID3_Frame*> missing = document.FindByText(ID3FID_TITLE, ID3FN_DESCRIPTION, OLESTR("y"), true);
  ASSERT_FALSE(missing.Succeeded());
  EXPECT_EQ(missing.Failure().cause, DocumentFailure::Cause::Failed);
  EXPECT_EQ(document.Tag().NumFrames(), 1u);
}

// Reads a fixed-width field as text up to its first zero byte. A field filled to its width has
// none, and then the full width is returned: all 30 characters of a long title.
std::string RecordField(const Id3v1Record& record, size_t offset, size_t width) {
  std::string field(reinterpret_cast<const char*>(record.data() + offset), width);
  return field.substr(0, field.find('\0'));
}

TEST(PropertyRules, TheId3v1RecordIsBuiltFromThePropertiesAsTheirGetsReadThem) {
  TagDocument document;
  // Frames in an order of their own, a described comment before the plain one, text put
  // with the mark and 8-bit text alike.
  document.Attach(Frame(ID3FID_COMMENT, "norm", "iTunNORM"));
  // No higher-ranked performer is present, so the composer becomes the record's artist.
  document.Attach(Frame(ID3FID_COMPOSER, "Composer"));
  // Only the number before the slash goes into the record, as the byte 3 checked below.
  document.Attach(Frame(ID3FID_TRACKNUM, "3/9"));
  document.Attach(Frame(ID3FID_CONTENTTYPE, "Rock"));
  document.Attach(Frame(ID3FID_COMMENT, "A comment longer than its twenty-eight bytes"));
  // These three are put and so stored after the mark, while the attached frames hold 8-bit text
  // without it.
  ASSERT_TRUE(Changed(document.SetTitle(OLESTR("A title of more than thirty characters"))));
  ASSERT_TRUE(Changed(document.SetAlbum(OLESTR("Album"))));
  ASSERT_TRUE(Changed(document.SetYear(OLESTR("1999"))));

  DocumentResult<Id3v1Record> built = document.Id3v1RecordOfProperties();
  ASSERT_TRUE(built.Succeeded());
  const Id3v1Record& record = built.Get();
  EXPECT_EQ(RecordField(record, 0, 3), "TAG");
  EXPECT_EQ(RecordField(record, 3, 30), "A title of more than thirty ch");  // without the mark
  // The text fields follow each other without gaps: 30 bytes each for title, artist and album from
  // offset 3, then 4 for the year at 93.
  EXPECT_EQ(RecordField(record, 33, 30), "Composer");
  EXPECT_EQ(RecordField(record, 63, 30), "Album");
  EXPECT_EQ(RecordField(record, 93, 4), "1999");
  // The comment has 28 bytes instead of 30, at offsets 97 to 124.
  EXPECT_EQ(RecordField(record, 97, 28), "A comment longer than its tw");
  // A zero byte here tells a reader that the next byte is a track number and not the end of a
  // longer comment.
  EXPECT_EQ(record[125], 0);
  EXPECT_EQ(record[126], 3);
  // The genre was given by its name "Rock" and is stored as its number in the table.
  EXPECT_EQ(record[127], 17);

  // Without properties: the empty record, no track and no genre.
  TagDocument empty;
  DocumentResult<Id3v1Record> none = empty.Id3v1RecordOfProperties();
  ASSERT_TRUE(none.Succeeded());
  // Starts with every byte zero, so the comparison below also checks the unused bytes and the
  // missing track.
  Id3v1Record expected{};
  std::memcpy(expected.data(), "TAG", 3);
  // The genre byte is the one field whose empty value is not 0, because 0 is itself a genre.
  expected[127] = 255;
  EXPECT_EQ(none.Get(), expected);
}

}  // namespace
