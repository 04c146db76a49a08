#pragma once
// The table layout store: dining-room layouts and their tables, and the one
// place that creates the local tables of the table-order model. This part
// holds the schema step and the default hall that start-up runs; listing and
// editing come with the tables subsystem.
#include <memory>
#include <string>

namespace varnel {

class ITableLayoutRepository {
 public:
  virtual ~ITableLayoutRepository() = default;
  // Creates the five tables and their indexes when missing, then adds missing
  // columns. Runs in the caller's transaction.
  virtual void EnsureSchema() = 0;
  // The hall "local-layout-hall" with four tables, when the store has no layout yet.
  virtual void SeedDefaultHall(const std::string& storeProfileId) = 0;
};

class TTableLayoutRepository : public ITableLayoutRepository {
 public:
  static std::shared_ptr<ITableLayoutRepository> Create();

  void EnsureSchema() override;
  void SeedDefaultHall(const std::string& storeProfileId) override;
};

}  // namespace varnel
