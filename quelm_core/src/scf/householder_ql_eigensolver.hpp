#pragma once
// Householder tridiagonalisation followed by implicit QL iterations: the engine's kernel for
// bases too large for cyclic Jacobi but too small for LAPACK's drivers to pay their
// overheads (up to about 120 orbitals, the Fock matrices of small molecules).

#include "types/aligned_storage.hpp"

#include <optional>
#include <vector>

namespace quelm {

// Eigenvalues ascending into `eigenvalues` (length n), orthonormal eigenvectors as columns of
// `eigenvectors` (n x n). `work` (n x n) is overwritten and may be `a` itself; the
// eigenvectors may be `a` too. Only the lower triangle of `a` is read (a must be
// symmetric). Shapes are checked; an eigenvalue that fails to converge in 60 QL sweeps
// (never seen on finite input) throws InternalError. Keeps an n x n buffer per thread.
void householder_ql_diagonalize_symmetric(const AlignedMatrix& a, AlignedMatrix& work,
                                          AlignedVec64& eigenvalues, AlignedMatrix& eigenvectors);

// The instruction sets the kernel is compiled for: the portable build and, in x86-64 GCC
// builds, copies of the same code for AVX2 and AVX-512, of which the processor's widest runs.
enum class QlInstructionSet { portable, avx2, avx512 };

// The sets this build can run on this processor, portable first.
std::vector<QlInstructionSet> runnable_ql_instruction_sets();

// Runs the kernel on `set` on the calling thread while it lives, so tests can check every
// copy on one processor; restores the previous choice when destroyed.
class ScopedQlInstructionSet {
  public:
    explicit ScopedQlInstructionSet(QlInstructionSet set);
    ~ScopedQlInstructionSet();
    ScopedQlInstructionSet(const ScopedQlInstructionSet&) = delete;
    ScopedQlInstructionSet& operator=(const ScopedQlInstructionSet&) = delete;

  private:
    std::optional<QlInstructionSet> previous_;
};

} // namespace quelm
