#pragma once
// Cooperative interruption of long engine work (a Ctrl-C in the calling program).
//
// The engine has no notion of signals or of Python: the program that embeds it installs
// one process-wide poll, and every long loop calls check_for_interruption() once per
// step. When the poll reports that the caller wants to stop, the loop throws Interrupted,
// which unwinds through RAII-owned workspaces and leaves nothing allocated; the embedder
// catches it where it entered the engine (the Python module turns it into the
// KeyboardInterrupt its poll has already set).
//
// Where to call it: at the top of each iteration of a loop whose step can take more than
// a few milliseconds on a large molecule — each SCF iteration, each atom of the gradient,
// each displaced geometry of a Hessian, each step of an optimiser, a dynamics run or a
// path search, each localisation sweep. One call costs an atomic load and, with a poll
// installed, one indirect call; it never allocates. Call it only where unwinding is safe:
// no raw owning pointers or half-updated caller state outside RAII on that path.
//
// Threads: the poll runs only on the thread that called into the engine, since an
// embedder's poll may only work there (Python runs signal handlers on its main thread,
// holding the interpreter lock). Work shared out to threads goes through
// run_worker_threads: the calling thread polls while the workers run, and in the workers
// check_for_interruption() reads the caller's answer instead of running the poll.

#include <cstddef>
#include <exception>
#include <functional>

namespace quelm {

// Thrown by check_for_interruption() when the installed poll asks to stop.
class Interrupted : public std::exception {
  public:
    const char* what() const noexcept override { return "Interrupted"; }
};

// Returns true when the running computation must stop. Runs on the thread that called
// into the engine; must not throw.
using InterruptionPoll = bool (*)() noexcept;

// Installs the process-wide poll (null: never interrupted, the default) and returns the
// previous one, so a caller can restore it.
InterruptionPoll set_interruption_poll(InterruptionPoll poll) noexcept;

// Throws Interrupted when the installed poll asks to stop (on a worker thread of
// run_worker_threads: when the calling thread was asked to stop); otherwise returns.
void check_for_interruption();

// Runs `work` on `count` new threads and returns when all have finished. Meanwhile the
// calling thread polls every few milliseconds; when asked to stop, it lets the workers'
// checks throw Interrupted, waits for them and throws Interrupted itself. An exception that
// escapes `work` is rethrown here after all threads have finished (the first one, if several).
void run_worker_threads(std::size_t count, const std::function<void()>& work);

// Whether a long uninterruptible kernel called here should run through run_abandonable: a
// poll is installed and this is the thread that runs it (not a worker of the above).
bool kernel_interruption_wanted() noexcept;

// Runs `task` on a new thread while the calling thread polls every few milliseconds, for
// library kernels that cannot check for interruption themselves (a LAPACK call on a large
// matrix takes seconds). When asked to stop, throws Interrupted at once and leaves the task
// to finish on its own, so the task must own everything it touches (capture by value or
// shared_ptr, never the caller's storage). Tasks run one at a time: a new one waits for an
// abandoned one, and so does the end of the process, so that no kernel is still running
// when the libraries it uses shut down. An exception from `task` is rethrown here.
void run_abandonable(std::function<void()> task);

} // namespace quelm
