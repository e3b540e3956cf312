#include "host/locate_index.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "host/mem_storage.h"
#include "host/worker_threads.h"

namespace host::detail {

namespace {

// Records a worker inserts at a time; below two tasks' worth the index is
// built on the caller's thread.
constexpr std::uint32_t kInsertTask = 1 << 16;

}  // namespace

LocateIndex::LocateIndex(std::vector<int> fields, std::uint32_t expected)
    : fields_(std::move(fields)) {
  // Open addressing at most half full.
  std::size_t capacity = 16;
  while (capacity < static_cast<std::size_t>(expected) * 2) capacity <<= 1;
  slots_.assign(capacity, 0);
  mask_ = capacity - 1;
}

void LocateIndex::MarkFirst(std::uint32_t record) {
  if (record >= first_of_key_.size()) first_of_key_.resize(std::size_t{record} + 1);
  first_of_key_[record] = true;
}

void LocateIndex::Insert(const MemStorage& storage, std::uint32_t record) {
  const std::uint64_t hash = HashRecord(storage, record);
  const auto fingerprint = static_cast<std::uint32_t>(hash >> 32);
  std::size_t slot = hash & mask_;
  while (true) {
    const std::uint64_t held = slots_[slot];
    if (held == 0) {
      slots_[slot] = MakeSlot(record, fingerprint);
      MarkFirst(record);
      return;
    }
    if (FingerprintOf(held) == fingerprint && SameKey(storage, RecordOf(held), record)) {
      return;  // keep the first
    }
    slot = (slot + 1) & mask_;
  }
}

// A slot only ever goes from free to a key, or from a record of its key to
// an earlier record of the same key: so two records of one key never land
// in two slots, and each key ends with its earliest record, whatever order
// the threads insert in.
void LocateIndex::InsertConcurrently(const MemStorage& storage, std::uint32_t record) {
  const std::uint64_t hash = HashRecord(storage, record);
  const auto fingerprint = static_cast<std::uint32_t>(hash >> 32);
  const std::uint64_t mine = MakeSlot(record, fingerprint);
  std::size_t slot = hash & mask_;
  while (true) {
    std::atomic_ref<std::uint64_t> held_slot(slots_[slot]);
    std::uint64_t held = held_slot.load(std::memory_order_relaxed);
    if (held == 0) {
      if (held_slot.compare_exchange_strong(held, mine, std::memory_order_relaxed)) return;
      continue;  // taken meanwhile: look at what took it
    }
    if (FingerprintOf(held) == fingerprint && SameKey(storage, RecordOf(held), record)) {
      if (RecordOf(held) < record) return;
      if (held_slot.compare_exchange_strong(held, mine, std::memory_order_relaxed)) return;
      continue;
    }
    slot = (slot + 1) & mask_;
  }
}

void LocateIndex::InsertAll(const MemStorage& storage, std::uint32_t count,
                            const std::uint32_t* records, unsigned threads) {
  auto record_at = [records](std::uint32_t i) { return records != nullptr ? records[i] : i; };
  if (threads <= 1 || count < 2 * kInsertTask) {
    for (std::uint32_t i = 0; i < count; ++i) Insert(storage, record_at(i));
    return;
  }
  const std::size_t tasks = (std::size_t{count} + kInsertTask - 1) / kInsertTask;
  RunTasks(tasks, threads, [&](std::size_t t) {
    const auto begin = static_cast<std::uint32_t>(t * kInsertTask);
    const std::uint32_t end = std::min(count, begin + kInsertTask);
    for (std::uint32_t i = begin; i < end; ++i) InsertConcurrently(storage, record_at(i));
  });
  // The threads are joined: the slots are read plainly from here on.
  first_of_key_.assign(count == 0 ? 0 : std::size_t{record_at(count - 1)} + 1, false);
  for (std::uint64_t held : slots_) {
    if (held != 0) first_of_key_[RecordOf(held)] = true;
  }
}

std::optional<std::uint32_t> LocateIndex::Find(const MemStorage& storage,
                                               const Canonical* keys) const {
  std::uint64_t h = 0;
  for (std::size_t k = 0; k < fields_.size(); ++k) h = CombineHash(h, Hash(keys[k]));
  const auto fingerprint = static_cast<std::uint32_t>(h >> 32);
  std::size_t slot = h & mask_;
  while (true) {
    const std::uint64_t held = slots_[slot];
    if (held == 0) return std::nullopt;
    if (FingerprintOf(held) != fingerprint) {
      slot = (slot + 1) & mask_;
      continue;
    }
    std::uint32_t record = RecordOf(held);
    bool equal = true;
    for (std::size_t k = 0; k < fields_.size() && equal; ++k) {
      equal = CanonicalCell(storage, fields_[k], record) == keys[k];
    }
    if (equal) return record;
    slot = (slot + 1) & mask_;
  }
}

std::uint64_t LocateIndex::HashRecord(const MemStorage& storage, std::uint32_t record) const {
  std::uint64_t h = 0;
  for (int f : fields_) h = CombineHash(h, Hash(CanonicalCell(storage, f, record)));
  return h;
}

bool LocateIndex::SameKey(const MemStorage& storage, std::uint32_t a, std::uint32_t b) const {
  for (int f : fields_) {
    if (!(CanonicalCell(storage, f, a) == CanonicalCell(storage, f, b))) return false;
  }
  return true;
}

}  // namespace host::detail
