// Symmetric eigenproblem by Householder reduction and the implicit QL algorithm.
//
// n − 2 Householder reflections bring A to tridiagonal form T = Qᵀ A Q, and their product Q is
// accumulated explicitly. QL sweeps with Wilkinson-type shifts then drive T's off-diagonal to
// zero by plane rotations, each applied to the accumulated basis, so that its vectors end as
// the eigenvectors of A (Wilkinson & Reinsch, Handbook for Automatic Computation II, the
// procedures tred2 and tql2; Golub & Van Loan, Matrix Computations, ch. 8). About 9n³ flops
// in all, with no library calls: for a few dozen orbitals this beats LAPACK's drivers, whose
// call chains, workspace queries and blocking cost more than the arithmetic.
//
// The rotations act on the basis stored one vector per row, so that each touches two
// contiguous rows; the eigenvectors are turned into columns at the end.

#include "scf/householder_ql_eigensolver.hpp"

#include "scf/eigensolver.hpp"
#include "types/internal_error.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace quelm {

namespace {

// Reduces the symmetric matrix in the lower triangle of z to tridiagonal form: diagonal into
// d, subdiagonal into e[1..n) (e[0] = 0), and z is replaced by the orthogonal Q whose
// columns are the new basis.
void tridiagonalise(AlignedMatrix& z, double* d, double* e) {
    const std::size_t n = z.rows();
    for (std::size_t i = n - 1; i > 0; --i) {
        const std::size_t l = i - 1;
        double* z_i = z.row(i);
        double h = 0.0;
        double scale = 0.0;
        for (std::size_t k = 0; k <= l; ++k)
            scale += std::fabs(z_i[k]);
        if (l == 0 || scale == 0.0) {
            // Row i is already tridiagonal: no reflection.
            e[i] = z_i[l];
        } else {
            // Scaling the row guards the norm against overflow and underflow.
            for (std::size_t k = 0; k <= l; ++k) {
                z_i[k] /= scale;
                h += z_i[k] * z_i[k];
            }
            double f = z_i[l];
            double g = f >= 0.0 ? -std::sqrt(h) : std::sqrt(h);
            e[i] = scale * g;
            h -= f * g;
            z_i[l] = f - g; // row i now holds the Householder vector u, with H = |u|²/2 = h
            f = 0.0;
            for (std::size_t j = 0; j <= l; ++j) {
                z(j, i) = z_i[j] / h; // u/H, kept for accumulating Q
                g = 0.0;
                for (std::size_t k = 0; k <= j; ++k)
                    g += z(j, k) * z_i[k];
                for (std::size_t k = j + 1; k <= l; ++k)
                    g += z(k, j) * z_i[k];
                e[j] = g / h; // p = A u / H
                f += e[j] * z_i[j];
            }
            const double hh = f / (h + h); // K = uᵀp / 2H
            for (std::size_t j = 0; j <= l; ++j) {
                f = z_i[j];
                g = e[j] - hh * f; // q = p − K u
                e[j] = g;
                // A ← A − q uᵀ − u qᵀ, lower triangle only.
                double* z_j = z.row(j);
                for (std::size_t k = 0; k <= j; ++k)
                    z_j[k] -= f * e[k] + g * z_i[k];
            }
        }
        d[i] = h;
    }
    d[0] = 0.0;
    e[0] = 0.0;
    // Q = P_1 ⋯ P_(n−2), built from the trailing end so each reflection acts on a block
    // that is still the identity outside its range.
    for (std::size_t i = 0; i < n; ++i) {
        if (d[i] != 0.0) {
            for (std::size_t j = 0; j < i; ++j) {
                double g = 0.0;
                for (std::size_t k = 0; k < i; ++k)
                    g += z(i, k) * z(k, j);
                for (std::size_t k = 0; k < i; ++k)
                    z(k, j) -= g * z(k, i);
            }
        }
        d[i] = z(i, i);
        z(i, i) = 1.0;
        for (std::size_t j = 0; j < i; ++j) {
            z(j, i) = 0.0;
            z(i, j) = 0.0;
        }
    }
}

// Rotates rows i and i + 1 of the basis by the plane rotation (c, s).
void rotate_rows(AlignedMatrix& basis, std::size_t i, double c, double s) {
    double* upper = basis.row(i);
    double* lower = basis.row(i + 1);
    for (std::size_t k = 0; k < basis.cols(); ++k) {
        const double f = lower[k];
        lower[k] = s * upper[k] + c * f;
        upper[k] = c * upper[k] - s * f;
    }
}

// Implicit QL on the tridiagonal (d, e[1..n)): eigenvalues into d, each rotation applied to
// the rows of `basis` (one basis vector per row).
void diagonalise_tridiagonal(double* d, double* e, AlignedMatrix& basis) {
    constexpr int max_iterations = 60;
    const double epsilon = std::numeric_limits<double>::epsilon();
    const std::size_t n = basis.rows();
    for (std::size_t i = 1; i < n; ++i)
        e[i - 1] = e[i];
    e[n - 1] = 0.0;
    for (std::size_t l = 0; l < n; ++l) {
        int iterations = 0;
        std::size_t m = l;
        do {
            // The first negligible subdiagonal element at or below l splits T.
            for (m = l; m + 1 < n; ++m) {
                if (std::fabs(e[m]) <= epsilon * (std::fabs(d[m]) + std::fabs(d[m + 1])))
                    break;
            }
            if (m == l)
                break;
            if (++iterations > max_iterations) {
                throw InternalError("QL iteration did not converge for eigenvalue " +
                                    std::to_string(l));
            }
            // Shift from the leading 2 x 2 block, the eigenvalue closer to d[l].
            double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
            double r = std::sqrt(g * g + 1.0);
            g = d[m] - d[l] + e[l] / (g + std::copysign(r, g));
            double s = 1.0, c = 1.0, p = 0.0;
            bool split = false;
            for (std::size_t i = m; i-- > l;) {
                const double f = s * e[i];
                const double b = c * e[i];
                r = std::sqrt(f * f + g * g);
                e[i + 1] = r;
                if (r == 0.0) {
                    // The chase underflowed: T has split at i; restart on the smaller block.
                    d[i + 1] -= p;
                    e[m] = 0.0;
                    split = true;
                    break;
                }
                s = f / r;
                c = g / r;
                g = d[i + 1] - p;
                r = (d[i] - g) * s + 2.0 * c * b;
                p = s * r;
                d[i + 1] = g + p;
                g = c * r - b;
                rotate_rows(basis, i, c, s);
            }
            if (split)
                continue;
            d[l] -= p;
            e[l] = g;
            e[m] = 0.0;
        } while (m != l);
    }
}

// Orders the eigenvalues ascending, carrying their basis rows along.
void sort_ascending(double* d, AlignedMatrix& basis) {
    const std::size_t n = basis.rows();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        std::size_t lowest = i;
        for (std::size_t j = i + 1; j < n; ++j) {
            if (d[j] < d[lowest])
                lowest = j;
        }
        if (lowest != i) {
            std::swap(d[i], d[lowest]);
            std::swap_ranges(basis.row(i), basis.row(i) + n, basis.row(lowest));
        }
    }
}

