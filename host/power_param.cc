/*
 * Holds report parameters in two structures that must stay in step: a vector that owns the items
 * in declaration order, and a map from name to item that ignores case. Add alone fills both;
 * SetValues goes through it for new names, and lookups by name go through Param.
 */
#include "host/power_param.h"

#include <utility>

#include "host/exceptions.h"
#include "host/text.h"

namespace host {

namespace {

// A name of 100 two-byte characters has 200 bytes, so its characters are counted, and it passes.
bool TooLong(std::string_view name) {
  // A name of at most 128 bytes is short enough whatever its bytes.
  return name.size() > kMaxParamNameLength && CodePointCount(name) > kMaxParamNameLength;
}

void CheckName(std::string_view name) {
  if (name.empty()) throw Exception("A report parameter needs a name");
  if (TooLong(name)) {
    throw Exception("Report parameter name longer than " + std::to_string(kMaxParamNameLength) +
                    " characters: '" + std::string(name.substr(0, 40)) + "...'");
  }
}

}  // namespace

TFraControle::TFraControle() = default;
TFraControle::~TFraControle() = default;
std::int32_t TFraControle::GetAsInteger() const { return StrToIntDef(text_, 0); }

TpqParamItem::TpqParamItem(std::string name) : name_(std::move(name)) {}
TpqParamItem::~TpqParamItem() = default;

TpqPowerParam::TpqPowerParam() = default;
TpqPowerParam::~TpqPowerParam() = default;

TpqParamItem& TpqPowerParam::Add(std::string_view name) {
  CheckName(name);
  auto it = by_name_.find(name);
  // A name differing only in case finds the existing item, which keeps its first spelling.
  if (it != by_name_.end()) return *it->second;
  items_.push_back(std::make_unique<TpqParamItem>(std::string(name)));
  // The map's plain pointer survives growth of the vector, which moves the owning pointers but not
  // the items.
  by_name_.emplace(items_.back()->Name(), items_.back().get());
  return *items_.back();
}

TpqParamItem* TpqPowerParam::Param(std::string_view name) const {
  // Add refuses such names, so none can be stored.
  if (TooLong(name)) return nullptr;
  auto it = by_name_.find(name);
  return it == by_name_.end() ? nullptr : it->second;
}

std::string TpqPowerParam::GetValues(std::string_view name) const {
  TpqParamItem* item = Param(name);
  return item != nullptr ? item->Value() : std::string();
}

void TpqPowerParam::SetValues(std::string_view name, std::string_view text) {
  TpqParamItem* item = Param(name);
  // An overlong name also arrives here as null, and Add then throws before anything is stored or
  // observed.
  if (item == nullptr) item = &Add(name);
  item->SetValue(std::string(text));
  if (on_set_values_) on_set_values_(name, text);
}

TpqParamItem& TpqPowerParam::Items(int index) const {
  // With an empty set every index fails, and the message gives the bounds as [0..-1].
  if (index < 0 || index >= Count()) {
    throw EVariantBoundsError("Report parameter index " + std::to_string(index) +
                              " out of bounds [0.." + std::to_string(Count() - 1) + "]");
  }
  return *items_[static_cast<std::size_t>(index)];
}

TFraControle& TpqPowerParam::EdFindFieldControl(std::string_view name) const {
  TpqParamItem* item = Param(name);
  if (item == nullptr) {
    throw Exception("The parameter dialog has no control for '" + std::string(name) + "'");
  }
  return item->Control();
}

}  // namespace host
