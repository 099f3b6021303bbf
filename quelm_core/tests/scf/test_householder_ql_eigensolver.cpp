#include "fixtures.hpp"
#include "scf/householder_ql_eigensolver.hpp"
#include "scf/lapack_eigensolver.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace quelm {
namespace {

// Largest |A v_k − λ_k v_k| and |VᵀV − I| element: an eigendecomposition is exact when both
// are at rounding level, whatever basis it picks inside a degenerate eigenspace.
struct Defects {
    double residual = 0.0;
    double orthonormality = 0.0;
};

Defects defects_of(const AlignedMatrix& a, const AlignedVec64& values,
                   const AlignedMatrix& vectors) {
    const std::size_t n = a.rows();
    Defects d;
    for (std::size_t k = 0; k < n; ++k) {
        for (std::size_t i = 0; i < n; ++i) {
            double av = 0.0;
            for (std::size_t j = 0; j < n; ++j)
                av += a(i, j) * vectors(j, k);
            d.residual = std::max(d.residual, std::fabs(av - values[k] * vectors(i, k)));
        }
        for (std::size_t l = 0; l < n; ++l) {
            double overlap = 0.0;
            for (std::size_t i = 0; i < n; ++i)
                overlap += vectors(i, k) * vectors(i, l);
            d.orthonormality = std::max(d.orthonormality, std::fabs(overlap - (k == l)));
        }
    }
    return d;
}

// V diag(λ) Vᵀ for a chosen spectrum and random orthonormal V: a symmetric matrix with
// exactly that spectrum, degeneracies included.
AlignedMatrix with_spectrum(const std::vector<double>& spectrum, unsigned seed) {
    const std::size_t n = spectrum.size();
    const AlignedMatrix v = fixtures::random_orthonormal_orbitals(n, seed);
    AlignedMatrix a(n, n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            double sum = 0.0;
            for (std::size_t k = 0; k < n; ++k)
                sum += v(i, k) * spectrum[k] * v(j, k);
            a(i, j) = sum;
        }
    }
    // Exact symmetry, as the Fock matrices that reach the kernel have.
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < i; ++j)
            a(j, i) = a(i, j);
    }
    return a;
}

// Every compiled copy of the kernel this processor can run (portable, AVX2, AVX-512).
TEST(HouseholderQlEigensolver, DecomposesRandomMatricesLikeLapack) {
    for (const QlInstructionSet set : runnable_ql_instruction_sets()) {
        SCOPED_TRACE(static_cast<int>(set));
        const ScopedQlInstructionSet on_this_set(set);
        std::mt19937 generator(23);
        for (const std::size_t n : {1u, 2u, 3u, 4u, 5u, 7u, 16u, 20u, 39u, 64u, 81u, 104u, 119u}) {
            SCOPED_TRACE(n);
            const AlignedMatrix a = fixtures::random_symmetric_matrix(n, generator);
            AlignedMatrix work(n, n), vectors(n, n), lapack_vectors(n, n);
            AlignedVec64 values(n), lapack_values(n);
            householder_ql_diagonalize_symmetric(a, work, values, vectors);
            lapack_diagonalize_symmetric(a, work, lapack_values, lapack_vectors);
            const Defects d = defects_of(a, values, vectors);
            EXPECT_LT(d.residual, 1e-13);
            EXPECT_LT(d.orthonormality, 1e-13);
            for (std::size_t k = 0; k < n; ++k) {
                EXPECT_NEAR(values[k], lapack_values[k], 1e-13) << k;
                if (k > 0) {
                    EXPECT_LE(values[k - 1], values[k]);
                }
            }
        }
    }
}

