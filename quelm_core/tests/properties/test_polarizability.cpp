/*
 * Tests compute_polarizability, run_field_scf, compute_pol_vol and align_principal_axes.
 * Finite-field SCF runs give energies and dipoles, and stencils in the field step turn them into
 * α, β and γ. The tests check that the energy and dipole routes agree, that results stay stable
 * when the step changes, that they follow molecular symmetry and rotation, that warm and cold SCF
 * starts match, how empirical scaling and unit conversion behave, where the dipole origin sits for
 * charged molecules, which inputs are rejected, and that the principal-axis frame is right. Most
 * tests go through run and raw_options, so each calculation is expected to succeed with every
 * field SCF converged.
 */
#include "fixtures.hpp"
#include "properties/polarizability.hpp"
#include "properties/polarizability_scaling.hpp"
#include "types/atomic_masses.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace quelm {
namespace {

// Planar D2h ethylene (centrosymmetric), C=C along z.
fixtures::Molecule ethylene() {
    // Inversion through the origin maps each atom onto an atom of the same element (C at ±0.6695
    // on z; H at (0, y, z) and (0, −y, −z)), so every odd-order response must vanish.
    return {{6, 6, 1, 1, 1, 1},
            {{{0.0, 0.0, 0.6695},
              {0.0, 0.0, -0.6695},
              {0.0, 0.9289, 1.2321},
              {0.0, -0.9289, 1.2321},
              {0.0, 0.9289, -1.2321},
              {0.0, -0.9289, -1.2321}}}};
}

// The geometry is built against the same model that runs the calculation, PM6 by default. The
// EXPECT checks record a failure but do not stop the caller.
PolarizabilityResult run(const fixtures::Molecule& molecule, PolarizabilityOptions options,
                         const ParameterModel& model = pm6_model()) {
    const MolecularBatch batch = fixtures::make_batch(molecule, model);
    Result<PolarizabilityResult> result = compute_polarizability(batch, model, options);
    EXPECT_TRUE(result.ok());
    EXPECT_TRUE(result.value().all_scf_converged);
    return result.value();
}

// Scaling is off, so alpha holds the bare finite-field tensor and can be compared with alpha_raw
// and with the energy-route values.
PolarizabilityOptions raw_options(double step = 0.002) {
    PolarizabilityOptions options;
    options.field_step_au = step;
    options.apply_empirical_scaling = false;
    return options;
}

// Used as the size of a tensor when setting relative tolerances, since the trace is invariant
// under rotation.
double trace(const Tensor3& t) {
    return t[0][0] + t[1][1] + t[2][2];
}

// Two routes to one O(F²) derivative, each at steps F and 2F. The change between the steps
// estimates each route's truncation error (Richardson: error(F) ≈ change/3); it must be
// small, and the routes must agree within it plus a noise floor from the SCF tolerances.
void expect_routes_agree(double energy, double energy_2f, double dipole, double dipole_2f) {
    // For an O(F²) error, value(2F) − value(F) ≈ 3·error(F). For example, 100 at F and 103 at 2F
    // give an estimated error of 1 at F.
    const double energy_error = std::fabs(energy_2f - energy) / 3.0;
    const double dipole_error = std::fabs(dipole_2f - dipole) / 3.0;
    // The floor of 10 keeps the 1% tolerance at an absolute 0.1 or more when a derivative is near
    // zero.
    const double size = std::max(std::fabs(dipole), 10.0);
    EXPECT_LT(energy_error, 0.01 * size);
    EXPECT_LT(dipole_error, 0.01 * size);
    // The routes may differ by twice their combined truncation estimates, plus 0.2 a.u. for SCF
    // convergence noise.
    EXPECT_NEAR(energy, dipole, 2.0 * (energy_error + dipole_error) + 0.2);
}

// The dipole stencils differentiate μ(F), the energy stencils E(F): independent routes to
// the same derivatives (the field couples through the dipole operator itself).
TEST(Polarizability, EnergyAndDipoleRoutesAgreeWithinTheFiniteDifferenceError) {
    for (const auto& molecule : {fixtures::water(), fixtures::formaldehyde(), ethylene()}) {
        const PolarizabilityResult r = run(molecule, raw_options(0.002));
        const PolarizabilityResult r2 = run(molecule, raw_options(0.004));
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            // α from the energy's second derivative and from the dipole's first derivative must
            // agree to 1e-6 relative plus 1e-6 absolute.
            EXPECT_NEAR(r.alpha_energy_diagonal[i], r.alpha_raw[i][i],
                        1e-6 * std::fabs(r.alpha_raw[i][i]) + 1e-6);
            // Diagonal γ from the energy stencil is checked against the dipole stencil, each at
            // steps F and 2F.
            expect_routes_agree(r.gamma_diagonal_energy[i], r2.gamma_diagonal_energy[i],
                                r.gamma_diagonal[i], r2.gamma_diagonal[i]);
            // The same check applies to the mixed γ components.
            expect_routes_agree(r.gamma_mixed_energy[i], r2.gamma_mixed_energy[i],
                                r.gamma_mixed_dipole[i], r2.gamma_mixed_dipole[i]);
        }
    }
}

