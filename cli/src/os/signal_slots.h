// A list of values that a signal handler can walk at any moment: fixed-size
// chunks of atomic slots, linked once and never freed, so the handler reads
// them without allocating or locking. The owner of a value publishes it
// with one atomic store and retracts it with one exchange; only the
// program's one thread adds and removes. Holds the temporary directories of
// os/interrupt.h and the children that os/reaper.h leaves alone.
#pragma once

#include <atomic>
#include <new>

namespace process {

// `T` is a pointer or an integer whose value-initialised form (null, 0)
// marks an empty slot. Meant for objects of static storage duration, whose
// first chunk is ready before any code runs.
template <typename T>
class SignalSafeSlots {
  static_assert(std::atomic<T>::is_always_lock_free);
  static_assert(std::atomic<void*>::is_always_lock_free);

 public:
  // Stores a non-empty value in a free slot and returns the slot, or -1
  // when no memory could be had for another chunk.
  int add(T value) {
    for (int slot = lowest_free_;; ++slot) {
      Chunk* chunk = chunk_of(slot, true);
      if (chunk == nullptr) return -1;
      std::atomic<T>& entry = chunk->values[slot % CHUNK_SLOTS];
      if (entry.load() != T{}) continue;
      entry.store(value);
      lowest_free_ = slot + 1;
      return slot;
    }
  }

  // Empties the slot that `add` gave and returns what it held; -1 and
  // unknown slots hold nothing.
  T take(int slot) {
    if (slot < 0) return T{};
    Chunk* chunk = chunk_of(slot, false);
    if (chunk == nullptr) return T{};
    T value = chunk->values[slot % CHUNK_SLOTS].exchange(T{});
    if (slot < lowest_free_) lowest_free_ = slot;
    return value;
  }

  // Calls `visit(value)` for every value stored. Async-signal-safe when
  // `visit` is.
  template <typename Visit>
  void for_each(Visit visit) const {
    for (const Chunk* chunk = &first_; chunk != nullptr; chunk = chunk->next.load()) {
      for (const auto& entry : chunk->values) {
        if (T value = entry.load(); value != T{}) visit(value);
      }
    }
  }

  bool contains(T value) const {
    bool found = false;
    for_each([&](T stored) { found = found || stored == value; });
    return found;
  }

 private:
  static constexpr int CHUNK_SLOTS = 64;

  struct Chunk {
    std::atomic<T> values[CHUNK_SLOTS] = {};
    std::atomic<Chunk*> next{nullptr};
  };

  // The chunk that holds `slot`, appending chunks when `grow` is set.
  Chunk* chunk_of(int slot, bool grow) {
    Chunk* chunk = &first_;
    for (int i = slot / CHUNK_SLOTS; i > 0; --i) {
      Chunk* next = chunk->next.load();
      if (next == nullptr) {
        if (!grow) return nullptr;
        next = new (std::nothrow) Chunk;
        if (next == nullptr) return nullptr;
        chunk->next.store(next);
      }
      chunk = next;
    }
    return chunk;
  }

  Chunk first_;
  // Every slot below this index is taken; `add` starts looking here.
  int lowest_free_ = 0;
};

}  // namespace process
