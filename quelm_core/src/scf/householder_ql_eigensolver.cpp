// Symmetric eigenproblem by Householder reduction and the implicit QL algorithm.
//
// n − 2 Householder reflections H_k = I − τ_k v_k v_kᵀ bring A to tridiagonal form
// T = Qᵀ A Q, Q = H_0 ⋯ H_(n−3), and their product is accumulated explicitly. QL sweeps
// shifted by the eigenvalues of T's leading 2 x 2 block then drive T's off-diagonal to zero
// by plane rotations, each applied to the accumulated basis, so that its vectors end as the
// eigenvectors of A (Wilkinson & Reinsch, Handbook for Automatic Computation II, tred2 and
// tql2; Golub & Van Loan, Matrix Computations, ch. 8). No library calls: up to about 120
// orbitals this beats LAPACK's drivers, whose call chains and divide-and-conquer
// bookkeeping cost more than the arithmetic.
//
// Every loop that carries the O(n³) work runs along contiguous rows, so that it vectorises:
// the reduction keeps the whole symmetric matrix (twice the flops of one triangle, but each
// update a whole row), Q is accumulated row by row, and the basis is stored one vector per
// row, padded to whole vectors, so that a rotation sweeps two contiguous rows. The portable
// build may assume only SSE2, whose two-wide vectors leave most of the rotation throughput
// unused: on x86-64 processors with AVX2 or AVX-512 the same code, compiled for them (GCC
// builds), is chosen at run time. What remains is the sweeps' chain of square roots and
// divisions, which two interleaved sweeps halve (see diagonalise_tridiagonal).

#include "scf/householder_ql_eigensolver.hpp"

#include "scf/eigensolver.hpp"
#include "types/internal_error.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define QUELM_HAS_VECTOR_CLONES 1
#define QUELM_INLINE_KERNEL inline __attribute__((always_inline))
#else
#define QUELM_HAS_VECTOR_CLONES 0
#define QUELM_INLINE_KERNEL inline
#endif

