#pragma once
#include <string>

// A tmpfs of the given size mounted on a fresh directory; needs root.
class SmallMount {
 public:
  SmallMount(const std::string& directory, const char* size);
  ~SmallMount();
  SmallMount(const SmallMount&) = delete;
  SmallMount& operator=(const SmallMount&) = delete;
  bool Mounted() const { return m_mounted; }
  bool RemountReadOnly();

 private:
  std::string m_directory;
  bool m_mounted = false;
};