// Exact degeneracies, a spectrum spanning twelve orders of magnitude, and matrices that need
// no reflection or no rotation (diagonal, tridiagonal, zero).
TEST(HouseholderQlEigensolver, HandlesDegenerateGradedAndStructuredMatrices) {
    struct Case {
        std::string name;
        AlignedMatrix a;
    };
    std::vector<Case> cases;
    cases.push_back({"triply degenerate", with_spectrum({-2, 1, 1, 1, 3, 3, 5, -2, 0}, 5)});
    cases.push_back({"graded", with_spectrum({1e-6, 1e6, -1e-3, 1e3, 1.0, -1e6}, 6)});
    AlignedMatrix diagonal(5, 5);
    for (std::size_t i = 0; i < 5; ++i)
        diagonal(i, i) = 3.0 - static_cast<double>(i % 3);
    cases.push_back({"diagonal with repeats", diagonal});
    AlignedMatrix tridiagonal(12, 12);
    for (std::size_t i = 0; i < 12; ++i) {
        tridiagonal(i, i) = 2.0;
        if (i + 1 < 12) {
            tridiagonal(i, i + 1) = -1.0;
            tridiagonal(i + 1, i) = -1.0;
        }
    }
    cases.push_back({"second-difference tridiagonal", tridiagonal});
    cases.push_back({"zero", AlignedMatrix(4, 4)});
    // Long blocks, where two QL sweeps run interleaved: a spectrum of five levels, each
    // eight-fold, one cluster split only at 1e-10, and two uncoupled tridiagonal blocks, whose
    // off-diagonal is already negligible between them.
    std::vector<double> levels(40), cluster(48);
    for (std::size_t k = 0; k < levels.size(); ++k)
        levels[k] = static_cast<double>(k % 5) - 2.0;
    for (std::size_t k = 0; k < cluster.size(); ++k)
        cluster[k] =
            k < 24 ? 1.0 + 1e-10 * static_cast<double>(k) : -3.0 + 0.1 * static_cast<double>(k);
    cases.push_back({"five eight-fold levels", with_spectrum(levels, 7)});
    // A mass-weighted Hessian: six rigid-body modes at zero beside vibrations of hundreds.
    for (unsigned seed = 20; seed < 30; ++seed) {
        cases.push_back(
            {"six zero modes, seed " + std::to_string(seed),
             with_spectrum({0, 0, 0, 0, 0, 0, 102.7, 113.2, 154.8, 272.6, 580.4, 603.1}, seed)});
    }
    cases.push_back({"tight cluster", with_spectrum(cluster, 8)});
    AlignedMatrix two_blocks(30, 30);
    for (std::size_t i = 0; i < 30; ++i) {
        two_blocks(i, i) = i < 13 ? 2.0 : -1.0;
        if (i + 1 < 30 && i != 12) {
            two_blocks(i, i + 1) = i < 13 ? -1.0 : 0.5;
            two_blocks(i + 1, i) = two_blocks(i, i + 1);
        }
    }
    cases.push_back({"two uncoupled tridiagonal blocks", two_blocks});
    // Reductions that stop and resume: a dense block before or after a diagonal one.
    std::mt19937 generator(9);
    const AlignedMatrix dense = fixtures::random_symmetric_matrix(10, generator);
    for (const bool dense_first : {true, false}) {
        AlignedMatrix mixed(18, 18);
        const std::size_t offset = dense_first ? 0 : 8;
        for (std::size_t i = 0; i < 10; ++i) {
            for (std::size_t j = 0; j < 10; ++j)
                mixed(offset + i, offset + j) = dense(i, j);
        }
        for (std::size_t i = 0; i < 8; ++i) {
            const std::size_t k = dense_first ? 10 + i : i;
            mixed(k, k) = 0.5 * static_cast<double>(i) - 1.0;
        }
        cases.push_back(
            {dense_first ? "dense block, then diagonal" : "diagonal, then dense block", mixed});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t n = c.a.rows();
        AlignedMatrix work(n, n), vectors(n, n);
        AlignedVec64 values(n);
        householder_ql_diagonalize_symmetric(c.a, work, values, vectors);
        double scale = 1.0;
        for (std::size_t k = 0; k < c.a.size(); ++k)
            scale = std::max(scale, std::fabs(c.a.data()[k]));
        const Defects d = defects_of(c.a, values, vectors);
        EXPECT_LT(d.residual, 1e-13 * scale);
        EXPECT_LT(d.orthonormality, 1e-13);
        EXPECT_TRUE(std::is_sorted(values.data(), values.data() + n));
    }
    // The second-difference matrix of order n has the closed-form spectrum
    // 2 − 2 cos(kπ/(n + 1)), with eigenvector components sin(jkπ/(n + 1)); at 60 the QL
    // sweeps run paired, on a matrix that needs no reflection.
    for (const std::size_t n : {12u, 60u}) {
        SCOPED_TRACE(n);
        AlignedMatrix second_difference(n, n), work(n, n), vectors(n, n);
        for (std::size_t i = 0; i < n; ++i) {
            second_difference(i, i) = 2.0;
            if (i + 1 < n) {
                second_difference(i, i + 1) = -1.0;
                second_difference(i + 1, i) = -1.0;
            }
        }
        AlignedVec64 values(n);
        householder_ql_diagonalize_symmetric(second_difference, work, values, vectors);
        const double angle = std::numbers::pi / static_cast<double>(n + 1);
        for (std::size_t k = 1; k <= n; ++k) {
            EXPECT_NEAR(values[k - 1], 2.0 - 2.0 * std::cos(static_cast<double>(k) * angle), 1e-14);
            // |⟨v_k, sin(j k π/(n+1))⟩| = |sin| norm: the vector up to its sign.
            double overlap = 0.0, norm = 0.0;
            for (std::size_t j = 1; j <= n; ++j) {
                const double exact = std::sin(static_cast<double>(j * k) * angle);
                overlap += vectors(j - 1, k - 1) * exact;
                norm += exact * exact;
            }
            EXPECT_NEAR(std::fabs(overlap), std::sqrt(norm), 1e-11) << k;
        }
    }
}

// The storage rules the entry point relies on: the work matrix may be the input, and so may
// the eigenvectors, with the same result.
TEST(HouseholderQlEigensolver, AcceptsTheInputAsWorkOrAsEigenvectorStorage) {
    std::mt19937 generator(3);
    const std::size_t n = 24;
    const AlignedMatrix a = fixtures::random_symmetric_matrix(n, generator);
    AlignedMatrix work(n, n), vectors(n, n);
    AlignedVec64 values(n), values_again(n);
    householder_ql_diagonalize_symmetric(a, work, values, vectors);

    AlignedMatrix as_work = a, more_vectors(n, n);
    householder_ql_diagonalize_symmetric(as_work, as_work, values_again, more_vectors);
    EXPECT_EQ(std::memcmp(more_vectors.data(), vectors.data(), n * n * sizeof(double)), 0);

    AlignedMatrix as_vectors = a;
    householder_ql_diagonalize_symmetric(as_vectors, work, values_again, as_vectors);
    EXPECT_EQ(std::memcmp(as_vectors.data(), vectors.data(), n * n * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(values_again.data(), values.data(), n * sizeof(double)), 0);
}

} // namespace
} // namespace quelm
