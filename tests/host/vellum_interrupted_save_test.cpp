// `vellum show` of a file whose save was interrupted, by a user who may not roll it back:
// never the empty tag of a file it could not read.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "host/vellum_run.h"
#include "support/file_bytes.h"
#include "support/killed_save.h"
#include "support/small_mount.h"
#include "support/temporary_registry.h"

TEST(VellumInterruptedSave, ShowFailsWithTheReasonWhenItMayNotRollTheSaveBack) {
  const std::string dir = test_registry::Directory();
  SmallMount mount(dir + "/mount", "1M");
  if (!mount.Mounted()) GTEST_SKIP() << "a read-only mount needs root";
  ASSERT_EQ(Vellum("register --user").exitCode, 0);
  const std::string path = dir + "/mount/song.mp3";
  std::ofstream(path, std::ios::binary) << TaggedFile("Old");
  const std::vector<uint8_t> garbled(30, 0xEE);
  ASSERT_TRUE(KillSaveInPlace(path, 10, garbled, garbled.size()));
  ASSERT_TRUE(mount.RemountReadOnly());

  VellumRun shown = Vellum("show '" + path + "'");
  EXPECT_EQ(shown.exitCode, 1) << shown.output;
  EXPECT_TRUE(Has(shown.output, "a save of this file was interrupted")) << shown.output;
  EXPECT_FALSE(Has(shown.output, "0 frames")) << shown.output;
  Vellum("unregister --user");
}
