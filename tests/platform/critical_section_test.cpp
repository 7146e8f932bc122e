/*
 * Checks that a critical section lets its owner enter again while keeping other threads out, and
 * that four threads incrementing a counter under it lose no updates.
 */
#include <windows.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(CriticalSection, IsRecursiveForItsOwner) {
  CRITICAL_SECTION section;
  ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&section, 4000));
  EnterCriticalSection(&section);
  EXPECT_TRUE(TryEnterCriticalSection(&section));
  // Starts as TRUE, so the check for FALSE proves that the other thread's attempt wrote it.
  BOOL otherGotIt = TRUE;
  std::thread([&] { otherGotIt = TryEnterCriticalSection(&section); }).join();
  EXPECT_FALSE(otherGotIt);
  // Two entries need two leaves; after one, the section would still be held and the next thread
  // would fail.
  LeaveCriticalSection(&section);
  LeaveCriticalSection(&section);
  std::thread([&] {
    otherGotIt = TryEnterCriticalSection(&section);
    if (otherGotIt) LeaveCriticalSection(&section);
  }).join();
  EXPECT_TRUE(otherGotIt);
  DeleteCriticalSection(&section);
}

TEST(CriticalSection, ExcludesOtherThreads) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        EnterCriticalSection(&section);
        ++counter;
        LeaveCriticalSection(&section);
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, 4000);
  DeleteCriticalSection(&section);

  ASSERT_TRUE(InitializeCriticalSectionEx(&section, 0, 0));
  DeleteCriticalSection(&section);
}

}  // namespace
