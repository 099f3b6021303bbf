// The engine's one symmetric eigensolver entry point.
//
// Small bases keep the exact cyclic Jacobi kernel, so their results do not change at all;
// from the dense kernel threshold on, a Householder reduction does the heavy part: Jacobi
// costs several n³ per sweep and needs a dozen sweeps, the reduction and what follows it a
// few n³ in all. Up to about 120 orbitals (the Fock matrices of molecules up to some forty
// atoms) the engine's own Householder–QL kernel runs it, beyond that LAPACK's
// divide-and-conquer solver (dsyevd), whose blocked BLAS wins once the arithmetic outweighs
// its call overheads. All give orthonormal eigenvectors to working
// precision; they may differ in the sign of an eigenvector and in the basis they choose
// inside a degenerate eigenspace. The paths after Jacobi report a single convergence test.
//
// A large diagonalisation is one LAPACK call of a second or more, which cannot check for
// interruption. When the caller can be interrupted, it runs on its own thread on copies of
// the matrix, while this thread keeps polling: a Ctrl-C returns at once and the abandoned
// call finishes in the background. The copies cost O(n²) against the call's O(n³).

#include "scf/eigensolver.hpp"

#include "scf/dense_kernel_threshold.hpp"
#include "scf/householder_ql_eigensolver.hpp"
#include "scf/jacobi_eigensolver.hpp"
#include "scf/lapack_eigensolver.hpp"
#include "types/internal_error.hpp"
#include "types/interruption.hpp"

#include <cstring>
#include <memory>

namespace quelm {
namespace {

void diagonalize_abandonably(const AlignedMatrix& a, AlignedVec64& eigenvalues,
                             AlignedMatrix& eigenvectors) {
    struct Eigenproblem {
        AlignedMatrix matrix; // destroyed by LAPACK
        AlignedMatrix vectors;
        AlignedVec64 values;
    };
    const std::size_t n = a.rows();
    auto problem = std::make_shared<Eigenproblem>(
        Eigenproblem{AlignedMatrix(n, n), AlignedMatrix(n, n), AlignedVec64(n)});
    std::memcpy(problem->matrix.data(), a.data(), a.size() * sizeof(double));
    run_abandonable([problem] {
        lapack_diagonalize_symmetric(problem->matrix, problem->matrix, problem->values,
                                     problem->vectors);
    });
    std::memcpy(eigenvalues.data(), problem->values.data(), n * sizeof(double));
    std::memcpy(eigenvectors.data(), problem->vectors.data(), n * n * sizeof(double));
}

} // namespace

int diagonalize_symmetric(const AlignedMatrix& a, AlignedVec64& eigenvalues,
                          AlignedMatrix& eigenvectors) {
    require_shape(a, a.rows(), "Symmetric matrix");
    AlignedMatrix work(a.rows(), a.rows());
    return diagonalize_symmetric_with_work(a, work, eigenvalues, eigenvectors);
}

int diagonalize_symmetric_with_work(const AlignedMatrix& a, AlignedMatrix& work,
                                    AlignedVec64& eigenvalues, AlignedMatrix& eigenvectors) {
    if (!use_dense_library(a.rows()))
        return jacobi_diagonalize_symmetric(a, work, eigenvalues, eigenvectors);
    if (a.rows() < householder_ql_limit) {
        householder_ql_diagonalize_symmetric(a, work, eigenvalues, eigenvectors);
    } else if (a.rows() >= interruptible_kernel_size && kernel_interruption_wanted()) {
        require_eigenproblem_shapes(a, work, eigenvalues, eigenvectors);
        diagonalize_abandonably(a, eigenvalues, eigenvectors);
    } else {
        lapack_diagonalize_symmetric(a, work, eigenvalues, eigenvectors);
    }
    return 1;
}

void require_eigenproblem_shapes(const AlignedMatrix& a, const AlignedMatrix& work,
                                 const AlignedVec64& eigenvalues,
                                 const AlignedMatrix& eigenvectors) {
    const std::size_t n = a.rows();
    require_shape(a, n, "Symmetric matrix");
    require_shape(work, n, "Eigensolver work matrix");
    if (eigenvalues.size() != n)
        throw InternalError(size_mismatch("Eigenvalue vector", eigenvalues.size(), n));
    require_shape(eigenvectors, n, "Eigenvector matrix");
    if (n != 0 && work.data() == eigenvectors.data())
        throw InternalError("Eigensolver work matrix must not share storage with the eigenvectors");
}

} // namespace quelm
