// Tests of host::Variant: kinds, the short/long text storage and its sharing,
// copy and move semantics, and the conversions.
#include "host/variant.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "host/date_time.h"
#include "host/exceptions.h"

// Counts live allocations of the whole process, the framework library's
// included (the replacement must be visible to the shared libraries).
namespace {
// Being constant-initialized, the counter is already zero when the first static constructor
// allocates. It is atomic because worker threads may allocate at the same time, and relaxed order
// is enough because nothing but the number itself is read through it.
std::atomic<long> g_live_allocations{0};
}  // namespace

// The replacements pair malloc with free; GCC cannot see that and warns.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
__attribute__((visibility("default"))) void* operator new(std::size_t size) {
  // malloc(0) may return null, which the next line would take for exhausted memory, so an empty
  // request asks for one byte.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  g_live_allocations.fetch_add(1, std::memory_order_relaxed);
  return p;
}
__attribute__((visibility("default"))) void operator delete(void* p) noexcept {
  // Deleting null is legal and had no matching allocation, so it must return before the count is
  // lowered.
  if (p == nullptr) return;
  g_live_allocations.fetch_sub(1, std::memory_order_relaxed);
  std::free(p);
}
// Forwards to the unsized form so that a block is subtracted once, whichever form the compiler
// picks.
__attribute__((visibility("default"))) void operator delete(void* p, std::size_t) noexcept {
  operator delete(p);
}
#pragma GCC diagnostic pop

