#pragma once
// The tax of one partial settlement of a table order, taken from the tax
// lines of the table order's own order, so that over all settlements the tax
// adds up to the order's tax: a settlement carries its share of the order's
// tax, the final one whatever the earlier ones have not carried yet. Pure
// arithmetic; the sale flow loads the snapshot.
#include <cstdint>
#include <string>
#include <vector>

#include "data/TaxTypes.h"

namespace varnel {

// The tax state of one table order.
struct TSettlementTaxSnapshot {
  int64_t OrderTotalAmount = 0;
  int64_t OrderTaxAmount = 0;
  std::vector<TOrderTaxLine> OrderTaxLines;
  int64_t PaidTaxAmount = 0;
  // What paid settlements carried, one line per tax.
  std::vector<TOrderTaxLine> PaidTaxLines;
};

// 0 when either is 0 or negative; otherwise rounded half up.
int64_t DivRoundHalfUp(int64_t numerator, int64_t denominator);
// (a x b) / c rounded half up, the product formed in 128 bits; 0 when c or
// the product is 0 or negative.
int64_t MulDivRoundHalfUp(int64_t a, int64_t b, int64_t c);
int64_t SumTaxAmounts(const std::vector<TOrderTaxLine>& lines);
int64_t SumBaseAmounts(const std::vector<TOrderTaxLine>& lines);
// The first line of the code (ASCII case ignored) and rate; an empty line when none.
void FindTaxLine(const std::vector<TOrderTaxLine>& lines, const std::string& taxCode, int32_t rateBp,
                 TOrderTaxLine& line);
// Spreads both totals over the lines by their tax amounts (base, then 1,
// where a line has none) in whole units, largest remainder, ties to the
// smaller "code#sort" key. One result line per input line.
void SplitTaxLines(const std::vector<TOrderTaxLine>& lines, std::vector<TOrderTaxLine>& result, int64_t baseTotal,
                   int64_t taxTotal);
// The same; a negative base total is derived from the lines' base-to-tax ratio.
void SplitTaxLinesByTax(const std::vector<TOrderTaxLine>& lines, std::vector<TOrderTaxLine>& result,
                        int64_t baseTotal, int64_t taxTotal);
// What is left of the order's tax, per line, after the paid settlements.
void RemainingTaxLines(const TSettlementTaxSnapshot& snapshot, std::vector<TOrderTaxLine>& result);
// Lowers each line to what is left of its tax of the order (code and rate)
// after the paid settlements, the tax it cannot carry moved into its base
// (within what is left of the base); a line left with nothing is dropped.
// Rounding every share half up would otherwise let many small settlements
// carry more than the order's tax before the final one.
void CapTaxLinesToUnpaid(const TSettlementTaxSnapshot& snapshot, std::vector<TOrderTaxLine>& lines);
// The tax lines of a settlement of paidAmount: final ones carry what is left,
// others their proportional share of the tax, never more than is left, and
// the rest of the amount as base when the order's lines make up its total.
void AllocateSettlementTax(const TSettlementTaxSnapshot& snapshot, bool isFinal, std::vector<TOrderTaxLine>& result,
                           int64_t paidAmount);

}  // namespace varnel
