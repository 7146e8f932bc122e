// Gives the MP3 file named by its argument an ID3v2.4 tag written by TagLib (Debian's
// libtag1-dev), independent ID3 software: UTF-8 text, a recording time, involved people,
// musician credits, sort orders, a mood, a compilation flag and a volume adjustment.
// A fixture writer of the tests only; nothing of the server links TagLib.
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/relativevolumeframe.h>
#include <taglib/textidentificationframe.h>

#include <initializer_list>

namespace {
void AddText(TagLib::ID3v2::Tag& tag, const char* id, std::initializer_list<const char*> values) {
  auto* frame = new TagLib::ID3v2::TextIdentificationFrame(TagLib::ByteVector(id), TagLib::String::UTF8);
  TagLib::StringList list;
  for (const char* value : values) list.append(TagLib::String(value, TagLib::String::UTF8));
  frame->setText(list);
  tag.addFrame(frame);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  TagLib::MPEG::File file(argv[1]);
  if (!file.isValid()) return 1;
  TagLib::ID3v2::Tag& tag = *file.ID3v2Tag(true);
  AddText(tag, "TIT2", {"Täg"});
  AddText(tag, "TDRC", {"2011-12-13T14:15"});
  AddText(tag, "TIPL", {"producer", "Pé", "engineer", "E"});
  AddText(tag, "TMCL", {"piano", "K"});
  AddText(tag, "TSOP", {"Band, The"});
  AddText(tag, "TMOO", {"Calm"});
  AddText(tag, "TCMP", {"1"});
  auto* volume = new TagLib::ID3v2::RelativeVolumeFrame();
  volume->setIdentification("track");
  volume->setVolumeAdjustment(-3.0f, TagLib::ID3v2::RelativeVolumeFrame::MasterVolume);
  tag.addFrame(volume);
  return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v4) ? 0 : 1;
}
