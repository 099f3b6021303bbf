#pragma once
// Householder tridiagonalisation followed by implicit QL iterations: the engine's kernel for
// bases too large for cyclic Jacobi but too small for LAPACK's drivers to pay their
// overheads (up to about 120 orbitals, the Fock matrices of small molecules).

#include "types/aligned_storage.hpp"

namespace quelm {

// Eigenvalues ascending into `eigenvalues` (length n), orthonormal eigenvectors as columns of
// `eigenvectors` (n x n). `work` (n x n) is overwritten and may be `a` itself; the
// eigenvectors may be `a` too. Only the lower triangle of `a` is read (a must be
// symmetric). Shapes are checked; an eigenvalue that fails to converge in 60 QL sweeps
// (never seen on finite input) throws InternalError. Keeps an n x n buffer per thread.
void householder_ql_diagonalize_symmetric(const AlignedMatrix& a, AlignedMatrix& work,
                                          AlignedVec64& eigenvalues, AlignedMatrix& eigenvectors);

} // namespace quelm