void transpose_into(const AlignedMatrix& from, AlignedMatrix& to) {
    const std::size_t n = from.rows();
    for (std::size_t i = 0; i < n; ++i) {
        const double* row = from.row(i);
        for (std::size_t k = 0; k < n; ++k)
            to(k, i) = row[k];
    }
}

} // namespace

void householder_ql_diagonalize_symmetric(const AlignedMatrix& a, AlignedMatrix& work,
                                          AlignedVec64& eigenvalues, AlignedMatrix& eigenvectors) {
    require_eigenproblem_shapes(a, work, eigenvalues, eigenvectors);
    const std::size_t n = a.rows();
    if (n == 0)
        return;
    // The subdiagonal: one vector per thread, grown to the largest basis seen.
    thread_local std::vector<double> subdiagonal;
    if (subdiagonal.size() < n)
        subdiagonal.resize(n);

    if (eigenvectors.data() != a.data())
        std::memcpy(eigenvectors.data(), a.data(), n * n * sizeof(double));
    double* d = eigenvalues.data();
    tridiagonalise(eigenvectors, d, subdiagonal.data());
    transpose_into(eigenvectors, work); // rows of work: the columns of Q
    diagonalise_tridiagonal(d, subdiagonal.data(), work);
    sort_ascending(d, work);
    transpose_into(work, eigenvectors);
}

} // namespace quelm
