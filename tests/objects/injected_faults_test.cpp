// Saves whose calls fail at the seam (io/fault_injection.h): the documented failure, the
// file whole, nothing left beside it.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "io/fault_injection.h"
#include "objects/fixtures.h"
#include "objects/object_support.h"
#include "objects/property_support.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

using mp3gen::Bytes;
using mp3gen::textFrame;

namespace {
// One HRESULT stands for every fault in the table; the differing errno shows only in the error
// record's text.
const HRESULT kWriteFailure = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);

// A file with a v2.3 tag of two frames and `padding`, the audio after it.
std::string WriteFile(const std::string& path, size_t padding) {
  mp3gen::Tag tag(3);
  tag.add(textFrame("TIT2", "Title")).add(textFrame("TALB", "Album")).padding(padding);
  mp3gen::writeFile(path, mp3gen::assembleFile({tag.build(), mp3gen::mpegFrames(30), {}, {}}));
  return path;
}

// InPlace means the new tag fits into the old one's padding; Growing means it does not, and a new
// file replaces the old one.
enum class Save { InPlace, Growing };

struct Fault {
  const char* name;
  Save save;
  FaultPoint point;
  // Which call at the point fails, counted from 1: with Flush and 3, two flushes succeed first.
  unsigned nth;
  int error;
  const char16_t* reason;  // what the record says after "The linked file could not be written: "
};
// googletest finds this by its name and prints the fault's name instead of the struct's raw bytes.
void PrintTo(const Fault& fault, std::ostream* os) { *os << fault.name; }

const Fault kFaults[] = {
    {"FailedRenameOfAGrowingSave", Save::Growing, FaultPoint::Rename, 1, EIO, u"of an input/output error"},
    {"FailedFlushOfTheNewFile", Save::Growing, FaultPoint::Flush, 1, EIO, u"of an input/output error"},
    {"FailedFlushOfTheJournal", Save::InPlace, FaultPoint::Flush, 1, EIO, u"of an input/output error"},
    {"FullQuotaWhileTheJournalIsWritten", Save::InPlace, FaultPoint::Write, 1, EDQUOT, u"the disk is full"},
    {"FailedFlushOfTheNewBytesInPlace", Save::InPlace, FaultPoint::Flush, 3, EIO, u"of an input/output error"},
};

class InjectedFaults : public testing::TestWithParam<Fault> {};

TEST_P(InjectedFaults, ASaveThatFailsAtTheSeamAnswersTheWriteFailureAndLeavesTheFileWhole) {
  const Fault& fault = GetParam();
  TempDir dir;
  // The padding and the title below choose the path together: "New" fits into 4096 bytes of
  // padding, while 8000 characters cannot fit where there is none.
  const std::string path = WriteFile(dir.File("song.mp3"), fault.save == Save::InPlace ? 4096 : 0);
  const Bytes before = ReadBytes(path);
  CComPtr<IVellumTag> tag = LinkedTag(path);
  const std::u16string title = fault.save == Save::InPlace ? u"New" : std::u16string(8000, u't');
  // Armed after the link and cleared right after the save, so that neither the link nor the checks
  // below meet the fault.
  InjectFault(fault.point, fault.nth, fault.error);
  const HRESULT hr = Put(tag, TextProperty::Title, title);
  ClearFaults();
  EXPECT_EQ(hr, kWriteFailure);
  // For EDQUOT the whole text is "The linked file could not be written: the disk is full".
  EXPECT_EQ(TakeErrorRecord().description, std::u16string(u"The linked file could not be written: ") + fault.reason);
  EXPECT_EQ(ReadBytes(path), before);
  // The one entry is song.mp3 itself; a leftover journal or new file would make it two.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "nothing is left beside it";
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(AtEachCall, InjectedFaults, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

}  // namespace