namespace {

using host::EConvertError;
using host::Variant;
using host::VariantKind;

// Useful as a difference between two moments only: the absolute number also holds the texts below
// and whatever gtest keeps allocated.
long LiveAllocations() { return g_live_allocations.load(); }

// The two lengths, 14 and 15 bytes, sit on either side of the inline limit. If the inline capacity
// of Variant changes, both must move with it, or the allocation test below fails.
const std::string kFourteen = "abcdefghijklmn";  // the longest inline text
const std::string kFifteen = "abcdefghijklmno";  // the shortest shared text
const std::string kLong = "a text that is far too long to be stored inside the variant";

// An integer beyond 32 bits keeps the same kind as a small one, an empty text is still a text and
// not an empty variant, and a date counts as numeric.
TEST(HostVariant, KindsOfEachConstructor) {
  EXPECT_EQ(Variant().Kind(), VariantKind::kEmpty);
  EXPECT_TRUE(Variant().IsEmpty());
  EXPECT_EQ(Variant(7).Kind(), VariantKind::kInteger);
  EXPECT_EQ(Variant(std::int64_t{1} << 40).Kind(), VariantKind::kInteger);
  EXPECT_EQ(Variant::Float(2.5).Kind(), VariantKind::kFloat);
  EXPECT_EQ(Variant::DateTime(45000.5).Kind(), VariantKind::kDateTime);
  EXPECT_EQ(Variant("").Kind(), VariantKind::kText);
  EXPECT_EQ(Variant(kFourteen).Kind(), VariantKind::kText);
  EXPECT_EQ(Variant(kFifteen).Kind(), VariantKind::kText);
  EXPECT_TRUE(Variant(kLong).IsText());
  EXPECT_FALSE(Variant(kLong).IsNumeric());
  EXPECT_TRUE(Variant::DateTime(1).IsNumeric());
}

TEST(HostVariant, TextsKeepEveryByte) {
  // The explicit length keeps the zero byte and the "b" after it; built from the literal alone,
  // the string would end at "a".
  const std::string with_nul("a\0b", 3);
  for (const std::string& text :
       {std::string(), std::string("x"), kFourteen, kFifteen, kLong, with_nul,
        std::string(1000, 'z'), std::string("S\xC3\xA3o Jo\xC3\xA3o")}) {
    SCOPED_TRACE("text of " + std::to_string(text.size()) + " bytes");
    Variant v(text);
    EXPECT_EQ(v.TextView(), text);
    EXPECT_EQ(v.AsText(), text);
  }
}

TEST(HostVariant, ShortTextsAllocateNothingLongTextsOneSharedBlock) {
  if (!ALLOCATIONS_IN_LIBRARIES_ARE_COUNTED) {
    GTEST_SKIP() << "the framework library's allocations do not go through this program's "
                    "operator new (no symbol interposition between DLLs)";
  }
  // Taken outside the inner block, so that the variants and the vector are destroyed before the
  // last comparison.
  const long before = LiveAllocations();
  {
    Variant short_text(kFourteen);
    Variant copy = short_text;
    EXPECT_EQ(LiveAllocations(), before);
    Variant long_text(kFifteen);
    EXPECT_EQ(LiveAllocations(), before + 1);
    // Live blocks at this point: one for the text of long_text and one for the buffer of the
    // vector. Fifty separate copies of the text would give before + 51 instead.
    std::vector<Variant> copies(50, long_text);
    EXPECT_EQ(LiveAllocations(), before + 2);  // the vector's buffer, no text copy
    // Equal addresses, not just equal bytes, show that the copies share one block.
    for (const Variant& c : copies) EXPECT_EQ(c.TextView().data(), long_text.TextView().data());
  }
  EXPECT_EQ(LiveAllocations(), before);
}

TEST(HostVariant, CopiesOutliveTheOriginal) {
  const long before = LiveAllocations();
  {
    auto original = std::make_unique<Variant>(kLong);
    Variant copy(*original);
    Variant assigned;
    assigned = *original;
    // The original goes while both copies are still in use, one made by construction and one by
    // assignment. Each must hold its own reference to the text, or the reads below would touch
    // freed memory.
    original.reset();
    EXPECT_EQ(copy.TextView(), kLong);
    EXPECT_EQ(assigned.TextView(), kLong);
  }
  EXPECT_EQ(LiveAllocations(), before);
}

TEST(HostVariant, MovesTransferTheTextAndEmptyTheSource) {
  const long before = LiveAllocations();
  {
    // (No SCOPED_TRACE here: gtest keeps its trace buffer allocated.)
    for (const std::string* text : {&kFourteen, &kLong}) {
      Variant source(*text);
      Variant moved(std::move(source));
      EXPECT_EQ(moved.TextView(), *text);
      EXPECT_TRUE(source.IsEmpty()) << *text;  // NOLINT(bugprone-use-after-move)

      Variant target(kLong);  // the target's own long text must be released
      target = std::move(moved);
      EXPECT_EQ(target.TextView(), *text);
      EXPECT_TRUE(moved.IsEmpty()) << *text;  // NOLINT(bugprone-use-after-move)
    }
  }
  EXPECT_EQ(LiveAllocations(), before);
}

// Runs over an empty value, an integer, an inline text and a shared text. A move normally empties
// its source, but here source and target are the same object, so the value must survive; a
// reference gained or lost on the way would show in the final allocation count or in the text.
TEST(HostVariant, SelfAssignmentKeepsTheValue) {
  const long before = LiveAllocations();
  {
    for (const Variant& value : {Variant(), Variant(5), Variant(kFourteen), Variant(kLong)}) {
      Variant v = value;
      Variant& alias = v;
      v = alias;
      EXPECT_TRUE(v == value) << host::DebugString(value);
      v = std::move(alias);
      EXPECT_TRUE(v == value) << host::DebugString(value);
    }
  }
  EXPECT_EQ(LiveAllocations(), before);
}

TEST(HostVariant, AssignmentsBetweenKindsReleaseWhatWasHeld) {
  const long before = LiveAllocations();
  {
    Variant a(kLong);
    Variant b(kLong + "!");
    a = b;  // a's block is freed, b's block now shared
    EXPECT_EQ(a.TextView(), kLong + "!");
    EXPECT_EQ(a.TextView().data(), b.TextView().data());
    // Drops just b's reference; a still holds the block, so its text must stay readable.
    b = Variant(3);
    EXPECT_EQ(a.TextView(), kLong + "!");
    a = b;  // last reference to the long text goes
    EXPECT_EQ(a.AsInt64(), 3);
    Variant c(kLong);
    Variant d = c;
    c = d;  // two variants sharing one block assigned to each other
    EXPECT_EQ(c.TextView(), kLong);
    c = Variant::Float(1.5);
    d = Variant();
    // All four variants are still alive here but hold no long text, so the count shows that
    // assignment itself frees the old block rather than leaving it to the destructor.
    EXPECT_EQ(LiveAllocations(), before);
  }
  EXPECT_EQ(LiveAllocations(), before);
}

struct IntegerCase {
  Variant value;
  std::int64_t expected;
};

// Fractions go to the nearest integer, also below zero: 2.4 gives 2, 2.6 gives 3 and -2.6 gives
// -3. A date rounds the same way, so 45000.75 becomes the next day. Texts may have leading blanks
// and a sign, and both ends of the 64-bit range are accepted.
TEST(HostVariant, AsInt64OfConvertibleValues) {
  const IntegerCase cases[] = {
      {Variant(), 0},
      {Variant(-12), -12},
      {Variant(std::numeric_limits<std::int64_t>::max()), std::numeric_limits<std::int64_t>::max()},
      {Variant::Float(2.4), 2},
      {Variant::Float(2.6), 3},
      {Variant::Float(-2.6), -3},
      {Variant::DateTime(45000.75), 45001},
      {Variant("42"), 42},
      {Variant("  -42"), -42},
      {Variant("+7"), 7},
      {Variant("9223372036854775807"), std::numeric_limits<std::int64_t>::max()},
      {Variant("-9223372036854775808"), std::numeric_limits<std::int64_t>::min()},
  };
  for (const IntegerCase& c : cases) {
    SCOPED_TRACE(host::DebugString(c.value));
    EXPECT_EQ(c.value.AsInt64(), c.expected);
  }
}

// An empty text throws although an empty variant reads 0, and a trailing blank throws although
// leading ones pass. The text 9223372036854775808 is one above the largest value; 1e19 also lies
// beyond the range of about 9.22e18 and must be refused before any cast, which would be undefined
// behaviour.
TEST(HostVariant, AsInt64RejectsWhatIsNoInteger) {
  const Variant cases[] = {
      Variant(""),
      Variant(" "),
      Variant("1.5"),
      Variant("12 "),
      Variant("0x10"),
      Variant("abc"),
      Variant("9223372036854775808"),
      Variant::Float(std::nan("")),
      Variant::Float(std::numeric_limits<double>::infinity()),
      Variant::Float(1e19),
      Variant::Float(-1e19),
  };
  for (const Variant& value : cases) {
    SCOPED_TRACE(host::DebugString(value));
    EXPECT_THROW(value.AsInt64(), EConvertError);
    EXPECT_THROW(value.AsInteger(), EConvertError);
  }
}

TEST(HostVariant, AsIntegerKeepsTo32Bits) {
  EXPECT_EQ(Variant(2147483647).AsInteger(), 2147483647);
  EXPECT_EQ(Variant(std::int64_t{-2147483648LL}).AsInteger(),
            std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(Variant("-2147483648").AsInteger(), std::numeric_limits<std::int32_t>::min());
  // The first three values lie one step outside the 32-bit range. All four fit in 64 bits, so the
  // error has to come from the narrowing check.
  for (const Variant& value :
       {Variant(std::int64_t{2147483648LL}), Variant(std::int64_t{-2147483649LL}),
        Variant("2147483648"), Variant::Float(3e9)}) {
    SCOPED_TRACE(host::DebugString(value));
    EXPECT_THROW(value.AsInteger(), EConvertError);
  }
}

TEST(HostVariant, AsFloat) {
  EXPECT_EQ(Variant().AsFloat(), 0.0);
  EXPECT_EQ(Variant(3).AsFloat(), 3.0);
  EXPECT_EQ(Variant::Float(-0.25).AsFloat(), -0.25);
  EXPECT_EQ(Variant::DateTime(1.5).AsFloat(), 1.5);
  EXPECT_EQ(Variant("2.5").AsFloat(), 2.5);
  // Blanks are accepted on both sides here, whereas AsInt64 rejects a trailing one.
  EXPECT_EQ(Variant(" -2.5 ").AsFloat(), -2.5);
  EXPECT_EQ(Variant("+1e3").AsFloat(), 1000.0);
  // The decimal separator is a point, so "1,5" fails, and a second sign is refused in each
  // combination.
  for (const char* text : {"", " ", "abc", "1,5", "2.5x", "+-5", "-+5", "++5"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(Variant(text).AsFloat(), EConvertError);
  }
}

TEST(HostVariant, AsDateTime) {
  EXPECT_EQ(Variant().AsDateTime(), 0.0);
  EXPECT_EQ(Variant(45000).AsDateTime(), 45000.0);
  EXPECT_EQ(Variant::DateTime(45000.25).AsDateTime(), 45000.25);
  EXPECT_EQ(Variant("31/12/2024").AsDateTime(), host::EncodeDate(2024, 12, 31));
  // The day is checked against its month: 31 February throws instead of rolling over into March.
  EXPECT_THROW(Variant("31/02/2024").AsDateTime(), EConvertError);
  EXPECT_THROW(Variant("tomorrow").AsDateTime(), EConvertError);
}

TEST(HostVariant, AsText) {
  // A whole number of days, that is midnight. Its text therefore shows no time, while adding 0.5
  // gives noon and the time appears.
  const host::TDateTime new_year_eve = host::EncodeDate(2024, 12, 31);
  const std::pair<Variant, std::string> cases[] = {
      {Variant(), ""},
      {Variant(0), "0"},
      {Variant(-15), "-15"},
      {Variant(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {Variant::Float(3.5), "3.5"},
      {Variant::Float(0.1), "0.1"},
      {Variant::Float(-2), "-2"},
      {Variant::DateTime(new_year_eve), "31/12/2024"},
      {Variant::DateTime(new_year_eve + 0.5), "31/12/2024 12:00:00"},
      {Variant("text"), "text"},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(expected);
    EXPECT_EQ(value.AsText(), expected);
  }
}

// Integers, floats and dates compare by numeric value across kinds, but a text does not equal a
// number that it spells, and an empty variant equals neither 0 nor the empty text. Text comparison
// respects letter case.
TEST(HostVariant, Equality) {
  EXPECT_TRUE(Variant() == Variant());
  EXPECT_FALSE(Variant() == Variant(0));
  EXPECT_FALSE(Variant("") == Variant());
  EXPECT_TRUE(Variant(2) == Variant::Float(2.0));
  EXPECT_TRUE(Variant(2) == Variant::DateTime(2.0));
  EXPECT_FALSE(Variant(2) == Variant::Float(2.5));
  EXPECT_FALSE(Variant("2") == Variant(2));
  EXPECT_TRUE(Variant(kLong) == Variant(kLong));
  EXPECT_FALSE(Variant("abc") == Variant("ABC"));
  // Integers beyond the precision of a double still compare exactly.
  EXPECT_FALSE(Variant(std::int64_t{(1LL << 53) + 1}) == Variant(std::int64_t{1LL << 53}));
}

// Quotes and the "date" prefix keep kinds apart in a failure message: the text 42 would not look
// like the integer 42.
TEST(HostVariant, DebugString) {
  EXPECT_EQ(host::DebugString(Variant()), "empty");
  EXPECT_EQ(host::DebugString(Variant(42)), "42");
  EXPECT_EQ(host::DebugString(Variant::Float(3.5)), "3.5");
  EXPECT_EQ(host::DebugString(Variant::DateTime(host::EncodeDate(2024, 12, 31))),
            "date 31/12/2024");
  EXPECT_EQ(host::DebugString(Variant("text")), "'text'");
  // A message must never fail on a value that is no valid date: it shows
  // the number.
  EXPECT_EQ(host::DebugString(Variant::DateTime(std::nan(""))), "date nan");
  EXPECT_EQ(host::DebugString(Variant::DateTime(1e12)), "date 1e+12");
}

}  // namespace
