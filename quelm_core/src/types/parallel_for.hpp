#pragma once
// Data-parallel loops over independent items on the machine's cores.
//
// The items [0, count) are handed out in chunks, in order, through one atomic counter, so
// a slow chunk does not hold up the other threads. `body(begin, end, worker)` gets the
// chunk and the index of the thread running it (below parallel_workers(count, chunk)), for
// per-thread scratch. Each item must be independent of the others: then the result is the
// same for any number of threads. One worker runs inline on the calling thread; more go
// through run_worker_threads, so a Ctrl-C still stops them at their next check.

#include <cstddef>
#include <functional>

namespace quelm {

using ChunkBody = std::function<void(std::size_t begin, std::size_t end, std::size_t worker)>;

// Threads parallel_for uses for `count` items in chunks of `chunk`: at most one per
// chunk and per hardware thread.
std::size_t parallel_workers(std::size_t count, std::size_t chunk);

void parallel_for(std::size_t count, std::size_t chunk, const ChunkBody& body);

} // namespace quelm
