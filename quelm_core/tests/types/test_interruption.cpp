// The interruption poll stops the SCF and gradient loops by throwing Interrupted; the
// unwinding releases everything (the sanitizer build checks for leaks at exit) and the
// next run on the same workspace gives the uninterrupted result.

#include "fixtures.hpp"
#include "gradients/nuclear_gradients.hpp"
#include "karvel/solver.hpp"
#include "scf/density.hpp"
#include "scf/eigensolver.hpp"
#include "scf/matrix_product.hpp"
#include "scf/scf_loop.hpp"
#include "types/internal_error.hpp"
#include "types/interruption.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <thread>

namespace quelm {
namespace {

// Counts the polls and asks to stop at poll number `stop_at` (0: never); notes whether any
// poll ran on another thread than the one that installed it.
int polls_seen = 0;
int stop_at = 0;
std::thread::id polling_thread;
std::atomic<bool> polled_elsewhere{false};

bool counting_poll() noexcept {
    if (std::this_thread::get_id() != polling_thread) {
        polled_elsewhere = true;
        return false;
    }
    ++polls_seen;
    return polls_seen == stop_at;
}

// Installs the counting poll for one test and restores the previous poll afterwards.
class InstalledPoll {
  public:
    explicit InstalledPoll(int stop_at_poll) {
        polls_seen = 0;
        stop_at = stop_at_poll;
        polling_thread = std::this_thread::get_id();
        polled_elsewhere = false;
        previous_ = set_interruption_poll(&counting_poll);
    }
    InstalledPoll(const InstalledPoll&) = delete;
    InstalledPoll& operator=(const InstalledPoll&) = delete;
    ~InstalledPoll() { set_interruption_poll(previous_); }

