// Sets the calling thread's locale for one test and puts the previous one back.
#pragma once
#include <qbplatform.h>

class ThreadLocaleScope {
 public:
  explicit ThreadLocaleScope(LCID locale) : previous_(GetThreadLocale()) { SetThreadLocale(locale); }
  ~ThreadLocaleScope() { SetThreadLocale(previous_); }
  ThreadLocaleScope(const ThreadLocaleScope&) = delete;
  ThreadLocaleScope& operator=(const ThreadLocaleScope&) = delete;

 private:
  LCID previous_;
};

inline const LCID kEnglishUs = MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT);
