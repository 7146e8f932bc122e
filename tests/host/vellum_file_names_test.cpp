// File names that are not UTF-8 (Latin-1 collections) reach the file system unchanged
// through the host and the server: vellum shows and sets the tag of exactly that file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "host/vellum_run.h"
#include "support/temporary_registry.h"

TEST(VellumFileNames, Latin1NamesAreShownAndSet) {
  ASSERT_EQ(Vellum("register --user").exitCode, 0);
  const std::string dir = test_registry::Directory();
  for (const std::string name : {"Caf\xE9.mp3", "\xC9t\xE9 \xFF.mp3", "\xC3.mp3"}) {
    SCOPED_TRACE(name);
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << TaggedFile("Old");
    // The name U+FFFD would have made of the Latin-1 byte: it must not be the file read.
    std::ofstream(dir + "/Caf\xEF\xBF\xBD.mp3", std::ios::binary) << TaggedFile("Other");

    VellumRun shown = Vellum("show \"$NAME\"", path);
    EXPECT_EQ(shown.exitCode, 0) << shown.output;
    EXPECT_TRUE(Has(shown.output, "Title:   Old")) << shown.output;
    VellumRun set = Vellum("set \"$NAME\" Title=New", path);
    EXPECT_EQ(set.exitCode, 0) << set.output;
    EXPECT_TRUE(Has(Vellum("show \"$NAME\"", path).output, "Title:   New"));
    EXPECT_TRUE(Has(Vellum("show \"$NAME\"", dir + "/Caf\xEF\xBF\xBD.mp3").output, "Title:   Other"));
  }
}