TEST(Polarizability, IsStableWhenTheFieldStepIsHalved) {
    for (const auto& molecule : {fixtures::water(), fixtures::formaldehyde(), ethylene()}) {
        const PolarizabilityResult r = run(molecule, raw_options(0.002));
        const PolarizabilityResult half = run(molecule, raw_options(0.001));
        for (std::size_t i = 0; i < 3; ++i) {
            for (std::size_t j = 0; j < 3; ++j)
                EXPECT_NEAR(half.alpha_raw[i][j], r.alpha_raw[i][j], 1e-6 * trace(r.alpha_raw));
            EXPECT_NEAR(half.beta_vector[i], r.beta_vector[i], 1e-3 * (r.beta_total_au + 1.0));
        }
        // γ, a higher derivative, is more sensitive to SCF noise, hence the 0.5% relative plus 0.5
        // absolute tolerance.
        EXPECT_NEAR(half.gamma_average_au, r.gamma_average_au,
                    5e-3 * std::fabs(r.gamma_average_au) + 0.5);
    }
}

TEST(Polarizability, OfACentrosymmetricMoleculeHasNoFirstHyperpolarizability) {
    const PolarizabilityResult r = run(ethylene(), raw_options());
    // By inversion symmetry every β component is zero, up to finite-difference and SCF noise.
    EXPECT_LT(r.beta_total_au, 1e-3);
    // ... while a polar molecule of the same size has one.
    EXPECT_GT(run(fixtures::formaldehyde(), raw_options()).beta_total_au, 10.0);
}

TEST(Polarizability, IsASymmetricTensorThatRotatesWithTheMoleculeWithoutReorientation) {
    // Default options keep empirical scaling on, so the covariance check covers the scaled tensor
    // too.
    PolarizabilityOptions options; // scaled: the scaled tensor must rotate too
    options.reorient = false;
    const fixtures::Molecule molecule = fixtures::formaldehyde();
    const fixtures::Rotation rotation = fixtures::rotation_about({0.3, -0.5, 0.8}, 0.9);
    const PolarizabilityResult r = run(molecule, options);
    const PolarizabilityResult turned = run(fixtures::rotated(molecule, rotation), options);
    const double scale = trace(r.alpha);
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            // α must be symmetric to round-off relative to its trace.
            EXPECT_NEAR(r.alpha[i][j], r.alpha[j][i], 1e-12 * scale);
            double expected = 0.0; // (R·α·Rᵀ)_ij
            for (std::size_t k = 0; k < 3; ++k)
                for (std::size_t l = 0; l < 3; ++l)
                    expected += rotation[i][k] * r.alpha[k][l] * rotation[j][l];
            // The rotated molecule's tensor must equal R·α·Rᵀ, within 1e-6 of the trace to allow
            // for independent SCF noise in the two runs.
            EXPECT_NEAR(turned.alpha[i][j], expected, 1e-6 * scale);
        }
    }
}

