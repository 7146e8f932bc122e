// Gives an MP3 file an ID3v2 tag as TagLib writes it: UTF-16 frames with empty
// descriptions (comment, lyrics, picture), a user text and a Latin-1 artist, for tests of what other readers
// read after an edit. TagLib writes fixtures only; the server never links it.
//   taglib_writer PATH VERSION PICTURE    (VERSION 3 or 4, PICTURE a PNG file)
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unsynchronizedlyricsframe.h>

#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  std::ifstream image(argv[3], std::ios::binary);
  const std::string png((std::istreambuf_iterator<char>(image)), std::istreambuf_iterator<char>());
  TagLib::MPEG::File file(argv[1]);
  if (!file.isValid()) return 1;
  TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
  const TagLib::String::Type utf16 = TagLib::String::UTF16;

  auto* title = new TagLib::ID3v2::TextIdentificationFrame("TIT2", utf16);
  title->setText("Title");
  tag->addFrame(title);
  auto* artist = new TagLib::ID3v2::TextIdentificationFrame("TPE1", TagLib::String::Latin1);
  artist->setText("Band");
  tag->addFrame(artist);
  auto* comment = new TagLib::ID3v2::CommentsFrame(utf16);
  comment->setLanguage("eng");
  comment->setText("Note");
  tag->addFrame(comment);
  auto* lyrics = new TagLib::ID3v2::UnsynchronizedLyricsFrame(utf16);
  lyrics->setLanguage("eng");
  lyrics->setText("Words");
  tag->addFrame(lyrics);
  auto* picture = new TagLib::ID3v2::AttachedPictureFrame;
  picture->setTextEncoding(utf16);
  picture->setMimeType("image/png");
  picture->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
  picture->setPicture(TagLib::ByteVector(png.data(), static_cast<unsigned>(png.size())));
  tag->addFrame(picture);
  auto* user = new TagLib::ID3v2::UserTextIdentificationFrame(utf16);
  user->setDescription("key");
  user->setText("value");
  tag->addFrame(user);

  const auto version = std::string(argv[2]) == "3" ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4;
  return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, version) ? 0 : 1;
}
