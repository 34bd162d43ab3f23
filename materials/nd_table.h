// The process-wide table of distinct cell materials handed to the field solver.
//
// Entries are numbered 1 ... count. The entry array has capacity + 1 records (slot 0 unused);
// the capacity starts at 0, becomes 1 with the first entry and doubles whenever an entry does
// not fit. When the search setting (nddata_binsearch, read when the table is first
// allocated) is on, a sorted index of capacity + 1 entry numbers lists the entries in
// ascending nddata_compare order at positions 1 ... count, and lookups bisect it; otherwise
// lookups scan the entries in order. Both give the same entry numbers.
//
// A second, saved table (the solver's copy) starts empty and is exchanged with the current
// one by nddata_hand_over.
#pragma once

#include "materials/nddata.h"

namespace dibx {

// Table entry `index`, or null after reporting "Internal error in getting nd_data --
// index==0" (index 0) or "Internal error in getting nd_data -- index(%d)>Ndata(%d)" (any
// other index outside 1 ... count). The record stays valid until the table changes.
const NdData* nddata_get(int index);

// The table number of the cell material made of materials[0 .. count-1] (each a valid
// record of one kind), adding it when no entry equals it (nddata_compare, full). One
// material is looked up as it is, except that a nonlinear one without dispersion terms is
// looked up as a copy with one extra dispersion term {delta 1, a 0, b 0, c 1e12}. Several are
// mixed with weight 1 each (nddata_accumulate_cell, then nddata_finish with count) into an
// accumulator of the first material's kind. A new entry takes, at each term position where
// an earlier entry with as many dispersion terms has the same a and agreeing b and c, that
// entry's a, b and c exactly, so that equal poles are stored identically.
// Returns 0 after reporting an error: "Internal error in adding nd_data -- count<=0", a
// mixing error, or "out of memory.". A hit allocates nothing.
int nddata_add(const NdData* const* materials, int count);

// Grids of a cross-section for nddata_add_cell: nx * ny cells, cell (i, j) at i * ny + j.
struct NdCellGrids {
  int nx = 0;
  int ny = 0;
  const int* index = nullptr;     // table numbers, 0 for none; null: no table materials
  const double* value = nullptr;  // plain values of cells without one; null: 1.0 everywhere
};

// Mixes the cells (i0 + di[k], j0 + dj[k]), k = 0 ... count-1, with weight 1 each into an
// accumulator of kind ND_MU when is_mu is set, else ND_EPS: a cell with a table number
// contributes that entry (an entry nddata_get refuses is skipped), any other a plain record
// of the accumulator's kind with the cell's value. When at least one table entry
// contributed, the mixture (finished with count) is added with nddata_add and its number
// returned; otherwise 0. A cell outside the grids reports "Internal error in mixing nd_data
// -- cell (%d,%d) outside %dx%d grid"; that and every error of mixing or adding return -1.
int nddata_add_cell(int count, int i0, int j0, const int* di, const int* dj,
                    const NdCellGrids& grids, bool is_mu);

// Passes the table to the solver by fdtd_nddata_sr: 1: the count becomes the saved table's
// count and the saved sorted positions are copied into the current sorted index, then the
// saved sorted index is released; done only when both sorted indexes exist and the saved
// count fits the current capacity (otherwise a line is logged and nothing changes). 2 or 3:
// the current and the saved table are exchanged whole. Any other value: nothing.
void nddata_hand_over();

// A read-only view of a table for the solver and for tests.
struct NdTableView {
  int count;              // entries 1 ... count
  int capacity;           // allocated entries
  const NdData* entries;  // capacity + 1 records, or null
  const int* sorted;      // capacity + 1 entry numbers when searching sorted, or null
  bool search;            // the search setting of this table
};
NdTableView nddata_table() noexcept;
NdTableView nddata_saved_table() noexcept;

// Releases both tables and the working record; the next use starts from an empty table and
// takes the search setting again when it allocates (reset_nd_settings makes that a fresh
// read). For tests and for hosts that start a new simulation.
void reset_nd_table() noexcept;

}  // namespace dibx
