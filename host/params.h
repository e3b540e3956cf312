// TParams: a list of typed parameters of a stored query.
//
// Parameters keep the order in which they were created and are found by
// position or by name (regardless of the case of a to z). Each holds a
// variant value; its data type steers how a query binds it.
#ifndef HOST_PARAMS_H_
#define HOST_PARAMS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/dataset.h"
#include "host/export.h"
#include "host/object.h"
#include "host/variant.h"

namespace host {

enum class ParamType : std::uint8_t { kUnknown, kInput, kOutput, kInputOutput };

class HOST_EXPORT TParam {
 public:
  TParam(FieldKind data_type, std::string name, ParamType param_type);
  TParam(const TParam&) = delete;
  TParam& operator=(const TParam&) = delete;

  const std::string& Name() const { return name_; }
  FieldKind DataType() const { return data_type_; }
  ParamType Direction() const { return param_type_; }

  const Variant& Value() const { return value_; }
  void SetValue(Variant value) { value_ = std::move(value); }
  void SetAsInteger(std::int32_t value) { value_ = Variant(value); }
  void SetAsString(std::string_view value) { value_ = Variant(value); }

 private:
  FieldKind data_type_;
  std::string name_;
  ParamType param_type_;
  Variant value_;
};

class HOST_EXPORT TParams : public TObject {
 public:
  TParams();
  ~TParams() override;
  TParams(const TParams&) = delete;
  TParams& operator=(const TParams&) = delete;

  // Adds a parameter at the end; its value starts empty.
  TParam& CreateParam(FieldKind data_type, std::string name, ParamType param_type);
  int Count() const { return static_cast<int>(items_.size()); }
  // EDatabaseError when `index` is out of range.
  TParam& Items(int index) const;
  TParam* FindParam(std::string_view name) const;

 private:
  std::vector<std::unique_ptr<TParam>> items_;
};

}  // namespace host

#endif  // HOST_PARAMS_H_
