/*
 * Supplies the do-nothing half of the report module base: the virtual hooks return empty lists or
 * ignore their arguments, so a derived class overrides just those it needs. The constructor binds
 * the running report, and RepObjCaption forwards to it.
 */
#include "host/base_dll.h"

#include "host/report.h"

namespace host {

TrwBaseDllClass::~TrwBaseDllClass() = default;

// The dataset is fetched once here and kept as a reference, so an exception from MainDataSet
// leaves no instance behind.
TrwBaseDll::TrwBaseDll(TrwReport& report) : report_(report), main_dataset_(report.MainDataSet()) {}
TrwBaseDll::~TrwBaseDll() = default;

std::string TrwBaseDll::Versao() { return std::string(); }

std::vector<int> TrwBaseDll::CriarListaSectionsParaZebrar() { return {}; }
std::vector<int> TrwBaseDll::CriarListaSectionsTrocaCor() { return {}; }
void TrwBaseDll::RepInterno(TrwDataModule*) {}
void TrwBaseDll::ImprimirInterno() {}
void TrwBaseDll::DoParamChange(TObject*, TpqParamItem*) {}
void TrwBaseDll::DoParamEnter(TObject*, TpqParamItem*) {}
void TrwBaseDll::DoParamExit(TObject*, TpqParamItem*) {}
void TrwBaseDll::DoZebradoBeforeSection(TObject*, int) {}
void TrwBaseDll::DepoisConfigurar(TWinControl*) {}
void TrwBaseDll::AntesConfigurar(TWinControl*) {}

std::string TrwBaseDll::RepObjCaption(std::string_view object, std::string_view caption) {
  return report_.SetObjectCaption(object, caption);
}

}  // namespace host
