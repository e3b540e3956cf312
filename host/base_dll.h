// TrwBaseDll: the base of report modules, and class references to them.
//
// A report module derives one class from TrwBaseDll and registers a class
// reference to it (TrwBaseDllClass). Through the reference a host asks the
// class for its version text without an instance and constructs instances
// for a running report: the "virtual constructor" of the framework. The
// derived class inherits the constructor and overrides the virtual
// operations it needs; the defaults do nothing.
//
// An instance borrows the running report and its main dataset for its whole
// life; it is owned by whoever constructed it through the class reference.
#ifndef HOST_BASE_DLL_H_
#define HOST_BASE_DLL_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/export.h"
#include "host/object.h"

namespace host {

class DataSet;
class TpqParamItem;
class TrwBaseDll;
class TrwReport;

// Opaque host objects that some operations pass along.
class TrwDataModule;
class TWinControl;

class HOST_EXPORT TrwBaseDllClass {
 public:
  virtual ~TrwBaseDllClass();
  virtual const char* ClassName() const = 0;
  virtual std::string Versao() const = 0;
  virtual std::unique_ptr<TrwBaseDll> Create(TrwReport& report) const = 0;
};

class HOST_EXPORT TrwBaseDll : public TObject {
 public:
  // Takes the report and its main dataset (Exception when it has none).
  explicit TrwBaseDll(TrwReport& report);
  ~TrwBaseDll() override;
  TrwBaseDll(const TrwBaseDll&) = delete;
  TrwBaseDll& operator=(const TrwBaseDll&) = delete;

  // The class-level version text; derived classes hide it with their own.
  static std::string Versao();
  // The class reference this instance was constructed through; null for an
  // instance constructed directly.
  const TrwBaseDllClass* ClassType() const { return class_type_; }

  virtual std::vector<int> CriarListaSectionsParaZebrar();
  virtual std::vector<int> CriarListaSectionsTrocaCor();
  virtual void RepInterno(TrwDataModule* data_module);
  virtual void ImprimirInterno();
  virtual void DoParamChange(TObject* sender, TpqParamItem* param);
  virtual void DoParamEnter(TObject* sender, TpqParamItem* param);
  virtual void DoParamExit(TObject* sender, TpqParamItem* param);
  virtual void DoZebradoBeforeSection(TObject* sender, int section);
  virtual void DepoisConfigurar(TWinControl* control);
  virtual void AntesConfigurar(TWinControl* control);

  // Sets the caption of a layout object of the running report.
  std::string RepObjCaption(std::string_view object, std::string_view caption);

 protected:
  TrwReport& Report() const { return report_; }
  DataSet& MainDataSet() const { return main_dataset_; }

 private:
  template <typename T>
  friend class ClassOf;

  TrwReport& report_;
  DataSet& main_dataset_;
  const TrwBaseDllClass* class_type_ = nullptr;
};

// The class reference of T, a TrwBaseDll descendant with the base's
// constructor and a static Versao.
template <typename T>
class ClassOf final : public TrwBaseDllClass {
 public:
  explicit ClassOf(const char* name) : name_(name) {}
  const char* ClassName() const override { return name_; }
  std::string Versao() const override { return T::Versao(); }
  std::unique_ptr<TrwBaseDll> Create(TrwReport& report) const override {
    auto instance = std::make_unique<T>(report);
    instance->class_type_ = this;
    return instance;
  }

 private:
  const char* name_;
};

}  // namespace host

#endif  // HOST_BASE_DLL_H_
