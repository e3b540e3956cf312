// Tests of the stored-query functions and the installed query service.
#include "host/stored_query.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/exceptions.h"
#include "host/mem_dataset.h"
#include "host/params.h"

namespace {

using host::DataSet;
using host::EDatabaseError;

// A dataset that counts how many of its kind are alive.
class CountedDataSet : public host::MemDataSet {
 public:
  // The counter belongs to the caller and must outlive the dataset, because the destructor writes
  // through the same pointer.
  explicit CountedDataSet(int* alive) : alive_(alive) { ++*alive_; }
  ~CountedDataSet() override { --*alive_; }

 private:
  int* alive_;
};

// A service that remembers what it was asked.
class FakeService : public host::QueryService {
 public:
  std::unique_ptr<DataSet> Execute(std::string_view name, const host::TParams* params,
                                   const host::QueryOptions& options) override {
    // The name arrives as a view, so it is copied to stay readable after the call. The parameters
    // are kept as a bare pointer, which the tests compare by address.
    last_name = std::string(name);
    last_params = params;
    last_options = options;
    // The throw comes after the arguments are recorded, so a refused query still shows in
    // last_name.
    if (name == "Unknown") throw EDatabaseError("Unknown stored query 'Unknown'");
    // The dataset holds a pointer to this service's alive member, so the service must be destroyed
    // after it.
    return std::make_unique<CountedDataSet>(&alive);
  }
  void Refresh(DataSet& dataset, const host::TParams* params, bool reopen) override {
    refreshed = &dataset;
    last_params = params;
    last_reopen = reopen;
  }

  int alive = 0;
  std::string last_name;
  const host::TParams* last_params = nullptr;
  host::QueryOptions last_options;
  DataSet* refreshed = nullptr;
  bool last_reopen = false;
};

// Checks on both sides of each test that no service is installed. Objects local to a test body are
// gone before TearDown runs, so a ScopedQueryService there must already have put back the null it
// found. A failed ASSERT in SetUp skips the body.
class HostStoredQuery : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(host::CurrentQueryService(), nullptr); }
  void TearDown() override { EXPECT_EQ(host::CurrentQueryService(), nullptr); }
};

TEST_F(HostStoredQuery, WithoutAServiceEveryCallFails) {
  EXPECT_THROW(host::ExecutarSQL("Funcionarios", nullptr, true, true, -1, "", nullptr, true),
               EDatabaseError);
  host::MemDataSet data;
  EXPECT_THROW(host::RefreshSQL(data, nullptr, true), EDatabaseError);
}

TEST_F(HostStoredQuery, ScopedServiceInstallsAndRestores) {
  FakeService outer;
  FakeService inner;
  {
    host::ScopedQueryService install_outer(outer);
    EXPECT_EQ(host::CurrentQueryService(), &outer);
    {
      host::ScopedQueryService install_inner(inner);
      EXPECT_EQ(host::CurrentQueryService(), &inner);
      // The returned dataset is a temporary that dies at the end of this statement, while inner is
      // still alive.
      host::ExecutarSQL("Q", nullptr, true, true, -1, "", nullptr, true);
      EXPECT_EQ(inner.last_name, "Q");
      EXPECT_EQ(outer.last_name, "");
    }
    EXPECT_EQ(host::CurrentQueryService(), &outer);
  }
  EXPECT_EQ(host::CurrentQueryService(), nullptr);
  // SetQueryService hands back the service it replaces: null on the first call, &outer on the
  // second. The second call also uninstalls outer, which TearDown relies on.
  EXPECT_EQ(host::SetQueryService(&outer), nullptr);
  EXPECT_EQ(host::SetQueryService(nullptr), &outer);
}

TEST_F(HostStoredQuery, ExecutarSQLPassesItsArgumentsAsGiven) {
  FakeService service;
  host::ScopedQueryService install(service);
  host::TParams params;
  params.CreateParam(host::FieldKind::kInteger, "CodigoEmpresa", host::ParamType::kInput)
      .SetAsInteger(1);
  std::unique_ptr<DataSet> data =
      host::ExecutarSQL("CalculoEvento19", &params, false, false, 10, "Folha", nullptr, false);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(service.last_name, "CalculoEvento19");
  EXPECT_EQ(service.last_params, &params);
  EXPECT_FALSE(service.last_options.open);
  EXPECT_FALSE(service.last_options.prepared);
  EXPECT_EQ(service.last_options.max_rows, 10);
  EXPECT_EQ(service.last_options.connection_name, "Folha");
  EXPECT_EQ(service.last_options.connection, nullptr);
  EXPECT_FALSE(service.last_options.read_only);

  // The earlier Execute left &params in last_params, so finding null there afterwards proves that
  // the value came from RefreshSQL.
  host::RefreshSQL(*data, nullptr, true);
  EXPECT_EQ(service.refreshed, data.get());
  EXPECT_EQ(service.last_params, nullptr);
  EXPECT_TRUE(service.last_reopen);

  EXPECT_THROW(host::ExecutarSQL("Unknown", nullptr, true, true, -1, "", nullptr, true),
               EDatabaseError);
}

TEST_F(HostStoredQuery, DestruirSQLFreesAndClears) {
  FakeService service;
  host::ScopedQueryService install(service);
  // Declared after service, so it is destroyed first even if the test ends early, and its
  // decrement reaches a live counter.
  std::unique_ptr<DataSet> data =
      host::ExecutarSQL("Q", nullptr, true, true, -1, "", nullptr, true);
  EXPECT_EQ(service.alive, 1);
  host::DestruirSQL(data);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(service.alive, 0);
  // The pointer is already null here, so this covers releasing twice; the pointer below covers one
  // that was never filled.
  EXPECT_NO_THROW(host::DestruirSQL(data));
  std::unique_ptr<DataSet> never;
  EXPECT_NO_THROW(host::DestruirSQL(never));
  EXPECT_EQ(service.alive, 0);
}

}  // namespace
