// This process's answers to class lookups (a ProgID's class, a class's module file), kept
// so that making a second object of a class does not read the registry again. A kept answer
// holds while this process has written nothing to the registry and the store files are as
// they were when it was read; any change drops every answer. Only found answers are kept.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace quenbrook::activation {

// When a lookup began: what it reads is kept only if nothing changed while it ran.
struct LookupStamp {
  uint64_t changes = 0;
  std::string files;
  bool operator==(const LookupStamp&) const = default;
};

LookupStamp StampNow();

template <class Key, class Value>
class KeptLookups {
 public:
  // The kept answer for `key`, if the registry is still as `now` finds it.
  std::optional<Value> Find(const LookupStamp& now, const Key& key) {
    std::lock_guard hold(mutex_);
    if (!(stamp_ == now)) {
      answers_.clear();
      stamp_ = now;
      return std::nullopt;
    }
    auto found = answers_.find(key);
    if (found == answers_.end()) return std::nullopt;
    return found->second;
  }
  // Keeps an answer read from the registry as `before` found it, unless it changed since.
  void Keep(const LookupStamp& before, const Key& key, const Value& value) {
    const LookupStamp after = StampNow();
    std::lock_guard hold(mutex_);
    if (!(before == after) || !(stamp_ == before)) return;
    answers_[key] = value;
  }

 private:
  std::mutex mutex_;
  LookupStamp stamp_;
  std::map<Key, Value> answers_;
};

}  // namespace quenbrook::activation
