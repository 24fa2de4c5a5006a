#pragma once

#include <atomic>

// Hooks that let tests stop a write step half way, leaving the files as a process killed at that
// moment would. Nothing outside the tests sets them.
namespace dbase::testing {

// Thrown instead of finishing the step; the step's own clean-up does not run.
struct SimulatedCrash {};

// Pack and add column stop after writing this many records of the replacement file (-1: off).
extern int g_stopRebuildAfterRecords;

// Records per part when columns are decoded in parallel (0: the default).
extern int g_decodePartRecords;

// Threads, and parts of the work, for merging decoded texts, ordering a dictionary and ordering
// records, taken however little the work is (0: the default, and small work on one thread).
extern int g_sortWorkers;

// Passes over a column's records made for its distinct values (counted, never reset).
extern std::atomic<int> g_distinctScans;

} // namespace dbase::testing
