#pragma once
// Where the dense kernels switch from the engine's own loops to LAPACK/BLAS. Below the
// threshold the eigensolver (cyclic Jacobi), the matrix products and the density run
// exactly as they always have, so small molecules give the same numbers bit for bit;
// from the threshold on, BLAS takes over the products, and the eigensolver is the
// Householder–QL kernel up to about 120 orbitals and LAPACK's divide and conquer beyond.

#include <cstddef>

namespace quelm {

// Basis size (orbitals) from which LAPACK/BLAS are used: where dsyevd overtakes the Jacobi
// kernel on two cores (8 to 16 orbitals, bench/dense_kernel_crossover). A Jacobi sweep costs
// several n³ and a dozen are needed, so the gap grows fast: at 32 orbitals Jacobi takes 3.5
// times as long.
inline constexpr std::size_t default_dense_kernel_threshold = 16;

// Basis size from which LAPACK's divide and conquer overtakes the engine's Householder–QL
// eigensolver, which diagonalises the bases in between. On random matrices, one BLAS thread
// (bench/dense_kernel_crossover, Xeon with AVX-512, machine under load 7 on 2 cores), its
// time over dsyevd's: 0.44 to 0.68 from 16 to 48 orbitals, 0.67 to 0.79 from 56 to 88, 0.90
// at 96, 0.93 at 104, 1.02 at 112 and 1.08 at 128. Fock matrices favour it a little more:
// 0.63 at 60 orbitals (water_10), 0.63 at 62 (alkane_c10), 0.75 at 81 (peptide_ala3) and
// 0.94 at 122 (alkane_c20).
inline constexpr std::size_t householder_ql_limit = 120;

// Basis size from which BLAS and LAPACK may use more than the calling thread. Below it a
// product or a diagonalisation takes tens of microseconds, about what handing work to a
// second thread and waiting for it costs; on a busy machine the wait for a descheduled
// helper thread costs milliseconds (a 33-atom single point ran ten times slower on two
// threads than on one).
inline constexpr std::size_t blas_threading_threshold = 256;

// Basis size from which one dense kernel call takes a large fraction of a second (a
// second or more on a busy machine), longer than a Ctrl-C may wait: from here on, when the
// caller can be interrupted, products and densities run in row panels with a check between
// them, and a diagonalisation, which cannot be split, runs abandonably on its own thread.
inline constexpr std::size_t interruptible_kernel_size = 1024;

// Rows of one such panel: about a twentieth of a second of BLAS work at the sizes above.
inline constexpr std::size_t interruptible_panel_rows = 128;

// The threshold in effect on the calling thread.
std::size_t dense_kernel_threshold();

// Whether a problem whose largest dimension is `dimension` runs on LAPACK/BLAS.
bool use_dense_library(std::size_t dimension);

// Replaces the calling thread's threshold while it lives (tests and benchmarks compare
// the two paths with it: 0 forces LAPACK/BLAS, SIZE_MAX the engine's own loops) and
// restores the previous one when destroyed.
class ScopedDenseKernelThreshold {
  public:
    explicit ScopedDenseKernelThreshold(std::size_t threshold);
    ~ScopedDenseKernelThreshold();
    ScopedDenseKernelThreshold(const ScopedDenseKernelThreshold&) = delete;
    ScopedDenseKernelThreshold& operator=(const ScopedDenseKernelThreshold&) = delete;

  private:
    std::size_t previous_;
};

// OpenBLAS runs on the calling thread alone while this lives (when `engaged`); the previous
// thread count is restored afterwards. For work that already fills the cores (threads of its
// own) or whose products are too small for BLAS threads to pay: on a busy machine a caller
// waiting for a descheduled helper thread, and helper threads spinning for work, cost more
// than they give. The library's count is process-wide, but this OpenBLAS serves the engine
// alone (NumPy and SciPy bring their own), and the engine runs one call at a time under the
// interpreter lock. Not for concurrent use from several threads.
class ScopedSingleBlasThread {
  public:
    explicit ScopedSingleBlasThread(bool engaged = true);
    ~ScopedSingleBlasThread();
    ScopedSingleBlasThread(const ScopedSingleBlasThread&) = delete;
    ScopedSingleBlasThread& operator=(const ScopedSingleBlasThread&) = delete;

  private:
    int previous_ = 0;
    bool changed_ = false;
};

// One BLAS thread while it lives for a problem of `n_orbitals` below blas_threading_threshold;
// otherwise it changes nothing.
class ScopedBlasThreadsForBasis : public ScopedSingleBlasThread {
  public:
    explicit ScopedBlasThreadsForBasis(std::size_t n_orbitals)
        : ScopedSingleBlasThread(n_orbitals < blas_threading_threshold) {}
};

} // namespace quelm
