#include "karvel/orthonormality.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace quelm {
namespace {

double lmo_dot(const Lmo& x, const Lmo& y) {
    double sum = 0.0;
    for (std::size_t p = 0; p < x.ao_indices.size(); ++p) {
        for (std::size_t q = 0; q < y.ao_indices.size(); ++q) {
            if (x.ao_indices[p] == y.ao_indices[q])
                sum += x.coeffs[p] * y.coeffs[q];
        }
    }
    return sum;
}

Lmo sparse_lmo(std::vector<std::size_t> aos, std::vector<double> coeffs) {
    Lmo lmo;
    lmo.ao_indices = std::move(aos);
    lmo.coeffs = std::move(coeffs);
    return lmo;
}

// Newton–Schulz corrects overlaps down to a thousandth of the coefficient floor: smaller
// ones left behind move the energy of a large system by more than the SCF tolerance.
TEST(LmoOrthonormality, RemovesOverlapsDownToAThousandthOfTheFloor) {
    const double floor = 1e-6;
    const double overlap = 5e-9; // between floor/1000 and floor/100
    const double t = 0.3;
    const double u = t - overlap; // ⟨φ_0|φ_1⟩ = sin(t − u)
    std::vector<Lmo> occupied = {
        sparse_lmo({0, 1}, {std::cos(t), std::sin(t)}),
        sparse_lmo({0, 1}, {-std::sin(u), std::cos(u)}),
    };
    ASSERT_NEAR(lmo_dot(occupied[0], occupied[1]), overlap, 1e-15);
    orthogonalize_occupied_lmos(2, occupied, {floor});
    EXPECT_LE(std::abs(lmo_dot(occupied[0], occupied[1])), floor / 1000);
}

// Overlapping LMOs over shared AOs: the orthonormalisation must reach S = 1 and keep the
// span (each new LMO stays in the old ones' AOs), and the projection must leave virtuals
// orthogonal to every occupied LMO and normalised, including one that only meets an
// occupied LMO through that LMO's tail.
TEST(LmoOrthonormality, OrthonormalisesOccupiedAndProjectsThemOutOfTheVirtuals) {
    std::vector<Lmo> occupied = {
        sparse_lmo({0, 1, 2}, {0.8, 0.5, 0.2}),
        sparse_lmo({1, 2, 3}, {0.3, 0.9, 0.1}),
        sparse_lmo({3, 4}, {0.7, 0.6}),
    };
    orthogonalize_occupied_lmos(7, occupied, {1e-12});
    for (std::size_t i = 0; i < occupied.size(); ++i) {
        for (std::size_t j = 0; j < occupied.size(); ++j)
            EXPECT_NEAR(lmo_dot(occupied[i], occupied[j]), i == j ? 1.0 : 0.0, 1e-12);
        EXPECT_LE(occupied[i].ao_indices.back(), 4u);
    }

    std::vector<Lmo> virtual_lmos = {
        sparse_lmo({0, 1, 5}, {0.6, -0.7, 0.4}),
        sparse_lmo({4, 6}, {0.5, 0.8}),
    };
    project_out_occupied(7, occupied, virtual_lmos, {1e-12});
    for (const Lmo& a : virtual_lmos) {
        EXPECT_NEAR(lmo_dot(a, a), 1.0, 1e-12);
        for (const Lmo& i : occupied)
            EXPECT_NEAR(lmo_dot(a, i), 0.0, 1e-12);
    }
}

// A coefficient the virtual already holds survives the projection down to the lower
// floor, while one the projection brings in must pass the floor itself: cutting held
// tails at the full floor lets the next sweep grow them back, so the supports churn in
// every iteration.
TEST(LmoOrthonormality, ProjectionKeepsHeldCoefficientsDownToTheLowerFloor) {
    const double floor = 1e-3; // the lower floor is retained_coefficient_fraction of it
    const std::vector<Lmo> occupied = {sparse_lmo({0, 1}, {0.6, 0.8})};
    // AO 0 keeps 0.64 of 1.04e-3; AO 1 gets −0.48·1.04e-3 ≈ −5e-4 (new, under the floor);
    // AO 3 holds 5e-4 (over the lower floor) and AO 4 5e-5 (under it).
    std::vector<Lmo> virtual_lmos = {sparse_lmo({0, 2, 3, 4}, {1.04e-3, 1.0, 5e-4, 5e-5})};
    project_out_occupied(5, occupied, virtual_lmos, {floor});
    EXPECT_EQ(virtual_lmos[0].ao_indices, (std::vector<std::size_t>{0, 2, 3}));
}

// Overlaps with occupied LMOs are removed above 3 % of the floor and left below it: what
// they move in a coupling, even summed over the occupied LMOs a virtual meets, is under
// the rotation threshold.
TEST(LmoOrthonormality, ProjectionLeavesOverlapsTooSmallToMoveACoupling) {
    const double floor = 1e-3; // overlaps are left up to 3e-5
    const std::vector<Lmo> occupied = {sparse_lmo({0}, {1.0}), sparse_lmo({1, 3}, {0.6, 0.8})};
    // Overlap 2e-4 with the first occupied LMO and 0.6·2.5e-3 − 0.8·1.85e-3 = 2e-5 with
    // the second, from held coefficients (over the lower floor, 1e-4).
    std::vector<Lmo> virtual_lmos = {sparse_lmo({0, 1, 2, 3}, {2e-4, 2.5e-3, 1.0, -1.85e-3})};
    project_out_occupied(4, occupied, virtual_lmos, {floor});
    EXPECT_EQ(virtual_lmos[0].ao_indices, (std::vector<std::size_t>{1, 2, 3}));
    EXPECT_NEAR(lmo_dot(virtual_lmos[0], virtual_lmos[0]), 1.0, 1e-12);
    EXPECT_NEAR(lmo_dot(virtual_lmos[0], occupied[1]), 2e-5, 1e-9);
}

// A correction walks the occupied LMO from its largest coefficient down and stops where
// its terms become too small to matter: here the tail comes first in AO order, and the
// overlap must still go, carried by the core.
TEST(LmoOrthonormality, ProjectionRemovesOverlapsThroughTheCoreOfALongTail) {
    const double floor = 1e-3;
    std::vector<std::size_t> aos;
    std::vector<double> occupied_coeffs;
    std::vector<double> virtual_coeffs;
    for (std::size_t mu = 0; mu < 10;
         ++mu) { // tails: 1e-6 on the occupied, held 2e-4 on the virtual
        aos.push_back(mu);
        occupied_coeffs.push_back(1e-6);
        virtual_coeffs.push_back(2e-4);
    }
    aos.push_back(10);
    occupied_coeffs.push_back(std::sqrt(1.0 - 10 * 1e-12));
    virtual_coeffs.push_back(0.05);
    const std::vector<Lmo> occupied = {sparse_lmo(aos, occupied_coeffs)};
    aos.push_back(11);
    virtual_coeffs.push_back(std::sqrt(1.0 - 0.05 * 0.05 - 10 * 4e-8));
    std::vector<Lmo> virtual_lmos = {sparse_lmo(aos, virtual_coeffs)};
    project_out_occupied(12, occupied, virtual_lmos, {floor});
    EXPECT_LT(std::abs(lmo_dot(virtual_lmos[0], occupied[0])), 1e-8);
    EXPECT_NEAR(lmo_dot(virtual_lmos[0], virtual_lmos[0]), 1.0, 1e-12);
    EXPECT_EQ(virtual_lmos[0].ao_indices.size(), 11U); // the held tail stays, AO 10 is gone
}

} // namespace
} // namespace quelm
