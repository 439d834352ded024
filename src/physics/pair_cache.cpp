/*
 * Maps an ordered pair of keys to one entry through a hash table with chained buckets. Each bucket
 * owns its chain through unique_ptr, and removing an entry destroys it. The bucket index depends
 * on the bucket count, so growing relinks the entries one by one. The entries themselves stay
 * where they are in memory, so a pointer from Find or FindOrAdd holds until its entry is removed
 * or the cache is cleared.
 */
#include "physics/pair_cache.h"

namespace tamotion {
namespace {
constexpr uint32_t kPrimes[] = {53u,        97u,        193u,       389u,       769u,       1543u,     3079u,
                                6151u,      12289u,     24593u,     49157u,     98317u,     196613u,   393241u,
                                786433u,    1572869u,   3145739u,   6291469u,   12582917u,  25165843u, 50331653u,
                                100663319u, 201326611u, 402653189u, 805306457u, 1610612741u, 3221225473u,
                                4294967291u};
}  // namespace

uint32_t PairCacheBuckets(uint32_t n) {
  for (uint32_t p : kPrimes) {
    if (p >= n) return p;
  }
  return kPrimes[sizeof kPrimes / sizeof kPrimes[0] - 1];
}

}  // namespace tamotion

using tamotion::PairCacheBuckets;

TAMotion_PairCache::TAMotion_PairCache(uint32_t room) : buckets_(PairCacheBuckets(room)) {}

TAMotion_PairCache::~TAMotion_PairCache() { Clear(); }

// The halves of b are swapped before the xor, so (1, 2) and (2, 1) hash differently: with 53
// buckets they land in 4 and 30.
std::size_t TAMotion_PairCache::Bucket(int32_t a, int32_t b) const {
  const uint32_t ub = static_cast<uint32_t>(b);
  const uint32_t h = ((ub << 16) | (ub >> 16)) ^ static_cast<uint32_t>(a);
  return h % buckets_.size();
}

TAMotion_PairEntry* TAMotion_PairCache::Find(int32_t a, int32_t b) const {
  for (TAMotion_PairEntry* e = buckets_[Bucket(a, b)].get(); e; e = e->next.get()) {
    if (e->key_a == a && e->key_b == b) return e;
  }
  return nullptr;
}

void TAMotion_PairCache::Grow(uint32_t want) {
  const uint32_t n = PairCacheBuckets(want + 1);
  // Past the last prime the same size comes back, and the chains just get longer.
  if (n <= buckets_.size()) return;
  std::vector<std::unique_ptr<TAMotion_PairEntry>> old(n);
  old.swap(buckets_);
  for (auto& head : old) {
    while (head) {
      std::unique_ptr<TAMotion_PairEntry> e = std::move(head);
      // The rest of the chain is taken off before e->next is overwritten, or it would be
      // destroyed.
      head = std::move(e->next);
      std::size_t i = Bucket(e->key_a, e->key_b);
      e->next = std::move(buckets_[i]);
      buckets_[i] = std::move(e);
    }
  }
}

TAMotion_PairEntry* TAMotion_PairCache::FindOrAdd(int32_t a, int32_t b) {
  // At most one entry per bucket on average: grow before the lookup.
  const uint32_t want = static_cast<uint32_t>(count_) + 1;
  if (want > buckets_.size()) Grow(want);
  if (TAMotion_PairEntry* e = Find(a, b)) return e;
  auto e = std::make_unique<TAMotion_PairEntry>();
  e->key_a = a;
  e->key_b = b;
  std::size_t i = Bucket(a, b);
  e->next = std::move(buckets_[i]);
  buckets_[i] = std::move(e);
  ++count_;
  return buckets_[i].get();
}

void TAMotion_PairCache::RemoveKey(int32_t key) {
  for (auto& head : buckets_) {
    std::unique_ptr<TAMotion_PairEntry>* link = &head;
    while (*link) {
      if ((*link)->key_a == key || (*link)->key_b == key) {
        std::unique_ptr<TAMotion_PairEntry> dead = std::move(*link);
        *link = std::move(dead->next);
        --count_;
      } else {
        link = &(*link)->next;
      }
    }
  }
}

void TAMotion_PairCache::Clear() {
  // Freed one by one: dropping a head whole would recurse once per chained entry.
  for (auto& head : buckets_) {
    while (head) head = std::move(head->next);
  }
  count_ = 0;
}