namespace quelm {

namespace {

// Σ a_i b_i over m elements in eight interleaved partial sums, which the compiler keeps in
// vector registers: a single running sum would wait on each addition in turn.
QUELM_INLINE_KERNEL double sum_of_products(const double* a, const double* b, std::size_t m) {
    constexpr std::size_t lanes = 8;
    double partial[lanes] = {};
    std::size_t i = 0;
    for (; i + lanes <= m; i += lanes) {
        for (std::size_t t = 0; t < lanes; ++t)
            partial[t] += a[i + t] * b[i + t];
    }
    for (; i < m; ++i)
        partial[i % lanes] += a[i] * b[i];
    double sum = 0.0;
    for (const double value : partial)
        sum += value;
    return sum;
}

// The reflection H = I − τ v vᵀ (v[0] = 1) that maps x (length m) onto β e_1, as in LAPACK's
// dlarfg. Returns false, with τ = 0 and β = x[0], when x is already a multiple of e_1.
QUELM_INLINE_KERNEL bool make_reflection(const double* x, std::size_t m, double* v, double& tau,
                                         double& beta) {
    const double alpha = x[0];
    double tail = sum_of_products(x + 1, x + 1, m - 1);
    double norm = std::sqrt(alpha * alpha + tail);
    if (!(tail > std::numeric_limits<double>::min() && norm < 1e150)) {
        // Squares that may have underflowed or may overflow: scale by the largest element.
        double scale = 0.0;
        for (std::size_t i = 0; i < m; ++i)
            scale = std::max(scale, std::fabs(x[i]));
        const double inverse_scale = scale > 0.0 ? 1.0 / scale : 0.0;
        tail = 0.0;
        for (std::size_t i = 1; i < m; ++i)
            tail += (x[i] * inverse_scale) * (x[i] * inverse_scale);
        const double scaled_alpha = alpha * inverse_scale;
        norm = scale * std::sqrt(scaled_alpha * scaled_alpha + tail);
    }
    if (tail == 0.0) {
        tau = 0.0;
        beta = alpha;
        return false;
    }
    beta = alpha >= 0.0 ? -norm : norm; // the sign that avoids cancellation
    tau = (beta - alpha) / beta;
    const double inverse_head = 1.0 / (alpha - beta);
    v[0] = 1.0;
    for (std::size_t i = 1; i < m; ++i)
        v[i] = x[i] * inverse_head;
    return true;
}

// p = τ B v for the trailing block B of z from row and column `first`, as a sum of B's rows.
QUELM_INLINE_KERNEL void multiply_by_rows(const AlignedMatrix& z, std::size_t first, double tau,
                                          const double* v, double* p) {
    const std::size_t m = z.rows() - first;
    std::fill(p, p + m, 0.0);
    for (std::size_t i = 0; i < m; ++i) {
        const double* __restrict b_i = z.row(first + i) + first;
        const double weight = tau * v[i];
        for (std::size_t j = 0; j < m; ++j)
            p[j] += weight * b_i[j];
    }
}

// Reduces the symmetric matrix z (n x n, both triangles) to tridiagonal form: diagonal into
// d, off-diagonal T(k, k+1) into e[k] (e[n−1] = 0). Reflection k leaves its vector v_k
// (v_k[0] = 1 implied) in row k, columns k+2.., of z and its factor in tau[k]; `scratch`
// holds 4n doubles.
//
// Step k updates the trailing block B ← H B H = B − v wᵀ − w vᵀ, with p = τ B v and
// w = p − (τ/2)(pᵀv) v. Its first row, once updated, defines reflection k + 1, so the rows
// after it also feed the next step's product p as they are updated: one pass over the block
// per step. Both p and the update run along rows (B is symmetric, so B v is a sum of rows):
// row dot products would wait on each addition in turn.
QUELM_INLINE_KERNEL void tridiagonalise(AlignedMatrix& z, double* d, double* e, double* tau,
                                        double* scratch) {
    const std::size_t n = z.rows();
    double* p = scratch;
    double* v = scratch + n;
    double* next_p = scratch + 2 * n;
    double* next_v = scratch + 3 * n;
    if (n < 3) {
        for (std::size_t k = 0; k < n; ++k) {
            d[k] = z(k, k);
            e[k] = k + 1 < n ? z(k, k + 1) : 0.0;
        }
        return;
    }
    // Reflection 0 and its product p: the one pass not shared with an update.
    bool reflecting = make_reflection(z.row(0) + 1, n - 1, v, tau[0], e[0]);
    if (reflecting)
        multiply_by_rows(z, 1, tau[0], v, p);
    for (std::size_t k = 0; k + 2 < n; ++k) {
        const std::size_t m = n - k - 1; // order of the trailing block
        d[k] = z(k, k);
        const bool more = k + 3 < n; // reflection k + 1 exists
        bool next_reflecting = false;
        if (!reflecting) {
            // B stays as it is; the next product needs a pass of its own.
            if (more) {
                next_reflecting =
                    make_reflection(z.row(k + 1) + k + 2, m - 1, next_v, tau[k + 1], e[k + 1]);
            }
            if (next_reflecting)
                multiply_by_rows(z, k + 2, tau[k + 1], next_v, next_p);
        } else {
            const double t = tau[k];
            const double half_k = 0.5 * t * sum_of_products(p, v, m);
            double* __restrict w = p;
            for (std::size_t i = 0; i < m; ++i)
                w[i] -= half_k * v[i];
            // The first row, then the reflection it defines.
            double* __restrict b_0 = z.row(k + 1) + k + 1;
            for (std::size_t j = 0; j < m; ++j)
                b_0[j] -= v[0] * w[j] + w[0] * v[j];
            if (more) {
                next_reflecting = make_reflection(b_0 + 1, m - 1, next_v, tau[k + 1], e[k + 1]);
            }
            if (next_reflecting) {
                // Two rows at a time, so that next_p is loaded and stored once per two rows.
                std::fill(next_p, next_p + m - 1, 0.0);
                std::size_t i = 1;
                for (; i + 2 <= m; i += 2) {
                    double* __restrict upper = z.row(k + 1 + i) + k + 1;
                    double* __restrict lower = upper + n;
                    const double v_upper = v[i], w_upper = w[i], v_lower = v[i + 1],
                                 w_lower = w[i + 1];
                    const double weight_upper = tau[k + 1] * next_v[i - 1];
                    const double weight_lower = tau[k + 1] * next_v[i];
                    upper[0] -= v_upper * w[0] + w_upper * v[0];
                    lower[0] -= v_lower * w[0] + w_lower * v[0];
                    for (std::size_t j = 1; j < m; ++j) {
                        const double updated_upper = upper[j] - (v_upper * w[j] + w_upper * v[j]);
                        const double updated_lower = lower[j] - (v_lower * w[j] + w_lower * v[j]);
                        upper[j] = updated_upper;
                        lower[j] = updated_lower;
                        next_p[j - 1] +=
                            weight_upper * updated_upper + weight_lower * updated_lower;
                    }
                }
                for (; i < m; ++i) {
                    double* __restrict b_i = z.row(k + 1 + i) + k + 1;
                    const double v_i = v[i];
                    const double w_i = w[i];
                    const double weight = tau[k + 1] * next_v[i - 1];
                    b_i[0] -= v_i * w[0] + w_i * v[0];
                    for (std::size_t j = 1; j < m; ++j) {
                        const double updated = b_i[j] - (v_i * w[j] + w_i * v[j]);
                        b_i[j] = updated;
                        next_p[j - 1] += weight * updated;
                    }
                }
            } else {
                for (std::size_t i = 1; i < m; ++i) {
                    double* __restrict b_i = z.row(k + 1 + i) + k + 1;
                    const double v_i = v[i];
                    const double w_i = w[i];
                    for (std::size_t j = 0; j < m; ++j)
                        b_i[j] -= v_i * w[j] + w_i * v[j];
                }
            }
            double* stored = z.row(k) + k + 2;
            for (std::size_t i = 1; i < m; ++i)
                stored[i - 1] = v[i];
        }
        std::swap(p, next_p);
        std::swap(v, next_v);
        reflecting = next_reflecting;
    }
    d[n - 2] = z(n - 2, n - 2);
    e[n - 2] = z(n - 2, n - 1);
    d[n - 1] = z(n - 1, n - 1);
    e[n - 1] = 0.0;
}

// q ← Q = H_0 ⋯ H_(n−3), built by left-multiplying the identity with H_(n−3) first: each
// factor then acts on a trailing block whose rows and columns before k + 1 are still those
// of the identity. Left multiplication updates whole rows, M ← M − τ v (vᵀM), with vᵀM a sum
// of rows. `scratch` holds 2n doubles.
QUELM_INLINE_KERNEL void accumulate_reflections(const AlignedMatrix& z, const double* tau,
                                                AlignedMatrix& q, double* scratch) {
    const std::size_t n = z.rows();
    std::memset(q.data(), 0, n * n * sizeof(double));
    for (std::size_t i = 0; i < n; ++i)
        q(i, i) = 1.0;
    double* __restrict w = scratch;
    double* __restrict v = scratch + n;
    for (std::size_t step = 0; step + 2 < n; ++step) {
        const std::size_t k = n - 3 - step;
        if (tau[k] == 0.0)
            continue;
        const std::size_t m = n - k - 1;
        v[0] = 1.0;
        std::memcpy(v + 1, z.row(k) + k + 2, (m - 1) * sizeof(double));
        // Four rows at a time, so that w is loaded and stored once per four rows.
        std::fill(w, w + m, 0.0);
        std::size_t i = 0;
        for (; i + 4 <= m; i += 4) {
            const double* __restrict r0 = q.row(k + 1 + i) + k + 1;
            const double* __restrict r1 = r0 + n;
            const double* __restrict r2 = r1 + n;
            const double* __restrict r3 = r2 + n;
            const double v0 = v[i], v1 = v[i + 1], v2 = v[i + 2], v3 = v[i + 3];
            for (std::size_t j = 0; j < m; ++j)
                w[j] += v0 * r0[j] + v1 * r1[j] + v2 * r2[j] + v3 * r3[j];
        }
        for (; i < m; ++i) {
            const double* __restrict row = q.row(k + 1 + i) + k + 1;
            const double v_i = v[i];
            for (std::size_t j = 0; j < m; ++j)
                w[j] += v_i * row[j];
        }
        i = 0;
        for (; i + 4 <= m; i += 4) {
            double* __restrict r0 = q.row(k + 1 + i) + k + 1;
            double* __restrict r1 = r0 + n;
            double* __restrict r2 = r1 + n;
            double* __restrict r3 = r2 + n;
            const double a0 = tau[k] * v[i], a1 = tau[k] * v[i + 1];
            const double a2 = tau[k] * v[i + 2], a3 = tau[k] * v[i + 3];
            for (std::size_t j = 0; j < m; ++j) {
                const double w_j = w[j];
                r0[j] -= a0 * w_j;
                r1[j] -= a1 * w_j;
                r2[j] -= a2 * w_j;
                r3[j] -= a3 * w_j;
            }
        }
        for (; i < m; ++i) {
            double* __restrict row = q.row(k + 1 + i) + k + 1;
            const double weight = tau[k] * v[i];
            for (std::size_t j = 0; j < m; ++j)
                row[j] -= weight * w[j];
        }
    }
}

// basis ← the columns of q as rows, each padded with zeros to the basis width.
QUELM_INLINE_KERNEL void columns_into_rows(const AlignedMatrix& q, AlignedMatrix& basis) {
    const std::size_t n = q.rows();
    for (std::size_t i = 0; i < n; ++i) {
        const double* row = q.row(i);
        for (std::size_t k = 0; k < n; ++k)
            basis(k, i) = row[k];
    }
    for (std::size_t k = 0; k < n; ++k)
        std::fill(basis.row(k) + n, basis.row(k) + basis.cols(), 0.0);
}

// Rotates rows i and i + 1 of the basis by the plane rotation (c, s), padding included.
QUELM_INLINE_KERNEL void rotate_rows(AlignedMatrix& basis, std::size_t i, double c, double s) {
    double* __restrict upper = basis.row(i);
    double* __restrict lower = basis.row(i + 1);
    const std::size_t n = basis.cols();
    for (std::size_t k = 0; k < n; ++k) {
        const double f = lower[k];
        lower[k] = s * upper[k] + c * f;
        upper[k] = c * upper[k] - s * f;
    }
}

// One implicit QL sweep in flight: the rotation it last made (c, s), the bulge g it carries
// up the diagonal and the shift p it has yet to subtract.
struct Chase {
    double g = 0.0;
    double p = 0.0;
    double s = 1.0;
    double c = 1.0;
};

// Step of a chase at position i: one plane rotation of rows i and i + 1, in T and in the
// basis. Returns false when the bulge vanished exactly (T splits at i: the chase is over).
QUELM_INLINE_KERNEL bool chase_step(Chase& chase, double* d, double* e, AlignedMatrix& basis,
                                    std::size_t i) {
    const double f = chase.s * e[i];
    const double b = chase.c * e[i];
    double r = std::sqrt(f * f + chase.g * chase.g);
    e[i + 1] = r;
    if (r == 0.0) {
        d[i + 1] -= chase.p;
        return false;
    }
    const double inverse_r = 1.0 / r; // one division on the critical path
    chase.s = f * inverse_r;
    chase.c = chase.g * inverse_r;
    const double g = d[i + 1] - chase.p;
    r = (d[i] - g) * chase.s + 2.0 * chase.c * b;
    chase.p = chase.s * r;
    d[i + 1] = g + chase.p;
    chase.g = chase.c * r - b;
    rotate_rows(basis, i, chase.c, chase.s);
    return true;
}

// A chase that reached the top of its block hands its shift to d[l].
QUELM_INLINE_KERNEL void finish_chase(const Chase& chase, double* d, double* e, std::size_t l) {
    d[l] -= chase.p;
    e[l] = chase.g;
}

// Implicit QL on the tridiagonal (d, e), e[i] = T(i, i+1): eigenvalues into d, each rotation
// applied to the rows of `basis` (one basis vector per row). Returns false if an eigenvalue
// failed to converge in `max_iterations` sweeps; its index is then in `failed`.
//
// Each step of a sweep waits on a square root and a division of the step before, so one
// sweep leaves most of the processor idle. Two sweeps therefore run interleaved, the second
// one position behind the first, on the two eigenvalues of T's leading 2 x 2 block as shifts
// (the closer one to d[l], Wilkinson's, first): every step of the second reads only what
// the first has finished with, so the result is that of the two sweeps one after the other.
constexpr int max_iterations = 60;

QUELM_INLINE_KERNEL bool diagonalise_tridiagonal(double* d, double* e, AlignedMatrix& basis,
                                                 std::size_t& failed) {
    const std::size_t n = basis.rows();
    // An off-diagonal element below rounding of T's norm is negligible. (Measured against its
    // own diagonal neighbours instead, it could never become negligible next to eigenvalues
    // at zero, such as the rigid-body modes of a Hessian.)
    double norm = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        norm =
            std::max(norm, std::fabs(d[i]) + std::fabs(e[i]) + (i > 0 ? std::fabs(e[i - 1]) : 0.0));
    const double negligible = std::numeric_limits<double>::epsilon() * norm;
    for (std::size_t l = 0; l < n; ++l) {
        int iterations = 0;
        for (;;) {
            // The first negligible off-diagonal element at or below l splits T.
            std::size_t m = l;
            for (; m + 1 < n; ++m) {
                if (std::fabs(e[m]) <= negligible)
                    break;
            }
            if (m == l)
                break;
            // On a 2 x 2 or 3 x 3 block a second sweep would mostly wait; an eigenvalue that
            // resists paired sweeps gets Wilkinson's single shift, whose convergence is proven.
            const bool paired = m - l >= 3 && iterations < max_iterations / 2;
            iterations += paired ? 2 : 1;
            if (iterations > max_iterations) {
                failed = l;
                return false;
            }
            // The eigenvalues of the leading 2 x 2 block are d[l] + e[l] (g ∓ r), r of g's
            // sign; the closer one, with 1/(g + r) = r − g, is written without cancellation.
            const double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
            const double r = std::copysign(std::sqrt(g * g + 1.0), g);
            const double wilkinson_shift = d[l] - e[l] / (g + r);
            const double other_shift = d[l] + e[l] * (g + r);
            Chase first{d[m] - wilkinson_shift};
            bool first_running = chase_step(first, d, e, basis, m - 1);
            if (first_running && m - 1 == l)
                finish_chase(first, d, e, l);
            if (!paired) {
                for (std::size_t i = m - 1; first_running && i-- > l;) {
                    first_running = chase_step(first, d, e, basis, i);
                    if (first_running && i == l)
                        finish_chase(first, d, e, l);
                }
                e[m] = 0.0;
                continue;
            }
            Chase second{d[m] - other_shift};
            bool second_running = true;
            for (std::size_t i = m - 1; second_running || first_running; --i) {
                if (first_running && i > l) {
                    first_running = chase_step(first, d, e, basis, i - 1);
                    if (first_running && i - 1 == l)
                        finish_chase(first, d, e, l);
                }
                if (second_running) {
                    second_running = chase_step(second, d, e, basis, i);
                    if (second_running && i == l)
                        finish_chase(second, d, e, l);
                }
                if (i == l)
                    break;
            }
            e[m] = 0.0;
        }
    }
    return true;
}

// The whole decomposition, unsorted: z holds the symmetric input and is destroyed, q (n x n)
// is overwritten, and `basis` (n rows, at least n columns) ends with one eigenvector per row,
// eigenvalues into d. `scratch` holds 6n doubles.
QUELM_INLINE_KERNEL bool decompose(AlignedMatrix& z, double* d, AlignedMatrix& q,
                                   AlignedMatrix& basis, double* scratch, std::size_t& failed) {
    const std::size_t n = z.rows();
    double* e = scratch;
    double* tau = scratch + n;
    tridiagonalise(z, d, e, tau, scratch + 2 * n);
    accumulate_reflections(z, tau, q, scratch + 2 * n);
    columns_into_rows(q, basis); // the rows of Qᵀ: the starting basis
    return diagonalise_tridiagonal(d, e, basis, failed);
}

bool decompose_portable(AlignedMatrix& z, double* d, AlignedMatrix& q, AlignedMatrix& basis,
                        double* scratch, std::size_t& failed) {
    return decompose(z, d, q, basis, scratch, failed);
}

#if QUELM_HAS_VECTOR_CLONES
__attribute__((target("avx2,fma"))) bool decompose_avx2(AlignedMatrix& z, double* d,
                                                        AlignedMatrix& q, AlignedMatrix& basis,
                                                        double* scratch, std::size_t& failed) {
    return decompose(z, d, q, basis, scratch, failed);
}

// 512-bit vectors halve the rotation work again (their width is otherwise left to the tuning,
// which prefers 256 bits).
__attribute__((target("avx512f,avx512vl,avx512dq,fma,prefer-vector-width=512"))) bool
decompose_avx512(AlignedMatrix& z, double* d, AlignedMatrix& q, AlignedMatrix& basis,
                 double* scratch, std::size_t& failed) {
    return decompose(z, d, q, basis, scratch, failed);
}

#endif

// The widest instruction set of this processor, found once.
QlInstructionSet processor_instruction_set() {
#if QUELM_HAS_VECTOR_CLONES
    static const QlInstructionSet set = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
            __builtin_cpu_supports("avx512dq"))
            return QlInstructionSet::avx512;
        if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
            return QlInstructionSet::avx2;
        return QlInstructionSet::portable;
    }();
    return set;
#else
    return QlInstructionSet::portable;
#endif
}

