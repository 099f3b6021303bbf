// The process-wide interruption poll, and its relay to worker threads.
//
// Atomic, so that installing the poll from one thread while another runs a loop is not a
// data race; relaxed ordering is enough, since the poll carries no data with it.

#include "types/interruption.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace quelm {
namespace {

std::atomic<InterruptionPoll> installed_poll{nullptr};

// Set on a worker thread of run_worker_threads: the flag its calling thread raises.
thread_local const std::atomic<bool>* relayed_stop = nullptr;

// How long a worker run goes between two polls of the calling thread: a Ctrl-C is seen
// within this time, and the workers stop at their next check after it.
constexpr std::chrono::milliseconds relay_interval{20};

bool stop_requested() {
    if (relayed_stop != nullptr)
        return relayed_stop->load(std::memory_order_relaxed);
    const InterruptionPoll poll = installed_poll.load(std::memory_order_relaxed);
    return poll != nullptr && poll();
}

} // namespace

InterruptionPoll set_interruption_poll(InterruptionPoll poll) noexcept {
    return installed_poll.exchange(poll, std::memory_order_relaxed);
}

void check_for_interruption() {
    if (stop_requested())
        throw Interrupted();
}

void run_worker_threads(std::size_t count, const std::function<void()>& work) {
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t running = count;
    std::exception_ptr first_error;

    std::vector<std::thread> threads;
    threads.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        threads.emplace_back([&] {
            relayed_stop = &stop;
            std::exception_ptr error;
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
            const std::lock_guard<std::mutex> lock(mutex);
            if (error && !first_error)
                first_error = error;
            --running;
            finished.notify_one();
        });
    }
    bool interrupted = false;
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (running > 0) {
            if (finished.wait_for(lock, relay_interval, [&] { return running == 0; }))
                break;
            if (!interrupted) {
                lock.unlock();
                interrupted = stop_requested();
                stop.store(interrupted, std::memory_order_relaxed);
                lock.lock();
            }
        }
    }
    for (std::thread& thread : threads)
        thread.join();
    if (interrupted)
        throw Interrupted();
    if (first_error)
        std::rethrow_exception(first_error);
}

} // namespace quelm