  private:
    InterruptionPoll previous_ = nullptr;
};

TEST(Interruption, StopsTheScfAtTheTopOfAnIterationAndTheNextRunMatchesAColdOne) {
    const ParameterModel& model = pm6_model();
    const MolecularBatch batch = fixtures::make_batch(fixtures::water_dimer(2.9), model);
    ScfWorkspace cold_workspace = ScfWorkspace::allocate(batch.n_orbitals);
    const ScfResult reference = run_rhf_scf_with_options(batch, model, cold_workspace, {});
    ASSERT_TRUE(reference.converged);
    ASSERT_GT(reference.iterations, 3U);

    ScfWorkspace workspace = ScfWorkspace::allocate(batch.n_orbitals);
    {
        const InstalledPoll poll(3);
        EXPECT_THROW(run_rhf_scf_with_options(batch, model, workspace, {}), Interrupted);
        // One poll per iteration: the third iteration never started.
        EXPECT_EQ(polls_seen, 3);
    }
    const ScfResult rerun = run_rhf_scf_with_options(batch, model, workspace, {});
    EXPECT_EQ(rerun.iterations, reference.iterations);
    EXPECT_NEAR(rerun.total_energy_ev, reference.total_energy_ev, 1e-9);
}

TEST(Interruption, StopsTheRetryLadderInsteadOfCountingAsNonConvergence) {
    const ParameterModel& model = am1_model();
    const MolecularBatch batch = fixtures::make_batch(fixtures::water(), model);
    ScfWorkspace workspace = ScfWorkspace::allocate(batch.n_orbitals);
    const InstalledPoll poll(2);
    EXPECT_THROW(run_rhf_scf_adaptive_with_nddo_and_cosmo(batch, model, workspace, 60, 1e-7, 1e-6,
                                                          true, std::nullopt),
                 Interrupted);
    EXPECT_EQ(polls_seen, 2);
}

TEST(Interruption, StopsTheGradientLoopAndTheNextRunGivesTheSameGradient) {
    const ParameterModel& model = pm6_model();
    MolecularBatch batch = fixtures::make_batch(fixtures::water_dimer(2.9), model);
    ScfWorkspace workspace = ScfWorkspace::allocate(batch.n_orbitals);
    ASSERT_TRUE(run_rhf_scf_with_options(batch, model, workspace, {}).converged);
    std::vector<std::array<double, 3>> reference(batch.n_atoms);
    compute_cartesian_gradients_with_options(batch, model, workspace.density, reference, {});

    std::vector<std::array<double, 3>> gradient(batch.n_atoms);
    {
        const InstalledPoll poll(5);
        EXPECT_THROW(
            compute_cartesian_gradients_with_options(batch, model, workspace.density, gradient, {}),
            Interrupted);
        EXPECT_EQ(polls_seen, 5);
    }
    compute_cartesian_gradients_with_options(batch, model, workspace.density, gradient, {});
    for (std::size_t i = 0; i < batch.n_atoms; ++i) {
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(gradient[i][axis], reference[i][axis]);
    }
}

// The localized-orbital SCF checks once per iteration and once per rotation sweep.
TEST(Interruption, StopsTheLocalizedOrbitalScfAndTheNextRunMatchesAnUninterruptedOne) {
    const ParameterModel& model = pm6_model();
    const MolecularBatch batch = fixtures::make_batch(fixtures::water_dimer(2.9), model);
    const Result<KarvelResult> reference =
        run_karvel_scf(batch, model, KarvelDispersion::none, KarvelOptions{});
    ASSERT_TRUE(reference.ok());
    ASSERT_GT(reference.value().iterations, 2U);
    {
        const InstalledPoll poll(4);
        EXPECT_THROW(run_karvel_scf(batch, model, KarvelDispersion::none, KarvelOptions{}),
                     Interrupted);
        EXPECT_EQ(polls_seen, 4);
    }
    const Result<KarvelResult> rerun =
        run_karvel_scf(batch, model, KarvelDispersion::none, KarvelOptions{});
    ASSERT_TRUE(rerun.ok());
    EXPECT_EQ(rerun.value().iterations, reference.value().iterations);
    EXPECT_EQ(rerun.value().total_energy_ev, reference.value().total_energy_ev);
}

// Workers never run the poll themselves (an embedder's poll may work only on the calling
// thread): the caller polls while they run and its answer stops their loops.
TEST(Interruption, WorkerThreadsStopOnTheCallersPollAndNeverPollThemselves) {
    std::atomic<int> stopped_workers{0};
    const auto endless_loop = [&] {
        try {
            while (true) {
                check_for_interruption();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        } catch (const Interrupted&) {
            ++stopped_workers;
            throw;
        }
    };
    const InstalledPoll poll(3);
    EXPECT_THROW(run_worker_threads(2, endless_loop), Interrupted);
    EXPECT_EQ(polls_seen, 3);
    EXPECT_EQ(stopped_workers, 2);
    EXPECT_FALSE(polled_elsewhere);
}

TEST(Interruption, WorkerThreadsRethrowAWorkersErrorAfterAllHaveFinished) {
    std::atomic<int> finished{0};
    std::atomic<int> calls{0};
    const auto work = [&] {
        const bool first = calls++ == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ++finished;
        if (first)
            throw std::runtime_error("displaced SCF failed");
    };
    const InstalledPoll poll(0);
    try {
        run_worker_threads(3, work);
        ADD_FAILURE() << "the worker's error was lost";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "displaced SCF failed");
    }
    EXPECT_EQ(finished, 3);
    EXPECT_GE(polls_seen, 1);
    EXPECT_FALSE(polled_elsewhere);
}

// A kernel that cannot poll runs on its own thread: the caller returns as soon as it is
// asked to stop, the task finishes on its own data, and the next task waits for it.
TEST(Interruption, AnAbandonedTaskFinishesAloneAndTheNextOneRunsAfterIt) {
    using namespace std::chrono;
    auto finished = std::make_shared<std::atomic<bool>>(false);
    const auto slow_task = [finished] {
        std::this_thread::sleep_for(milliseconds(400));
        *finished = true;
    };
    {
        const InstalledPoll poll(2);
        const auto start = steady_clock::now();
        EXPECT_THROW(run_abandonable(slow_task), Interrupted);
        EXPECT_LT(steady_clock::now() - start, milliseconds(200));
        EXPECT_FALSE(*finished);
    }
    bool second_ran_after_first = false;
    run_abandonable([&, finished] { second_ran_after_first = *finished; });
    EXPECT_TRUE(second_ran_after_first);
    EXPECT_THROW(run_abandonable([] { throw InternalError("kernel failed"); }), InternalError);
}

// A symmetric test matrix of the size from which dense kernels become interruptible.
AlignedMatrix large_symmetric_matrix() {
    const std::size_t n = 1100;
    AlignedMatrix a(n, n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j <= i; ++j) {
            const double value = i == j ? 0.01 * static_cast<double>(i)
                                        : 1.0 / (1.0 + static_cast<double>((i + j) % 17));
            a(i, j) = value;
            a(j, i) = value;
        }
    }
    return a;
}

double largest_difference(const AlignedMatrix& x, const AlignedMatrix& y) {
    double largest = 0.0;
    for (std::size_t k = 0; k < x.size(); ++k)
        largest = std::max(largest, std::fabs(x.data()[k] - y.data()[k]));
    return largest;
}

// From a thousand orbitals the product and the density run in row panels when a poll is
// installed: the same matrices, and a stop between two panels instead of after the call.
TEST(Interruption, LargeProductsAndDensitiesRunInPanelsThatAStopCanCut) {
    const AlignedMatrix a = large_symmetric_matrix();
    const std::size_t n = a.rows();
    const std::size_t n_occupied = n / 2;
    AlignedMatrix direct_product(n, n), direct_density(n, n);
    multiply_matrices(a, a, direct_product);
    compute_density_matrix(a, n_occupied, direct_density);

    AlignedMatrix product(n, n), density(n, n);
    {
        const InstalledPoll poll(0);
        multiply_matrices(a, a, product);
        EXPECT_GT(polls_seen, 1);
        compute_density_matrix(a, n_occupied, density);
    }
    EXPECT_LT(largest_difference(product, direct_product), 1e-9);
    EXPECT_LT(largest_difference(density, direct_density), 1e-9);
    EXPECT_GT(largest_difference(direct_density, AlignedMatrix(n, n)), 1.0);

    const InstalledPoll poll(2);
    EXPECT_THROW(multiply_matrices(a, a, product), Interrupted);
    EXPECT_EQ(polls_seen, 2);
    stop_at = polls_seen + 3;
    EXPECT_THROW(compute_density_matrix(a, n_occupied, density), Interrupted);
    EXPECT_EQ(polls_seen, stop_at);
}

TEST(Interruption, LargeDiagonalisationWithAPollGivesTheSameEigenpairs) {
    const AlignedMatrix a = large_symmetric_matrix();
    const std::size_t n = a.rows();
    AlignedMatrix work(n, n);
    AlignedVec64 direct_values(n);
    AlignedMatrix direct_vectors(n, n);
    diagonalize_symmetric_with_work(a, work, direct_values, direct_vectors);

    AlignedVec64 values(n);
    AlignedMatrix vectors(n, n);
    {
        const InstalledPoll poll(0);
        diagonalize_symmetric_with_work(a, work, values, vectors);
    }
    for (std::size_t k = 0; k < n; ++k)
        EXPECT_EQ(values[k], direct_values[k]);
    for (std::size_t k = 0; k < n * n; ++k)
        EXPECT_EQ(vectors.data()[k], direct_vectors.data()[k]);
}

} // namespace
} // namespace quelm