thread_local std::optional<QlInstructionSet> chosen_instruction_set;

bool decompose_on_this_processor(AlignedMatrix& z, double* d, AlignedMatrix& q,
                                 AlignedMatrix& basis, double* scratch, std::size_t& failed) {
    switch (chosen_instruction_set.value_or(processor_instruction_set())) {
#if QUELM_HAS_VECTOR_CLONES
    case QlInstructionSet::avx512:
        return decompose_avx512(z, d, q, basis, scratch, failed);
    case QlInstructionSet::avx2:
        return decompose_avx2(z, d, q, basis, scratch, failed);
#endif
    default:
        return decompose_portable(z, d, q, basis, scratch, failed);
    }
}

// Orders the eigenvalues ascending, carrying their basis rows along.
void sort_ascending(double* d, AlignedMatrix& basis) {
    const std::size_t n = basis.rows();
    const std::size_t width = basis.cols();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        std::size_t lowest = i;
        for (std::size_t j = i + 1; j < n; ++j) {
            if (d[j] < d[lowest])
                lowest = j;
        }
        if (lowest != i) {
            std::swap(d[i], d[lowest]);
            std::swap_ranges(basis.row(i), basis.row(i) + width, basis.row(lowest));
        }
    }
}

// eigenvectors ← the basis rows as columns, without their padding.
void rows_into_columns(const AlignedMatrix& basis, AlignedMatrix& eigenvectors) {
    const std::size_t n = eigenvectors.rows();
    for (std::size_t k = 0; k < n; ++k) {
        const double* row = basis.row(k);
        for (std::size_t i = 0; i < n; ++i)
            eigenvectors(i, k) = row[i];
    }
}

