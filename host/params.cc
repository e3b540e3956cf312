/*
 * Keeps a query's parameters in a vector that owns them and finds a name by walking that vector
 * from the front.
 */
#include "host/params.h"

#include <utility>

#include "host/exceptions.h"
#include "host/text.h"

namespace host {

TParam::TParam(FieldKind data_type, std::string name, ParamType param_type)
    : data_type_(data_type), name_(std::move(name)), param_type_(param_type) {}

TParams::TParams() = default;
TParams::~TParams() = default;

TParam& TParams::CreateParam(FieldKind data_type, std::string name, ParamType param_type) {
  // Each parameter is its own heap object, so references handed out earlier stay valid when the
  // vector grows.
  items_.push_back(std::make_unique<TParam>(data_type, std::move(name), param_type));
  return *items_.back();
}

TParam& TParams::Items(int index) const {
  if (index < 0 || index >= Count()) {
    throw EDatabaseError("Parameter index " + std::to_string(index) + " out of range");
  }
  return *items_[static_cast<std::size_t>(index)];
}

TParam* TParams::FindParam(std::string_view name) const {
  for (const auto& item : items_) {
    // Among parameters of equal name, the earliest created wins.
    if (SameText(item->Name(), name)) return item.get();
  }
  return nullptr;
}

}  // namespace host
