#include "types/parallel_for.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <vector>

namespace quelm {
namespace {

// Every item is handed out exactly once, in chunks of the requested size (the last one
// shorter), to workers numbered below parallel_workers; one chunk runs inline.
TEST(ParallelFor, VisitsEveryItemOnceWithinItsWorkerCount) {
    for (const std::size_t count : {0u, 1u, 7u, 16u, 1001u}) {
        const std::size_t chunk = 16;
        const std::size_t workers = parallel_workers(count, chunk);
        std::vector<std::atomic<int>> visits(count);
        std::atomic<bool> bad_chunk{false};
        std::atomic<bool> bad_worker{false};
        parallel_for(count, chunk, [&](std::size_t begin, std::size_t end, std::size_t worker) {
            if (begin % chunk != 0 || end - begin > chunk || (end - begin < chunk && end != count))
                bad_chunk = true;
            if (worker >= workers)
                bad_worker = true;
            for (std::size_t k = begin; k < end; ++k)
                ++visits[k];
        });
        for (std::size_t k = 0; k < count; ++k)
            EXPECT_EQ(visits[k], 1) << "item " << k << " of " << count;
        EXPECT_FALSE(bad_chunk);
        EXPECT_FALSE(bad_worker);
        EXPECT_LE(workers, count == 0 ? 1 : (count + chunk - 1) / chunk);
    }
}

} // namespace
} // namespace quelm
