// The ID3v1 record that SaveV1Tag writes, from the tag's properties.
#include "id3/tag_document.h"

namespace {
const OLECHAR* TextOrNone(const std::optional<OleString>& text) { return text ? text->c_str() : nullptr; }
}  // namespace

DocumentResult<Id3v1Record> TagDocument::Id3v1RecordOfProperties() {
  // Read in this order, each as its get reads it: the searches move the search position.
  const std::optional<OleString> title = Title(), artist = Artist(), album = Album(), year = Year(),
                                 comment = Comment();
  Id3v1Values values;
  values.title = TextOrNone(title);
  values.artist = TextOrNone(artist);
  values.album = TextOrNone(album);
  values.year = TextOrNone(year);
  values.comment = TextOrNone(comment);
  values.track = Track();
  values.genre = Genre();
  std::optional<Id3v1Record> record = BuildId3v1Record(values);
  if (!record) return DocumentFailure::Failure("a property that cannot be converted to the ANSI code page");
  return *record;
}
