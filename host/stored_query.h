// Stored queries of the host: ExecutarSQL, RefreshSQL and DestruirSQL.
//
// A host keeps a catalog of named queries and installs a QueryService that
// runs them; modules reach it only through the three functions below. The
// service is process-wide and borrowed: the host installs it for the time a
// report prints (ScopedQueryService) and keeps it alive meanwhile.
//
// Query values travel as typed parameters (TParams) and are bound by the
// service, never spliced into query text.
#ifndef HOST_STORED_QUERY_H_
#define HOST_STORED_QUERY_H_

#include <memory>
#include <string>
#include <string_view>

#include "host/export.h"

namespace host {

class DataSet;
class TParams;

// An opaque database connection of the host; null selects the default one.
class TConnection;

// The fixed arguments of ExecutarSQL, passed to the service as given.
struct QueryOptions {
  bool open = true;
  bool prepared = true;
  int max_rows = -1;  // -1: every row
  std::string connection_name;
  TConnection* connection = nullptr;
  bool read_only = true;
};

class HOST_EXPORT QueryService {
 public:
  virtual ~QueryService();
  // Runs the query `name` with `params` (may be null) and returns its open
  // dataset, positioned on its first record. EDatabaseError for an unknown
  // query or a database failure.
  virtual std::unique_ptr<DataSet> Execute(std::string_view name, const TParams* params,
                                           const QueryOptions& options) = 0;
  // Runs the query of `dataset` (returned by Execute of this service) again
  // with the values of `params`.
  virtual void Refresh(DataSet& dataset, const TParams* params, bool reopen) = 0;
};

// Installs `service` for this process (null uninstalls) and returns the one
// it replaces.
HOST_EXPORT QueryService* SetQueryService(QueryService* service);
HOST_EXPORT QueryService* CurrentQueryService();

// Installs a service for its own lifetime and restores the previous one.
class HOST_EXPORT ScopedQueryService {
 public:
  explicit ScopedQueryService(QueryService& service);
  ~ScopedQueryService();
  ScopedQueryService(const ScopedQueryService&) = delete;
  ScopedQueryService& operator=(const ScopedQueryService&) = delete;

 private:
  QueryService* previous_;
};

// Runs the stored query `name`. EDatabaseError when no service is installed.
HOST_EXPORT std::unique_ptr<DataSet> ExecutarSQL(std::string_view name, const TParams* params,
                                                 bool open, bool prepared, int max_rows,
                                                 std::string_view connection_name,
                                                 TConnection* connection, bool read_only);
// Runs the query of `dataset` again with the current values of `params`.
HOST_EXPORT void RefreshSQL(DataSet& dataset, const TParams* params, bool reopen);
// Frees the dataset and clears the reference; nothing on an empty reference.
HOST_EXPORT void DestruirSQL(std::unique_ptr<DataSet>& dataset);

}  // namespace host

#endif  // HOST_STORED_QUERY_H_
