/*
 * Splits [0, count) into chunks that threads claim from a shared atomic counter, using at most one
 * thread per chunk and per core, and runs the body inline when one worker is enough.
 */
#include "types/parallel_for.hpp"

#include "types/interruption.hpp"

#include <algorithm>
#include <atomic>
#include <thread>

namespace quelm {

std::size_t parallel_workers(std::size_t count, std::size_t chunk) {
    // Ceiling division: count 10 and chunk 4 give 13 / 4 = 3 chunks.
    const std::size_t chunks = (count + chunk - 1) / std::max<std::size_t>(chunk, 1);
    // hardware_concurrency may report 0, and the max keeps at least one.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::max<std::size_t>(1, std::min(chunks, cores));
}

void parallel_for(std::size_t count, std::size_t chunk, const ChunkBody& body) {
    chunk = std::max<std::size_t>(chunk, 1);
    const std::size_t workers = parallel_workers(count, chunk);
    if (workers == 1) {
        if (count > 0)
            body(0, count, 0);
        return;
    }
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> next_worker{0};
    run_worker_threads(workers, [&] {
        // Gives each thread its own worker index below workers.
        const std::size_t worker = next_worker.fetch_add(1);
        for (;;) {
            const std::size_t begin = next.fetch_add(chunk);
            if (begin >= count)
                break;
            check_for_interruption();
            body(begin, std::min(count, begin + chunk), worker);
        }
    });
}

} // namespace quelm
