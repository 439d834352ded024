#pragma once
// The pair cache: the closest-feature pair found last time for two bodies
// (or a body and the query triangle), so the next walk starts near the answer.
// Keys are body handles, which are unique for the world's lifetime.
#include <cstdint>
#include <memory>
#include <vector>

struct TAMotion_Feature;

namespace tamotion {
inline constexpr int32_t kQueryTriangleKey = -2;
// Smallest prime of the growth table that holds n entries.
uint32_t PairCacheBuckets(uint32_t n);
}  // namespace tamotion

struct TAMotion_PairEntry {
  std::unique_ptr<TAMotion_PairEntry> next;
  int32_t key_a = 0;
  int32_t key_b = 0;
  TAMotion_Feature* feature_a = nullptr;  // null while the entry is new
  TAMotion_Feature* feature_b = nullptr;
  int32_t contact_type = 0;
};

class TAMotion_PairCache {
 public:
  explicit TAMotion_PairCache(uint32_t room);
  ~TAMotion_PairCache();
  TAMotion_PairCache(const TAMotion_PairCache&) = delete;
  TAMotion_PairCache& operator=(const TAMotion_PairCache&) = delete;

  TAMotion_PairEntry* Find(int32_t a, int32_t b) const;
  TAMotion_PairEntry* FindOrAdd(int32_t a, int32_t b);
  // Drops every entry naming this key (a released body).
  void RemoveKey(int32_t key);
  void Clear();
  int32_t count() const { return count_; }
  std::size_t bucket_count() const { return buckets_.size(); }

 private:
  std::size_t Bucket(int32_t a, int32_t b) const;
  void Grow(uint32_t want);
  std::vector<std::unique_ptr<TAMotion_PairEntry>> buckets_;
  int32_t count_ = 0;
};