// α_ij = ∂μ_j/∂F_i = −∂²E/∂F_i∂F_j, so the dipole responses are symmetric before the
// engine averages α_ij with α_ji (measured: 1e-6 of off-diagonals near 4 a.u.): a field
// applied along the wrong axis, or a dipole component read from the wrong place, would break
// it. Formaldehyde turned off its symmetry axes has every off-diagonal element.
TEST(Polarizability, DipoleResponseIsSymmetricBeforeAveraging) {
    const fixtures::Molecule molecule = fixtures::rotated(
        fixtures::formaldehyde(), fixtures::rotation_about({0.3, -0.5, 0.8}, 0.9));
    const MolecularBatch batch = fixtures::make_batch(molecule, pm6_model());
    PolarizabilityOptions options = raw_options();
    options.reorient = false;
    const double f = options.field_step_au;
    ScfWorkspace workspace = ScfWorkspace::allocate(batch.n_orbitals);
    // Runs one field SCF with the field along a single axis and returns the total dipole converted
    // from Debye to atomic units (×0.393430307).
    const auto dipole_au = [&](std::size_t axis, double field) {
        std::array<double, 3> vector{0.0, 0.0, 0.0};
        vector[axis] = field;
        const FieldScfResult r = run_field_scf(batch, pm6_model(), workspace, vector, options);
        EXPECT_TRUE(r.converged);
        return std::array<double, 3>{r.total_dipole_debye[0] * 0.393430307,
                                     r.total_dipole_debye[1] * 0.393430307,
                                     r.total_dipole_debye[2] * 0.393430307};
    };
    Tensor3 response{};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto plus = dipole_au(i, f), minus = dipole_au(i, -f);
        const auto plus2 = dipole_au(i, 2 * f), minus2 = dipole_au(i, -2 * f);
        for (std::size_t j = 0; j < 3; ++j)
            response[i][j] = (8 * (plus[j] - minus[j]) - (plus2[j] - minus2[j])) / (12 * f);
    }
    const PolarizabilityResult r = run(molecule, options);
    const double scale = trace(response);
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            SCOPED_TRACE(testing::Message() << i << j);
            // Each off-diagonal must be clearly nonzero (over 1e-3 of the trace), so the symmetry
            // check below cannot pass just because both elements are zero.
            EXPECT_GT(std::fabs(response[i][j]), 1e-3 * scale);
            EXPECT_NEAR(response[i][j], response[j][i], 1e-6 * scale);
            // The engine's alpha_raw off-diagonal must equal the mean of the two stencil
            // responses.
            EXPECT_NEAR(r.alpha_raw[i][j], 0.5 * (response[i][j] + response[j][i]), 1e-6 * scale);
        }
    }
}

// Reorientation only rotates the tensor, so its isotropic value and eigenvalues must match the
// laboratory-frame result with and without scaling.
TEST(Polarizability, TraceAndPrincipalValuesDoNotDependOnReorientation) {
    for (const bool scaled : {false, true}) {
        PolarizabilityOptions options;
        options.apply_empirical_scaling = scaled;
        options.reorient = true;
        const PolarizabilityResult aligned = run(fixtures::formaldehyde(), options);
        options.reorient = false;
        const PolarizabilityResult lab = run(fixtures::formaldehyde(), options);
        EXPECT_NEAR(aligned.alpha_isotropic_au, lab.alpha_isotropic_au, 1e-6);
        EXPECT_NEAR(aligned.alpha_raw_isotropic_au, lab.alpha_raw_isotropic_au, 1e-6);
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(aligned.alpha_eigenvalues[k], lab.alpha_eigenvalues[k], 1e-4);
    }
}

// Each field SCF starts from the zero-field density (a mixed field from it plus the
// responses along its two axes); a cold start from the neutral-atom guess must reach the
// same fixed point within the SCF tolerances.
TEST(Polarizability, FieldScfsStartedFromTheZeroFieldDensityMatchColdStarts) {
    // Warm and cold starts must reach the same energy and responses. The tolerances widen with
    // derivative order, since higher stencils divide SCF noise by higher powers of F.
    for (const auto& molecule : {fixtures::water(), fixtures::formaldehyde()}) {
        PolarizabilityOptions warm = raw_options();
        PolarizabilityOptions cold = raw_options();
        cold.start_from_zero_field_density = false;
        const PolarizabilityResult a = run(molecule, warm);
        const PolarizabilityResult b = run(molecule, cold);
        EXPECT_NEAR(a.unperturbed_energy_ev, b.unperturbed_energy_ev, 1e-9);
        // The warm start must need strictly fewer total SCF iterations than the cold start.
        EXPECT_LT(a.scf_iterations, b.scf_iterations);
        for (std::size_t i = 0; i < 3; ++i) {
            for (std::size_t j = 0; j < 3; ++j)
                EXPECT_NEAR(a.alpha_raw[i][j], b.alpha_raw[i][j], 1e-5);
            EXPECT_NEAR(a.alpha_energy_diagonal[i], b.alpha_energy_diagonal[i], 1e-5);
            EXPECT_NEAR(a.beta_vector[i], b.beta_vector[i], 1e-2);
            EXPECT_NEAR(a.gamma_diagonal[i], b.gamma_diagonal[i], 1.0);
            EXPECT_NEAR(a.gamma_mixed_energy[i], b.gamma_mixed_energy[i], 0.05);
        }
    }
}

