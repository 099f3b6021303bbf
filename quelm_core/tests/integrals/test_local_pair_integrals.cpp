/*
 * Tests the local-frame pair integrals against the molecular-frame ones, and the tilt generators
 * against the orbital rotation. Each case builds a two-atom molecule and computes both records and
 * the rotation for its axis. It turns the local two-electron integrals into molecular axes one
 * atom at a time and compares them element by element, together with the one-electron terms of
 * each side. A second test differentiates the 9×9 rotation numerically under small tilts of the
 * axis and checks the result against the generators.
 */
#include "fixtures.hpp"
#include "integrals/d_orbitals.hpp"
#include "integrals/local_pair_integrals.hpp"
#include "integrals/multipoles.hpp"
#include "parameters/models.hpp"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quelm {
namespace {

// The molecular and local records of one pair, plus the rotation that links their frames.
struct Records {
    DiatomicPairIntegrals molecular;
    DiatomicPairIntegrals local;
    DOrbitalRotation3D rotation;
};

// The molecular record of a two-atom molecule (the later atom is A) and its local record.
Records records_of(const fixtures::Molecule& molecule, const ParameterModel& model) {
    const MolecularBatch batch = fixtures::make_batch(molecule, model);
    const auto params = [&](std::size_t atom) {
        return DerivedMultipoleParams::from_element(*model.get_element(batch.atomic_numbers[atom]));
    };
    // The vector points from atom 1 (A) to atom 0 (B), and the same vector sets the rotation.
    const double dx = batch.coords_x[0] - batch.coords_x[1];
    const double dy = batch.coords_y[0] - batch.coords_y[1];
    const double dz = batch.coords_z[0] - batch.coords_z[1];
    const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
    Records records;
    const std::vector<std::optional<PairAtom>> atoms = derive_pair_atoms(batch, model);
    // The core charges follow the same order: A is atom 1 and B is atom 0.
    const double z_a = model.get_element(batch.atomic_numbers[1])->core_charge;
    const double z_b = model.get_element(batch.atomic_numbers[0])->core_charge;
    compute_diatomic_pair_integrals(batch, model, 1, 0, params(1), params(0), z_a, z_b, dx, dy, dz,
                                    records.molecular);
    // The local record gets only the distance; its orientation is carried entirely by the
    // rotation.
    compute_local_pair_integrals(batch, model, 1, 0, *atoms[1], *atoms[0], r, records.local);
    records.rotation = DOrbitalRotation3D::new_rotation(dx, dy, dz, r);
    return records;
}

// Σ_ab T_μa·T_νb·x(ab) over both orders of a and b: one atom's pair values x (lower-triangle
// order) in the molecular orbitals.
double turned_pair(const std::vector<double>& x, const DOrbitalRotation3D& rotation, std::size_t n,
                   std::size_t mu, std::size_t nu) {
    // Rows of t have stride 9 whatever n is, so only the first n columns are read. Because
    // orbital_pair_index is symmetric, looping over all a and b covers both orders. Example: for n
    // = 1 the sum is t[9μ]·t[9ν]·x[0].
    double sum = 0.0;
    for (std::size_t a = 0; a < n; ++a)
        for (std::size_t b = 0; b < n; ++b)
            sum += rotation.t[mu * 9 + a] * rotation.t[nu * 9 + b] * x[orbital_pair_index(a, b)];
    return sum;
}

// The local records turned into the molecular axes are the molecular records: every
// model feature (feathering, PM7's shell correction, d data or not) acts before the rotation.
TEST(LocalPairIntegrals, TurnedIntoMolecularAxesGiveTheMolecularRecord) {
    const fixtures::Pm6WithDerivedDData feathered(true);
    struct Case {
        const char* name;
        const ParameterModel& model;
        fixtures::Molecule molecule;
    };
    // A direction with all three components nonzero, so no special-case frame is hit.
    const Coordinate general = {1.3, -0.9, 1.1};
    // B goes at to_b and A at the origin, matching records_of's convention that the later atom is
    // A.
    const auto pair = [&](std::uint8_t z_b, std::uint8_t z_a, const Coordinate& to_b) {
        return fixtures::Molecule{{z_b, z_a}, {to_b, {0.0, 0.0, 0.0}}};
    };
    // The cases include an axis along −z (the special-case frame), O–P in both orders to swap
    // which atom carries d orbitals, PM7-like feathering, and s-only H–H.
    const Case cases[] = {
        {"PM6 Cl-S", pm6_model(), pair(17, 16, general)},
        {"PM6 Cl-S along -z", pm6_model(), pair(17, 16, {0.0, 0.0, -2.05})},
        {"PM6 O-P", pm6_model(), pair(8, 15, general)},
        {"PM6 P-O", pm6_model(), pair(15, 8, general)},
        {"PM6 H-Br", pm6_model(), pair(1, 35, {0.2, 1.4, -0.3})},
        {"PM7-like Cl-S", feathered, pair(17, 16, general)},
        {"PM7-like O-S", feathered, pair(8, 16, {-0.5, 0.9, 1.0})},
        {"AM1 O-C", am1_model(), pair(8, 6, general)},
        {"PM7 H-C", pm7_model(), pair(1, 6, {0.6, -0.7, 0.5})},
        {"PM7 H-H", pm7_model(), pair(1, 1, {0.6, -0.1, 0.2})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Records records = records_of(c.molecule, c.model);
        const DiatomicPairIntegrals& local = records.local;
        const std::size_t n_a = local.n_orbitals_a;
        const std::size_t n_b = local.n_orbitals_b;
        const std::size_t pairs_b = orbital_pair_count(n_b);
        ASSERT_EQ(local.w.size(), records.molecular.w.size());
        // B's side first: half[(ab)][λσ] = Σ_cd T_λc·T_σd·w(ab|cd).
        std::vector<double> half(orbital_pair_count(n_a) * pairs_b);
        std::vector<double> row(pairs_b);
        // Each row p holds the B-side pairs for one A pair; the rotation is applied to B's indices
        // first.
        for (std::size_t p = 0; p < orbital_pair_count(n_a); ++p) {
            row.assign(local.w.begin() + p * pairs_b, local.w.begin() + (p + 1) * pairs_b);
            for (std::size_t lambda = 0; lambda < n_b; ++lambda)
                for (std::size_t sigma = 0; sigma <= lambda; ++sigma)
                    half[p * pairs_b + orbital_pair_index(lambda, sigma)] =
                        turned_pair(row, records.rotation, n_b, lambda, sigma);
        }
        // With B fixed at q, the column over A pairs is turned with A's rotation, which completes
        // (μν|λσ).
        std::vector<double> column(orbital_pair_count(n_a));
        for (std::size_t q = 0; q < pairs_b; ++q) {
            for (std::size_t p = 0; p < column.size(); ++p)
                column[p] = half[p * pairs_b + q];
            for (std::size_t mu = 0; mu < n_a; ++mu) {
                for (std::size_t nu = 0; nu <= mu; ++nu) {
                    const double expected =
                        records.molecular.w[orbital_pair_index(mu, nu) * pairs_b + q];
                    // The tolerance is relative: 1e-11·(1 + |expected|) scales with the integral's
                    // size.
                    EXPECT_NEAR(turned_pair(column, records.rotation, n_a, mu, nu), expected,
                                1e-11 * (1.0 + std::fabs(expected)))
                        << mu << nu << " | " << q;
                }
            }
        }
        // e1b belongs to A's orbitals and e2a to B's, so each is turned with its own atom's
        // orbital count.
        for (std::size_t mu = 0; mu < n_a; ++mu)
            for (std::size_t nu = 0; nu <= mu; ++nu)
                EXPECT_NEAR(turned_pair(local.e1b, records.rotation, n_a, mu, nu),
                            records.molecular.e1b[orbital_pair_index(mu, nu)], 1e-11);
        for (std::size_t mu = 0; mu < n_b; ++mu)
            for (std::size_t nu = 0; nu <= mu; ++nu)
                EXPECT_NEAR(turned_pair(local.e2a, records.rotation, n_b, mu, nu),
                            records.molecular.e2a[orbital_pair_index(mu, nu)], 1e-11);
    }
}

// T(axis tilted by ±ε) against T·(1 ± ε·g). The frame the rotation picks for a direction
// tilts with it towards x̂ for any direction off the z axis, and towards ŷ for a direction in
// the xy plane (x̂ stays along −z there).
TEST(LocalPairIntegrals, TiltGeneratorsAreTheDerivativesOfTheOrbitalRotation) {
    struct Case {
        int direction;
        Coordinate axis;
    };
    // Direction 0 is used on two general axes and direction 1 on an axis in the xy plane, where z
    // = 0.
    const Case cases[] = {{0, {0.48, -0.6, 0.64}}, {0, {-0.3, 0.2, -0.9}}, {1, {0.6, 0.8, 0.0}}};
    constexpr double epsilon = 1e-5;
    for (const Case& c : cases) {
        SCOPED_TRACE("direction " + std::to_string(c.direction));
        const double r =
            std::sqrt(c.axis[0] * c.axis[0] + c.axis[1] * c.axis[1] + c.axis[2] * c.axis[2]);
        const DiatomicRotation3D frame =
            DiatomicRotation3D::new_rotation(c.axis[0], c.axis[1], c.axis[2], r);
        const auto& towards = c.direction == 0 ? frame.x_axis : frame.y_axis;
        // The frame's z axis is tipped toward x̂ or ŷ by the given angle. The result is a unit
        // vector, so r is passed as 1.
        const auto rotation_at = [&](double angle) {
            Coordinate w{};
            for (int k = 0; k < 3; ++k)
                w[k] = std::cos(angle) * frame.z_axis[k] + std::sin(angle) * towards[k];
            return DOrbitalRotation3D::new_rotation(w[0], w[1], w[2], 1.0);
        };
        const DOrbitalRotation3D at = rotation_at(0.0);
        const DOrbitalRotation3D plus = rotation_at(epsilon);
        const DOrbitalRotation3D minus = rotation_at(-epsilon);
        const LocalOrbitalGenerator& g = local_tilt_generator(c.direction);
        for (std::size_t mu = 0; mu < 9; ++mu) {
            for (std::size_t a = 0; a < 9; ++a) {
                double expected = 0.0;
                for (std::size_t b = 0; b < 9; ++b)
                    expected += at.t[mu * 9 + b] * g[b * 9 + a];
                // A central difference of the rotation over ±1e-5 rad, with an O(ε²) error well
                // below the 1e-8 tolerance.
                const double numeric = (plus.t[mu * 9 + a] - minus.t[mu * 9 + a]) / (2.0 * epsilon);
                EXPECT_NEAR(numeric, expected, 1e-8) << mu << "," << a;
                // The generator must be exactly antisymmetric, as the derivative of an orthogonal
                // matrix is.
                EXPECT_EQ(g[mu * 9 + a], -g[a * 9 + mu]);
            }
        }
    }
}

} // namespace
} // namespace quelm
