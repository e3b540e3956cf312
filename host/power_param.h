// The report's parameters: TpqPowerParam, its items and their dialog controls.
//
// A report parameter is a named text value. Names hold at most 128
// characters and match regardless of the case of a to z; the set keeps the
// order in which names were declared. While the parameter dialog is open,
// each item also has a dialog control holding the text the user has typed,
// which may differ from the stored value until the dialog closes.
#ifndef HOST_POWER_PARAM_H_
#define HOST_POWER_PARAM_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/export.h"
#include "host/object.h"
#include "host/text.h"

namespace host {

inline constexpr std::size_t kMaxParamNameLength = 128;

// The dialog control of one parameter.
class HOST_EXPORT TFraControle : public TObject {
 public:
  TFraControle();
  ~TFraControle() override;
  TFraControle(const TFraControle&) = delete;
  TFraControle& operator=(const TFraControle&) = delete;

  const std::string& Text() const { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }
  // The integer typed in the control: StrToIntDef of its text, default 0.
  virtual std::int32_t GetAsInteger() const;

 private:
  std::string text_;
};

class HOST_EXPORT TpqParamItem : public TObject {
 public:
  explicit TpqParamItem(std::string name);
  ~TpqParamItem() override;
  TpqParamItem(const TpqParamItem&) = delete;
  TpqParamItem& operator=(const TpqParamItem&) = delete;

  // The name as declared, with its letter case.
  const std::string& Name() const { return name_; }
  const std::string& Value() const { return value_; }
  void SetValue(std::string value) { value_ = std::move(value); }
  TFraControle& Control() { return control_; }
  const TFraControle& Control() const { return control_; }

 private:
  std::string name_;
  std::string value_;
  TFraControle control_;
};

class HOST_EXPORT TpqPowerParam : public TObject {
 public:
  TpqPowerParam();
  ~TpqPowerParam() override;
  TpqPowerParam(const TpqPowerParam&) = delete;
  TpqPowerParam& operator=(const TpqPowerParam&) = delete;

  // Declares a parameter, or finds the one of that name. Raises Exception
  // for an empty name or one longer than 128 characters.
  TpqParamItem& Add(std::string_view name);

  // The stored text of `name`; the empty text for a name not in the set.
  std::string GetValues(std::string_view name) const;
  // Stores `text` under `name`, declaring the name when it is new. Raises
  // Exception for an empty name or one longer than 128 characters.
  void SetValues(std::string_view name, std::string_view text);
  // The item of `name`, or null when the set does not hold it.
  TpqParamItem* Param(std::string_view name) const;
  // The dialog control of `name`. Raises Exception when the set does not
  // hold the name.
  TFraControle& EdFindFieldControl(std::string_view name) const;

  int Count() const { return static_cast<int>(items_.size()); }
  // The item at `index`, in declaration order from 0. EVariantBoundsError
  // naming the index and the bounds for one outside 0..Count() - 1.
  TpqParamItem& Items(int index) const;

  // Called after every SetValues with the name as given and the text, so
  // that a host can watch what a module writes (a trace, for one).
  using SetValuesObserver = std::function<void(std::string_view name, std::string_view text)>;
  void SetOnSetValues(SetValuesObserver observer) { on_set_values_ = std::move(observer); }

 private:
  std::vector<std::unique_ptr<TpqParamItem>> items_;
  std::unordered_map<std::string, TpqParamItem*, TextHashIgnoreCase, TextEqualIgnoreCase> by_name_;
  SetValuesObserver on_set_values_;
};

}  // namespace host

#endif  // HOST_POWER_PARAM_H_