TEST(Polarizability, ScalesByTheMethodTableOnlyWhereAsked) {
    const fixtures::Molecule water = fixtures::water();
    PolarizabilityOptions options; // reoriented and scaled
    const PolarizabilityResult r = run(water, options);
    // PM6: slope 0.791396, offset 0.373638 Å³, increments O 0.154301 and H 0.262114 Å³.
    const double k = 0.1481847114721628;
    for (std::size_t i = 0; i < 3; ++i) {
        // Converts the raw diagonal to Å³, applies the PM6 slope, adds the offset and the
        // increments for one O and two H, then converts back to bohr³.
        const double expected =
            (0.791396 * k * r.alpha_raw[i][i] + 0.373638 + 0.154301 + 2 * 0.262114) / k;
        EXPECT_NEAR(r.alpha[i][i], expected, 1e-10);
        for (std::size_t j = 0; j < 3; ++j) {
            if (j != i) {
                // Off-diagonal elements must pass through scaling unchanged, bit for bit.
                EXPECT_EQ(r.alpha[i][j], r.alpha_raw[i][j]);
            }
        }
    }
    // The isotropic value in Å³ is one third of the scaled trace times k.
    EXPECT_NEAR(r.alpha_isotropic_angstrom3, trace(r.alpha) / 3.0 * k, 1e-12);

    const PolarizabilityResult rm1 = run(water, options, rm1_model());
    // RM1 has no scaling entry here, so the scaled tensor equals the raw one exactly.
    EXPECT_EQ(rm1.alpha, rm1.alpha_raw);
    options.apply_empirical_scaling = false;
    const PolarizabilityResult unscaled = run(water, options);
    EXPECT_EQ(unscaled.alpha, unscaled.alpha_raw);
    // A one-atom list of Z = 2. The AM1 expectation below adds only the slope and offset, with no
    // per-element increment.
    const std::uint8_t none[] = {2};
    // For RM1, compute_pol_vol returns its input unchanged.
    EXPECT_EQ(compute_pol_vol("RM1", none, 7.5), 7.5);
    EXPECT_NEAR(compute_pol_vol("AM1", none, 7.5), (0.54687 * k * 7.5 + 0.321973) / k, 1e-12);
}

TEST(Polarizability, AveragesGammaOverTheDiagonalAloneWithoutTheMixedFields) {
    PolarizabilityOptions options = raw_options();
    options.compute_hyperpolarizabilities = false;
    const PolarizabilityResult r = run(fixtures::formaldehyde(), options);
    const auto& g = r.gamma_diagonal;
    // With hyperpolarizabilities off, the average is the diagonal sum over 5, with no mixed-field
    // terms.
    EXPECT_DOUBLE_EQ(r.gamma_average_au, (g[0] + g[1] + g[2]) / 5.0);
    // The esu values are the atomic-unit values times fixed conversion factors for γ and β.
    EXPECT_DOUBLE_EQ(r.gamma_average_esu, r.gamma_average_au * 5.0367e-40);
    EXPECT_DOUBLE_EQ(r.beta_total_esu, r.beta_total_au * 8.639418e-33);
}

// A weak field of 0.001 a.u. along y. The charged ion must use its centre of mass as the dipole
// origin, and neutral water the coordinate origin.
TEST(FieldScf, RefersTheDipoleOfAChargedMoleculeToItsCentreOfMass) {
    // H3O+: eight valence electrons on a nine-electron core set.
    const fixtures::Molecule hydronium = {
        {8, 1, 1, 1}, {{{0.1, 0.2, 0.3}, {1.06, 0.2, 0.1}, {-0.2, 1.1, 0.1}, {-0.2, -0.3, 1.15}}}};
    for (const auto& [molecule, charged] :
         {std::pair{hydronium, true}, std::pair{fixtures::water(), false}}) {
        const MolecularBatch batch = fixtures::make_batch(molecule, pm6_model());
        ScfWorkspace workspace = ScfWorkspace::allocate(batch.n_orbitals);
        const FieldScfResult r = run_field_scf(batch, pm6_model(), workspace, {0.0, 0.001, 0.0},
                                               PolarizabilityOptions{});
        EXPECT_TRUE(r.converged);
        // The reported total charge must be +1 for H3O+ and 0 for water.
        EXPECT_NEAR(r.total_charge, charged ? 1.0 : 0.0, 1e-8);
        const Coordinate expected = charged ? centre_of_mass(batch) : Coordinate{0.0, 0.0, 0.0};
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_DOUBLE_EQ(r.dipole_origin[k], expected[k]);
            // The charge and hybridisation parts must add up to the total dipole on each axis.
            EXPECT_NEAR(r.charge_dipole_debye[k] + r.hybridisation_dipole_debye[k],
                        r.total_dipole_debye[k], 1e-12);
        }
    }
}

