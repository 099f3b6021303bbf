#include "fixtures.hpp"
#include "integrals/multipoles.hpp"
#include "properties/esp.hpp"
#include "scf/scf_loop.hpp"
#include "scf/scf_workspace.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <numeric>

namespace quelm {
namespace {

constexpr double bohr_per_angstrom = 1.0 / 0.529177210903;
constexpr double ev_per_hartree = 27.211386245988;

// Converged PM6 density of a molecule (simplified two-centre model, as esp_charges runs).
// The tight tolerances keep SCF noise below what the invariance tests resolve.
struct Converged {
    MolecularBatch batch;
    ScfWorkspace workspace;
};
Converged converge(const fixtures::Molecule& molecule) {
    Converged c{fixtures::make_batch(molecule, pm6_model()), {}};
    c.workspace = ScfWorkspace::allocate(c.batch.n_orbitals);
    ScfOptions options;
    options.use_nddo = false;
    options.energy_tol_ev = 1e-11;
    options.density_tol = 1e-10;
    options.max_iter = 200;
    EXPECT_TRUE(run_rhf_scf_with_options(c.batch, pm6_model(), c.workspace, options).converged);
    return c;
}

// Residual (hartree/e) of charges q at point p against the reference potential, written
// out from the density here: ZDO point charges plus s–p point dipoles 2·D1·P(s, p).
double residual_at(const MolecularBatch& batch, const AlignedMatrix& density,
                   const std::vector<double>& q, const Coordinate& p) {
    double reference = 0.0;
    double fitted = 0.0;
    for (std::size_t a = 0; a < batch.n_atoms; ++a) {
        const auto element = *pm6_model().get_element(batch.atomic_numbers[a]);
        const std::size_t s = batch.orbital_offsets[a];
        double charge = element.core_charge;
        for (std::size_t k = 0; k < batch.basis_types[a]; ++k)
            charge -= density(s + k, s + k);
        const Coordinate d = {(p[0] - batch.coords_x[a]) * bohr_per_angstrom,
                              (p[1] - batch.coords_y[a]) * bohr_per_angstrom,
                              (p[2] - batch.coords_z[a]) * bohr_per_angstrom};
        const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        reference += charge / r;
        fitted += q[a] / r;
        if (batch.basis_types[a] >= 4) {
            const double d1 = DerivedMultipoleParams::from_element(element).d1;
            for (std::size_t k = 0; k < 3; ++k)
                reference -= 2.0 * d1 * density(s, s + 1 + k) * d[k] / (r * r * r);
        }
    }
    return reference - fitted;
}

double rms_ev(const Converged& c, const std::vector<double>& q,
              const std::vector<Coordinate>& grid) {
    double sum = 0.0;
    for (const Coordinate& p : grid) {
        const double e = residual_at(c.batch, c.workspace.density, q, p) * ev_per_hartree;
        sum += e * e;
    }
    return std::sqrt(sum / static_cast<double>(grid.size()));
}

const std::vector<double> mk_scales = {1.4, 1.6, 1.8, 2.0};

TEST(EspCharges, SumToTheRequestedNetCharge) {
    const Converged water = converge(fixtures::water());
    for (const double net : {0.0, 1.0, -1.0, 0.37}) {
        SCOPED_TRACE(net);
        const EspResult r = compute_esp_charges(water.batch, pm6_model(), water.workspace.density,
                                                EspOptions{mk_scales, 64, net})
                                .value();
        EXPECT_NEAR(std::accumulate(r.charges.begin(), r.charges.end(), 0.0), net, 1e-10);
    }
}

TEST(EspCharges, ReportTheRmsOfTheResidualRecomputedOverTheSamePoints) {
    for (const auto& molecule : {fixtures::water(), fixtures::formaldehyde()}) {
        const Converged c = converge(molecule);
        const EspResult r = compute_esp_charges(c.batch, pm6_model(), c.workspace.density,
                                                EspOptions{mk_scales, 64, 0.0})
                                .value();
        const std::vector<Coordinate> grid = build_esp_grid(c.batch, mk_scales, 64);
        EXPECT_EQ(r.num_grid_points, grid.size());
        EXPECT_NEAR(r.rms_error, rms_ev(c, r.charges, grid), 1e-12 * r.rms_error);
        EXPECT_GT(r.rms_error, 1e-4); // the point dipoles are not point charges

        // Optimal under the constraint: moving charge between two atoms only raises it.
        for (std::size_t a = 0; a < c.batch.n_atoms; ++a) {
            for (std::size_t b = a + 1; b < c.batch.n_atoms; ++b) {
                for (const double step : {1e-3, -1e-3}) {
                    std::vector<double> moved = r.charges;
                    moved[a] += step;
                    moved[b] -= step;
                    EXPECT_GT(rms_ev(c, moved, grid), r.rms_error);
                }
            }
        }
        // The dipole of the fitted charges about the coordinate origin, in Debye.
        double mu_z = 0.0;
        for (std::size_t a = 0; a < c.batch.n_atoms; ++a)
            mu_z += 4.80320425 * r.charges[a] * c.batch.coords_z[a];
        EXPECT_NEAR(r.dipole[2], mu_z, 1e-12);
    }
}

// Exactly symmetric geometries (Å): C2v water and formaldehyde with the C2 axis along z,
// D6h benzene in the xy plane with a C2 axis through atoms 0 and 3 along x.
fixtures::Molecule symmetric_water() {
    return {{8, 1, 1}, {{{0.0, 0.0, 0.1173}, {0.0, 0.7572, -0.4692}, {0.0, -0.7572, -0.4692}}}};
}
fixtures::Molecule symmetric_formaldehyde() {
    return {{6, 8, 1, 1},
            {{{0.0, 0.0, 0.0}, {0.0, 0.0, 1.21}, {0.0, 0.94, -0.59}, {0.0, -0.94, -0.59}}}};
}
fixtures::Molecule benzene() {
    fixtures::Molecule m;
    for (const double r : {1.39, 2.47}) {
        for (int k = 0; k < 6; ++k) {
            const double phi = k * std::numbers::pi / 3.0;
            m.atomic_numbers.push_back(r < 2.0 ? 6 : 1);
            m.coordinates.push_back({r * std::cos(phi), r * std::sin(phi), 0.0});
        }
    }
    return m;
}

// The sampling directions u_k of n points per shell have one exact symmetry: the half-turn
// C about (cos ψ/2, 0, sin ψ/2), ψ = (n − 1)·golden angle, maps u_k onto u_{n−1−k}
// (t → −t, φ → ψ − φ). No other rotation maps them onto themselves.
Coordinate spiral_symmetry_axis(std::size_t n) {
    const double half_psi = 0.5 * static_cast<double>(n - 1) * 2.399963229728653;
    return {std::cos(half_psi), 0.0, std::sin(half_psi)};
}
fixtures::Rotation spiral_half_turn(std::size_t n) {
    return fixtures::rotation_about(spiral_symmetry_axis(n), std::numbers::pi);
}

// The rotation taking the unit vector `from` onto the unit vector `to` (not antiparallel).
fixtures::Rotation turning(const Coordinate& from, const Coordinate& to) {
    const Coordinate axis = {from[1] * to[2] - from[2] * to[1], from[2] * to[0] - from[0] * to[2],
                             from[0] * to[1] - from[1] * to[0]};
    const double cosine = from[0] * to[0] + from[1] * to[1] + from[2] * to[2];
    const double sine = std::hypot(axis[0], axis[1], axis[2]);
    return fixtures::rotation_about(axis, std::atan2(sine, cosine));
}

std::vector<double> esp_charges_of(const fixtures::Molecule& molecule, std::size_t n) {
    const Converged c = converge(molecule);
    return compute_esp_charges(c.batch, pm6_model(), c.workspace.density,
                               EspOptions{mk_scales, n, 0.0})
        .value()
        .charges;
}

double largest_difference(const std::vector<double>& a, const std::vector<double>& b) {
    double largest = 0.0;
    for (std::size_t k = 0; k < a.size(); ++k)
        largest = std::max(largest, std::fabs(a[k] - b[k]));
    return largest;
}

// The sampling directions are fixed in the laboratory frame, so a rotation of the molecule
// moves the points over it and changes the charges a little (measured: a few 1e-3 e at 64
// points per shell). The spiral's own half-turn moves every point onto another one: any
// change then is a fault of the fit (a potential or a point set that does not turn with
// the molecule), not of the sampling.
TEST(EspCharges, AreUnchangedByTheRotationThatMapsTheSamplingOntoItself) {
    const fixtures::Molecule molecule = fixtures::rotated(
        fixtures::formaldehyde(), fixtures::rotation_about({0.3, -0.7, 0.4}, 0.8));
    for (const std::size_t n : {64u, 65u}) {
        SCOPED_TRACE(n);
        const std::vector<double> reference = esp_charges_of(molecule, n);
        const std::vector<double> half_turned =
            esp_charges_of(fixtures::rotated(molecule, spiral_half_turn(n)), n);
        EXPECT_LT(largest_difference(half_turned, reference), 1e-9);
        // Any other rotation shows the sampling's own orientation dependence.
        const std::vector<double> turned = esp_charges_of(
            fixtures::rotated(molecule, fixtures::rotation_about({0.5, 0.1, 0.2}, 0.55)), n);
        EXPECT_GT(largest_difference(turned, reference), 1e-4);
    }
}

// Symmetry-equivalent atoms agree to round-off once the sampling shares the symmetry that
// exchanges them: here the molecule's C2 axis lies along the spiral's. In other orientations
// they agree only as well as the sampling resolves the potential (benzene's carbons: 0.02 e
// at 64 points per shell, 1e-3 e from about 1000).
TEST(EspCharges, OfAtomsExchangedByASymmetryTheSamplingSharesAreEqual) {
    struct Case {
        const char* name;
        fixtures::Molecule molecule;
        Coordinate c2_axis;
        std::vector<std::pair<std::size_t, std::size_t>> exchanged;
    };
    const std::size_t n = 64;
    const std::vector<Case> cases = {
        {"water", symmetric_water(), {0.0, 0.0, 1.0}, {{1, 2}}},
        {"formaldehyde", symmetric_formaldehyde(), {0.0, 0.0, 1.0}, {{2, 3}}},
        {"benzene", benzene(), {1.0, 0.0, 0.0}, {{1, 5}, {2, 4}, {7, 11}, {8, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fixtures::Molecule aligned =
            fixtures::rotated(c.molecule, turning(c.c2_axis, spiral_symmetry_axis(n)));
        const std::vector<double> q = esp_charges_of(aligned, n);
        for (const auto& [a, b] : c.exchanged)
            EXPECT_NEAR(q[a], q[b], 1e-9) << a << " and " << b;
    }
}

TEST(EspCharges, OfASingleAtomIsTheNetCharge) {
    const MolecularBatch oxygen = fixtures::make_batch({{8}, {{{0.3, -0.2, 0.1}}}}, pm6_model());
    const EspResult r = compute_esp_charges(oxygen, pm6_model(), AlignedMatrix(4, 4),
                                            EspOptions{mk_scales, 1, -0.5})
                            .value();
    ASSERT_EQ(r.charges.size(), 1u);
    EXPECT_NEAR(r.charges[0], -0.5, 1e-14);
    EXPECT_EQ(r.num_grid_points, 4u);
}

TEST(EspGrid, SpiralsRoundEachAtomAndDropsPointsInsideOtherAtoms) {
    // Far apart, every point stays, on its shell; one point per shell is the top (+y) one.
    const fixtures::Molecule far = {{8, 1}, {{{0.0, 0.0, 0.0}, {50.0, 0.0, 0.0}}}};
    const MolecularBatch far_batch = fixtures::make_batch(far, pm6_model());
    const std::vector<Coordinate> grid = build_esp_grid(far_batch, mk_scales, 10);
    ASSERT_EQ(grid.size(), 2u * 4u * 10u);
    for (std::size_t k = 0; k < grid.size(); ++k) {
        const std::size_t atom = k / 40;
        const double expected = mk_scales[(k / 10) % 4] * (atom == 0 ? 1.52 : 1.2);
        const double r = std::hypot(grid[k][0] - 50.0 * atom, grid[k][1], grid[k][2]);
        EXPECT_NEAR(r, expected, 1e-12);
    }
    const std::vector<Coordinate> tops = build_esp_grid(far_batch, mk_scales, 1);
    ASSERT_EQ(tops.size(), 8u);
    EXPECT_NEAR(tops[0][1], 1.4 * 1.52, 1e-14);
    EXPECT_NEAR(tops[0][0], 0.0, 1e-14);
    EXPECT_NEAR(tops[0][2], 0.0, 1e-14);

    // Close: no point inside another atom's van der Waals sphere, but points inside its
    // scaled shells do remain.
    const fixtures::Molecule close = {{8, 1}, {{{0.0, 0.0, 0.0}, {0.97, 0.0, 0.0}}}};
    const MolecularBatch batch = fixtures::make_batch(close, pm6_model());
    const std::vector<Coordinate> kept = build_esp_grid(batch, mk_scales, 64);
    EXPECT_LT(kept.size(), 2u * 4u * 64u);
    const auto on_shell = [](double distance, double radius) {
        for (const double scale : mk_scales) {
            if (std::fabs(distance - scale * radius) < 1e-9)
                return true;
        }
        return false;
    };
    bool inside_a_shell_of_the_other_atom = false;
    for (const Coordinate& p : kept) {
        const double to_o = std::hypot(p[0], p[1], p[2]);
        const double to_h = std::hypot(p[0] - 0.97, p[1], p[2]);
        const bool on_oxygen = on_shell(to_o, 1.52);
        ASSERT_TRUE(on_oxygen || on_shell(to_h, 1.2));
        EXPECT_GE(on_oxygen ? to_h : to_o, on_oxygen ? 1.2 : 1.52);
        inside_a_shell_of_the_other_atom |= on_oxygen && to_h < 1.4 * 1.2;
    }
    EXPECT_TRUE(inside_a_shell_of_the_other_atom);
}

TEST(EspCharges, ReportEachFailureWithItsMessage) {
    const Converged water = converge(fixtures::water());
    const auto message = [](const Result<EspResult>& r) { return r.ok() ? "" : r.error(); };
    EXPECT_EQ(message(compute_esp_charges(water.batch, pm6_model(), water.workspace.density,
                                          EspOptions{mk_scales, 0, 0.0})),
              "Insufficient grid points (0) for 3 atoms in ESP fitting");
    EXPECT_EQ(message(compute_esp_charges(water.batch, pm6_model(), water.workspace.density,
                                          EspOptions{{}, 64, 0.0})),
              "Insufficient grid points (0) for 3 atoms in ESP fitting");

    const MolecularBatch empty = fixtures::make_batch({{}, {}}, pm6_model());
    EXPECT_EQ(message(compute_esp_charges(empty, pm6_model(), AlignedMatrix(),
                                          EspOptions{mk_scales, 64, 0.0})),
              "Cannot compute ESP charges for empty molecular batch");

    // Iron has no AM1 parameters; the density need not be converged to reach the check.
    const MolecularBatch iron_oxide =
        fixtures::make_batch({{26, 8}, {{{0.0, 0.0, 0.0}, {0.0, 0.0, 1.6}}}}, am1_model());
    EXPECT_EQ(
        message(compute_esp_charges(iron_oxide, am1_model(),
                                    AlignedMatrix(iron_oxide.n_orbitals, iron_oxide.n_orbitals),
                                    EspOptions{mk_scales, 64, 0.0})),
        "Unsupported element Z=26 in ESP parameter model");

    // Two atoms on one site have the same potential column: their split is undetermined.
    // (The fit needs a density, not a converged one.)
    const MolecularBatch doubled = fixtures::make_batch(
        {{8, 1, 1, 1},
         {{{0.0, 0.0, 0.0}, {0.0, 0.0, 0.96}, {0.93, 0.0, -0.24}, {0.93, 0.0, -0.24}}}},
        pm6_model());
    EXPECT_EQ(message(compute_esp_charges(doubled, pm6_model(),
                                          AlignedMatrix(doubled.n_orbitals, doubled.n_orbitals),
                                          EspOptions{mk_scales, 64, 0.0})),
              "Singular or ill-conditioned matrix in ESP charge regression");
}

} // namespace
} // namespace quelm
