// The process-wide interruption poll, and its relay to worker threads.
//
// Atomic, so that installing the poll from one thread while another runs a loop is not a
// data race; relaxed ordering is enough, since the poll carries no data with it.

#include "types/interruption.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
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

// Runs `work` on this thread: the exception it threw, or null. For threads, whose
// exceptions must be carried to the thread that waits for them.
std::exception_ptr error_of(const std::function<void()>& work) {
    try {
        work();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

} // namespace

InterruptionPoll set_interruption_poll(InterruptionPoll poll) noexcept {
    return installed_poll.exchange(poll, std::memory_order_relaxed);
}

void check_for_interruption() {
    if (stop_requested())
        throw Interrupted();
}

bool kernel_interruption_wanted() noexcept {
    return relayed_stop == nullptr && installed_poll.load(std::memory_order_relaxed) != nullptr;
}

namespace {

// The abandonable tasks of the process: counted from before their thread starts until
// they end, and run one at a time. A static object, so that its destruction at process
// exit waits for a task still running.
class AbandonableTasks {
  public:
    AbandonableTasks() = default;
    AbandonableTasks(const AbandonableTasks&) = delete;
    AbandonableTasks& operator=(const AbandonableTasks&) = delete;
    ~AbandonableTasks() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return pending_ == 0; });
    }

    // On the calling thread, before the task's thread starts.
    void announce() {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++pending_;
    }

    // On the task's thread: runs it once no other task runs; the error it threw, if any.
    std::exception_ptr run(const std::function<void()>& task) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return !busy_; });
            busy_ = true;
        }
        const std::exception_ptr error = error_of(task);
        const std::lock_guard<std::mutex> lock(mutex_);
        busy_ = false;
        --pending_;
        changed_.notify_all();
        return error;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t pending_ = 0;
    bool busy_ = false;
};

AbandonableTasks& abandonable_tasks() {
    static AbandonableTasks tasks;
    return tasks;
}

// What a task and its caller share: owned by both, so either may go first.
struct TaskState {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr error;
};

} // namespace

void run_abandonable(std::function<void()> task) {
    auto state = std::make_shared<TaskState>();
    AbandonableTasks& tasks = abandonable_tasks();
    tasks.announce();
    std::thread([state, &tasks, task = std::move(task)] {
        const std::exception_ptr error = tasks.run(task);
        const std::lock_guard<std::mutex> lock(state->mutex);
        state->error = error;
        state->done = true;
        state->finished.notify_one();
    }).detach();

    std::unique_lock<std::mutex> lock(state->mutex);
    while (!state->finished.wait_for(lock, relay_interval, [&] { return state->done; })) {
        lock.unlock();
        const bool stop = stop_requested();
        lock.lock();
        if (stop && !state->done)
            throw Interrupted();
    }
    if (state->error)
        std::rethrow_exception(state->error);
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
            const std::exception_ptr error = error_of(work);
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