TEST(Polarizability, RefusesInputsWithoutAnAnswer) {
    const MolecularBatch water = fixtures::make_batch(fixtures::water(), pm6_model());
    // Zero, negative, NaN and infinite steps must each be rejected with the same message.
    for (const double step : {0.0, -0.002, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity()}) {
        PolarizabilityOptions options;
        options.field_step_au = step;
        const Result<PolarizabilityResult> r = compute_polarizability(water, pm6_model(), options);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(),
                  "field_step_au must be a positive, finite field strength in atomic units");
    }
    const MolecularBatch empty = fixtures::make_batch({{}, {}}, pm6_model());
    EXPECT_EQ(compute_polarizability(empty, pm6_model(), {}).error(),
              "Molecule must have at least one atom");
    // A single hydrogen atom has one valence electron, so no closed-shell pair can be formed.
    const MolecularBatch hydrogen_atom =
        fixtures::make_batch({{1}, {{{0.0, 0.0, 0.0}}}}, pm6_model());
    EXPECT_EQ(compute_polarizability(hydrogen_atom, pm6_model(), {}).error(),
              "System must have at least one electron pair for closed-shell RHF");
}

TEST(PrincipalAxes, DiagonaliseTheInertiaTensorByAProperRotation) {
    // Bromomethane is turned by an arbitrary rotation first, so alignment has real work to do.
    const fixtures::Molecule molecule = fixtures::rotated(
        fixtures::bromomethane(), fixtures::rotation_about({1.0, 2.0, -0.5}, 2.1));
    const MolecularBatch batch = fixtures::make_batch(molecule, pm6_model());
    const MolecularBatch aligned = align_principal_axes(batch);
    // Equal basis types show that the atom order is kept.
    ASSERT_EQ(aligned.basis_types, batch.basis_types);

    double inertia[3][3] = {};
    Coordinate centroid{};
    const Coordinate com = centre_of_mass(aligned);
    for (std::size_t a = 0; a < aligned.n_atoms; ++a) {
        // Positions are summed unweighted into centroid, while the inertia tensor is built about
        // the mass-weighted centre.
        const Coordinate p = aligned.position(a);
        const Coordinate r = {p[0] - com[0], p[1] - com[1], p[2] - com[2]};
        const double m = standard_atomic_mass(aligned.atomic_numbers[a]);
        for (std::size_t i = 0; i < 3; ++i) {
            centroid[i] += p[i];
            for (std::size_t j = 0; j < 3; ++j)
                inertia[i][j] +=
                    m * ((i == j ? r[0] * r[0] + r[1] * r[1] + r[2] * r[2] : 0.0) - r[i] * r[j]);
        }
    }
    for (std::size_t i = 0; i < 3; ++i) {
        // The aligned coordinates must sum to zero on each axis.
        EXPECT_NEAR(centroid[i], 0.0, 1e-12);
        for (std::size_t j = 0; j < 3; ++j) {
            if (i != j) {
                EXPECT_NEAR(inertia[i][j], 0.0, 1e-8);
            }
        }
    }
    // The principal moments must come out in ascending order along x, y and z.
    EXPECT_LT(inertia[0][0], inertia[1][1]);
    EXPECT_LT(inertia[1][1], inertia[2][2]);

    // Distances and the handedness of C, Br, H, H are kept.
    const auto signed_volume = [](const MolecularBatch& b) {
        const Coordinate o = b.position(0);
        Coordinate u{}, v{}, w{};
        for (std::size_t k = 0; k < 3; ++k) {
            u[k] = b.position(1)[k] - o[k];
            v[k] = b.position(2)[k] - o[k];
            w[k] = b.position(3)[k] - o[k];
        }
        return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
               u[2] * (v[0] * w[1] - v[1] * w[0]);
    };
    EXPECT_NEAR(signed_volume(aligned), signed_volume(batch), 1e-10);
    // Every pairwise distance must be preserved to 1e-12.
    for (std::size_t a = 0; a < batch.n_atoms; ++a)
        for (std::size_t b = 0; b < a; ++b)
            EXPECT_NEAR(aligned.distance(a, b), batch.distance(a, b), 1e-12);
}

} // namespace
} // namespace quelm
