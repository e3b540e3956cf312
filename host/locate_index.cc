#include "host/locate_index.h"

#include <utility>

#include "host/mem_storage.h"

namespace host::detail {

LocateIndex::LocateIndex(std::vector<int> fields, std::uint32_t expected)
    : fields_(std::move(fields)) {
  // Open addressing at most half full.
  std::size_t capacity = 16;
  while (capacity < static_cast<std::size_t>(expected) * 2) capacity <<= 1;
  slots_.assign(capacity, Slot{});
  mask_ = capacity - 1;
}

void LocateIndex::Insert(const MemStorage& storage, std::uint32_t record) {
  const std::uint64_t hash = HashRecord(storage, record);
  const auto fingerprint = static_cast<std::uint32_t>(hash >> 32);
  std::size_t slot = hash & mask_;
  while (true) {
    Slot& held = slots_[slot];
    if (held.record_plus_one == 0) {
      held = Slot{record + 1, fingerprint};
      if (record >= first_of_key_.size()) first_of_key_.resize(std::size_t{record} + 1);
      first_of_key_[record] = true;
      return;
    }
    if (held.fingerprint == fingerprint && SameKey(storage, held.record_plus_one - 1, record)) {
      return;  // keep the first
    }
    slot = (slot + 1) & mask_;
  }
}

std::optional<std::uint32_t> LocateIndex::Find(const MemStorage& storage,
                                               const Canonical* keys) const {
  std::uint64_t h = 0;
  for (std::size_t k = 0; k < fields_.size(); ++k) h = CombineHash(h, Hash(keys[k]));
  const auto fingerprint = static_cast<std::uint32_t>(h >> 32);
  std::size_t slot = h & mask_;
  while (true) {
    const Slot& held = slots_[slot];
    if (held.record_plus_one == 0) return std::nullopt;
    if (held.fingerprint != fingerprint) {
      slot = (slot + 1) & mask_;
      continue;
    }
    std::uint32_t record = held.record_plus_one - 1;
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
