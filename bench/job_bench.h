#pragma once

namespace talven::bench {

// The whole job (warning screen to final screen, commit included) on the
// largest databases the formats allow, beside the floor: copying the same
// three files with fsync.

// Handles the modes in which the benchmark starts itself as a helper
// process (writing the databases, one job for its peak memory). Returns
// true when argv asked for such a mode; *exitCode is then what to exit with.
bool runHelperMode(int argc, char** argv, int* exitCode);

// Writes the databases and measures each job's peak memory in helper
// processes, while this process is still small, then registers the
// benchmarks. False when a helper failed.
bool prepareWholeJobs(const char* self);

// The figures of the whole-job benchmarks after they have run, and the
// removal of their databases.
void printWholeJobSummary();

}  // namespace talven::bench
