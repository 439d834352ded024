#pragma once
// The game's containers: the growable array of plain records, its pointer
// form, and the circular list that owns copies of its items.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

// Growable array of plain records; elements move by plain memory copy and
// own nothing. Storage comes from malloc. First allocation 10 elements, then
// capacity x growth / 256 (10, 15, 22, 33 ...); it never shrinks.
template <class T>
class cGrowArray {
  static_assert(std::is_trivially_copyable_v<T>, "cGrowArray holds plain records only");

 public:
  T* data = nullptr;
  std::int32_t count = 0;
  std::int32_t capacity = 0;
  std::int32_t growth = 384;  // 1/256 units: 1.5

  cGrowArray() = default;
  ~cGrowArray() { std::free(data); }
  cGrowArray(const cGrowArray&) = delete;
  cGrowArray& operator=(const cGrowArray&) = delete;
  cGrowArray(cGrowArray&& other) noexcept { *this = std::move(other); }
  cGrowArray& operator=(cGrowArray&& other) noexcept {
    if (this != &other) {
      std::free(data);
      data = std::exchange(other.data, nullptr);
      count = std::exchange(other.count, 0);
      capacity = std::exchange(other.capacity, 0);
      growth = other.growth;
    }
    return *this;
  }

  // Appends a copy of the element and returns the new count. When memory or
  // the 32-bit count runs out the element is not added (the count stays).
  std::int32_t Push(const T& element) {
    if (count < capacity) {
      std::memcpy(static_cast<void*>(data + count), &element, sizeof(T));
      return ++count;
    }
    std::int64_t next = capacity < 1 ? 10 : static_cast<std::int64_t>(capacity) * growth / 256;
    // A growth factor of 1 or less, or a tiny block, must still make room.
    if (next <= capacity) next = static_cast<std::int64_t>(capacity) + 1;
    if (next > INT32_MAX / static_cast<std::int64_t>(sizeof(T))) return count;
    T* block = static_cast<T*>(std::malloc(static_cast<std::size_t>(next) * sizeof(T)));
    if (block == nullptr) return count;
    if (count > 0) std::memcpy(static_cast<void*>(block), data, static_cast<std::size_t>(count) * sizeof(T));
    // The element may live in the old block: copy it before that is released.
    std::memcpy(static_cast<void*>(block + count), &element, sizeof(T));
    std::free(data);
    data = block;
    capacity = static_cast<std::int32_t>(next);
    return ++count;
  }

  // Releases the storage; the growth factor stays.
  void Free() {
    std::free(data);
    data = nullptr;
    count = 0;
    capacity = 0;
  }

  // Drops the contents and holds exactly n uninitialized slots (count 0);
  // keeps a larger block as it is. False when memory runs out (then empty).
  bool AllocateExactly(std::int32_t n) {
    count = 0;
    if (n <= capacity) return true;
    Free();
    if (static_cast<std::int64_t>(n) > INT32_MAX / static_cast<std::int64_t>(sizeof(T))) return false;
    data = static_cast<T*>(std::malloc(static_cast<std::size_t>(n) * sizeof(T)));
    if (data == nullptr) return false;
    capacity = n;
    return true;
  }

  T& operator[](std::int32_t index) { return data[index]; }
  const T& operator[](std::int32_t index) const { return data[index]; }
  T* begin() { return data; }
  T* end() { return data + count; }
  const T* begin() const { return data; }
  const T* end() const { return data + count; }
};

// The array of pointers (4-byte values on the original platform; pointer-sized here).
class cPtrArray : public cGrowArray<void*> {
 public:
  std::int32_t Push(void* value) { return cGrowArray<void*>::Push(value); }
  // No bounds test, as the game's callers expect.
  void** At(std::int32_t index) { return data + index; }
};

// Circular doubly linked list; each node owns a heap copy of the value put in.
// An empty list has first = last = null; one node points at itself both ways.
// Traversal starts at first and follows next until first comes round again.
template <class T>
class cList {
 public:
  struct Node {
    Node* previous;
    Node* next;
    T* item;
  };

  Node* first = nullptr;
  Node* last = nullptr;
  std::int32_t count = 0;

  cList() = default;
  ~cList() { Clear(); }
  cList(const cList&) = delete;
  cList& operator=(const cList&) = delete;
  cList(cList&& other) noexcept { *this = std::move(other); }
  cList& operator=(cList&& other) noexcept {
    if (this != &other) {
      Clear();
      first = std::exchange(other.first, nullptr);
      last = std::exchange(other.last, nullptr);
      count = std::exchange(other.count, 0);
    }
    return *this;
  }

  // Links a node holding a copy of the value after the last one; returns its item.
  T* Append(T value) {
    Node* node = new Node{nullptr, nullptr, new T(std::move(value))};
    if (first == nullptr) {
      node->previous = node->next = node;
      first = last = node;
    } else {
      node->next = first;
      node->previous = last;
      last->next = node;
      first->previous = node;
      last = node;
    }
    ++count;
    return node->item;
  }

  // Unlinks a node of this list and releases it and its item.
  void Remove(Node* node) {
    if (node == nullptr || count == 0) return;
    if (count == 1) {
      first = last = nullptr;
    } else {
      node->previous->next = node->next;
      node->next->previous = node->previous;
      if (node == first) first = node->next;
      if (node == last) last = node->previous;
    }
    --count;
    delete node->item;
    delete node;
  }

  // Releases every node and the item it owns.
  void Clear() {
    Node* node = first;
    for (std::int32_t i = 0; i < count; ++i) {
      Node* next = node->next;
      delete node->item;
      delete node;
      node = next;
    }
    first = last = nullptr;
    count = 0;
  }
};

// Element constructor that leaves a plain record uninitialized.
inline void NoOpConstructor(void*) {}

// "No action" for any callback slot or empty virtual body: its address
// converts to a function pointer of any argument list.
template <class... A>
void DoNothing(A...) {}
