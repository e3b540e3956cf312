/*
 * Keeps the process's one query service pointer and routes stored query calls to it. ExecutarSQL
 * and RefreshSQL go through Service(), which raises when nothing is installed; DestruirSQL only
 * frees the dataset and needs no service.
 */
#include "host/stored_query.h"

#include "host/dataset.h"
#include "host/exceptions.h"

namespace host {

namespace {

// Returns a reference so that SetQueryService can assign through it; the pointer starts null.
QueryService*& Installed() {
  static QueryService* service = nullptr;
  return service;
}

QueryService& Service() {
  QueryService* service = Installed();
  if (service == nullptr) throw EDatabaseError("No stored query service is installed");
  return *service;
}

}  // namespace

QueryService::~QueryService() = default;

QueryService* SetQueryService(QueryService* service) {
  QueryService* previous = Installed();
  Installed() = service;
  return previous;
}

QueryService* CurrentQueryService() { return Installed(); }

// Nested scopes must end in reverse order: each destructor reinstalls the pointer saved here,
// whatever is installed by then.
ScopedQueryService::ScopedQueryService(QueryService& service)
    : previous_(SetQueryService(&service)) {}
ScopedQueryService::~ScopedQueryService() { SetQueryService(previous_); }

std::unique_ptr<DataSet> ExecutarSQL(std::string_view name, const TParams* params, bool open,
                                     bool prepared, int max_rows, std::string_view connection_name,
                                     TConnection* connection, bool read_only) {
  QueryOptions options;
  options.open = open;
  options.prepared = prepared;
  options.max_rows = max_rows;
  options.connection_name = std::string(connection_name);
  options.connection = connection;
  options.read_only = read_only;
  return Service().Execute(name, params, options);
}

void RefreshSQL(DataSet& dataset, const TParams* params, bool reopen) {
  Service().Refresh(dataset, params, reopen);
}

void DestruirSQL(std::unique_ptr<DataSet>& dataset) { dataset.reset(); }

}  // namespace host
