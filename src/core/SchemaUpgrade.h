#pragma once
// The start-up schema upgrade: brings any earlier local database up to the
// current schema, additively and repeatably, inside one write transaction.
#include <string>

#include "core/SqlLayer.h"

namespace varnel {

// Conditions of partial indexes on orders. A query that has one of them,
// written exactly so, among its AND-ed conditions is served by its index.
// SQLite compares the bound values of a query against the constants of
// such a condition when a term of the query looks alike ("column = :value"
// beside "column = ''"), and then prepares the statement again at each run;
// the conditions are written so that no such term of a query looks alike.
// Orders that lack a part of their number (the numbering backfill's rows;
// the same rows as "display_order_no IS NULL OR display_order_no = '' OR ..."):
inline constexpr const char* kOrderNumberingMissing =
    "(COALESCE(display_order_no, '') = '' OR COALESCE(business_date, '') = '' OR "
    "COALESCE(terminal_code_snapshot, '') = '' OR COALESCE(terminal_daily_sequence, 0) = 0)";
// Orders with a business date and a daily sequence (the counter rebuild's
// rows; "business_date IS NOT NULL" adds nothing to it):
inline constexpr const char* kOrderNumbered = "business_date <> '' AND terminal_daily_sequence > 0";
// Payment attempts a cashier must still look at (approved but not finalised,
// unknown, or still pending on both sides) that nobody has resolved by hand;
// the columns are payment_attempts' own, unprefixed, so a query may name the
// table by an alias as long as no joined table has columns of these names.
inline constexpr const char* kPaymentAttemptNeedsRecovery =
    "((IFNULL(approval_status, '') = 'approved' AND IFNULL(finalization_status, '') <> 'finalized') "
    "OR IFNULL(approval_status, '') = 'unknown' "
    "OR (IFNULL(approval_status, '') = 'pending' AND IFNULL(finalization_status, '') = 'pending')) "
    "AND IFNULL(recovery_status, '') <> 'operator_resolved'";

void EnsureLegacyCompatibleSchema(TSqlConnection& connection);

bool TableExists(TSqlConnection& connection, const std::string& tableName);
// Adds the column when the table exists and lacks it (names compared ignoring case).
void AddColumnIfMissing(TSqlConnection& connection, const std::string& table, const std::string& column,
                        const std::string& definition);
void CreateIndexIfTableExists(TSqlConnection& connection, const std::string& indexName, const std::string& table,
                              const std::string& columns);
// True when PRAGMA table_info of an existing table lists the column (any case).
bool ColumnExists(TSqlConnection& connection, const std::string& table, const std::string& column);

}  // namespace varnel
