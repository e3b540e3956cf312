// LocateIndex: a hash index of dataset records by the values of a list of
// fields, behind MemDataSet's Locate without options. Internal to the
// framework library.
//
// The owner inserts the records it shows, in their order (increasing record
// numbers); for each distinct key the index keeps the first record
// inserted, so Find gives the first visible match in O(1), and tells of any
// record whether it is that first one. The index holds record numbers, not
// values: it is valid only while those records and the values of the
// listed fields stay as they were, and the owner drops it when they change.
#ifndef HOST_LOCATE_INDEX_H_
#define HOST_LOCATE_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/canonical_value.h"

namespace host::detail {

class MemStorage;

class LocateIndex {
 public:
  // An empty index over `fields` with room for `expected` records.
  LocateIndex(std::vector<int> fields, std::uint32_t expected);
  LocateIndex(const LocateIndex&) = delete;
  LocateIndex& operator=(const LocateIndex&) = delete;

  const std::vector<int>& Fields() const { return fields_; }

  // Adds `record` of `storage` unless a record with the same key is in the
  // index already. At most `expected` records may be inserted, each with a
  // higher number than the last.
  void Insert(const MemStorage& storage, std::uint32_t record);

  // Inserts `count` records into an empty index: records[0..count), or the
  // records 0..count-1 when `records` is null, in increasing order. With
  // more than one thread (and many records) they are inserted on worker
  // threads; the index is the same as Insert one by one would make it.
  void InsertAll(const MemStorage& storage, std::uint32_t count, const std::uint32_t* records,
                 unsigned threads);

  // The first inserted record whose key equals `keys` (one canonical value
  // per field, in the order of Fields()).
  std::optional<std::uint32_t> Find(const MemStorage& storage, const Canonical* keys) const;

  // Whether `record` was inserted and no record inserted before it has the
  // same key: the record Find gives for its own key.
  bool IsFirstOfKey(std::uint32_t record) const {
    return record < first_of_key_.size() && first_of_key_[record];
  }

 private:
  // A slot holds a record plus one (0: free) in its low half and the high
  // half of its key's hash in its high half: most probes that miss are
  // told apart without reading the record.
  static std::uint64_t MakeSlot(std::uint32_t record, std::uint32_t fingerprint) {
    return std::uint64_t{fingerprint} << 32 | (std::uint64_t{record} + 1);
  }
  static std::uint32_t RecordOf(std::uint64_t slot) { return static_cast<std::uint32_t>(slot) - 1; }
  static std::uint32_t FingerprintOf(std::uint64_t slot) {
    return static_cast<std::uint32_t>(slot >> 32);
  }

  std::uint64_t HashRecord(const MemStorage& storage, std::uint32_t record) const;
  bool SameKey(const MemStorage& storage, std::uint32_t a, std::uint32_t b) const;
  void InsertConcurrently(const MemStorage& storage, std::uint32_t record);
  void MarkFirst(std::uint32_t record);

  std::vector<int> fields_;
  std::vector<std::uint64_t> slots_;
  std::size_t mask_ = 0;
  std::vector<bool> first_of_key_;  // by record number
};

}  // namespace host::detail

#endif  // HOST_LOCATE_INDEX_H_