// z ← the symmetric matrix whose lower triangle is that of a (a may be z itself).
void symmetric_copy_of_lower(const AlignedMatrix& a, AlignedMatrix& z) {
    const std::size_t n = a.rows();
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j <= i; ++j) {
            const double value = a(i, j);
            z(i, j) = value;
            z(j, i) = value;
        }
    }
}

} // namespace

void householder_ql_diagonalize_symmetric(const AlignedMatrix& a, AlignedMatrix& work,
                                          AlignedVec64& eigenvalues, AlignedMatrix& eigenvectors) {
    require_eigenproblem_shapes(a, work, eigenvalues, eigenvectors);
    const std::size_t n = a.rows();
    if (n == 0)
        return;
    // Off-diagonal, reflection factors and two vectors, and the basis whose rows the QL
    // rotations mix, padded to a whole number of 512-bit vectors so that no rotation ends in
    // a scalar remainder: per thread, kept for the next call of the same size.
    thread_local std::vector<double> scratch;
    thread_local AlignedMatrix basis;
    if (scratch.size() < 6 * n)
        scratch.resize(6 * n);
    const std::size_t width = (n + 7) / 8 * 8;
    if (basis.rows() != n || basis.cols() != width)
        basis = AlignedMatrix(n, width);

    symmetric_copy_of_lower(a, eigenvectors);
    std::size_t failed = 0;
    if (!decompose_on_this_processor(eigenvectors, eigenvalues.data(), work, basis, scratch.data(),
                                     failed)) {
        throw InternalError("QL iteration did not converge for eigenvalue " +
                            std::to_string(failed));
    }
    sort_ascending(eigenvalues.data(), basis);
    rows_into_columns(basis, eigenvectors);
}

std::vector<QlInstructionSet> runnable_ql_instruction_sets() {
    std::vector<QlInstructionSet> sets{QlInstructionSet::portable};
    const QlInstructionSet widest = processor_instruction_set();
    if (widest != QlInstructionSet::portable)
        sets.push_back(QlInstructionSet::avx2);
    if (widest == QlInstructionSet::avx512)
        sets.push_back(QlInstructionSet::avx512);
    return sets;
}

ScopedQlInstructionSet::ScopedQlInstructionSet(QlInstructionSet set)
    : previous_(chosen_instruction_set) {
    chosen_instruction_set = set;
}

ScopedQlInstructionSet::~ScopedQlInstructionSet() {
    chosen_instruction_set = previous_;
}

} // namespace quelm
