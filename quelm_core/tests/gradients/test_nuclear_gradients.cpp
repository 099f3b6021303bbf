/*
 * Checks the analytic nuclear Cartesian gradients against finite differences. Each molecule is
 * first converged with tight tolerances, and its workspace density is passed to the gradient
 * routine. The result is compared with either a central difference of the frozen-density energy,
 * rebuilt at every displaced geometry, or central differences of fully reconverged total energies.
 * Further tests cover exact symmetry cases, bit-for-bit restoration of the coordinates,
 * translation invariance, the NDDO flag, size checking, and gradients taken from a pair-terms
 * table built for a nearby undisplaced geometry.
 */
#include "fixtures.hpp"
#include "gradients/nuclear_gradients.hpp"
#include "parameters/models.hpp"
#include "scf/scf_loop.hpp"
#include "types/internal_error.hpp"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace quelm {
namespace {

using Gradient = std::vector<std::array<double, 3>>;

// Keeps a batch together with the workspace whose density was converged for it, so a gradient is
// always contracted with the density of the same geometry.
struct Converged {
    MolecularBatch batch;
    ScfWorkspace workspace;
    ScfResult result;
};

// The tolerances of 1e-11 eV and 1e-10 are tight so that differences of converged energies 2e-4 Å
// apart are not swamped by convergence noise. The converged flag is returned, not checked; tests
// that depend on it assert it themselves.
Converged converge(const fixtures::Molecule& molecule, const ParameterModel& model, bool use_nddo) {
    // The batch is built first because the workspace size comes from its orbital count; the
    // workspace and result start empty and are filled below.
    Converged c{fixtures::make_batch(molecule, model), {}, {}};
    c.workspace = ScfWorkspace::allocate(c.batch.n_orbitals);
    ScfOptions options;
    options.use_nddo = use_nddo;
    options.energy_tol_ev = 1e-11;
    options.density_tol = 1e-10;
    options.max_iter = 200;
    c.result = run_rhf_scf_with_options(c.batch, model, c.workspace, options);
    return c;
}

// The gradient is sized to the atom count, and the density is read from the same Converged, so c
// must come from converge for this batch.
Gradient gradient_of(Converged& c, const ParameterModel& model, bool use_nddo) {
    Gradient gradient(c.batch.n_atoms);
    compute_cartesian_gradients_with_options(c.batch, model, c.workspace.density, gradient,
                                             GradientOptions{use_nddo});
    return gradient;
}

// Axis 0 maps to x and 1 to y; every other value falls through to z.
AlignedVec64& axis_coordinates(MolecularBatch& batch, int axis) {
    return axis == 0 ? batch.coords_x : axis == 1 ? batch.coords_y : batch.coords_z;
}

// The defining finite difference: every atom and axis displaced by ±1e-4 Å, the whole
// frozen-density energy rebuilt each time, then the mean removed.
Gradient full_rebuild_gradient(MolecularBatch batch, const ParameterModel& model,
                               const AlignedMatrix& density, bool use_nddo) {
    // One workspace serves all 6·N frozen-energy evaluations.
    GradientWorkspace workspace = GradientWorkspace::allocate(batch.n_orbitals);
    Gradient gradient(batch.n_atoms);
    std::array<double, 3> mean{};
    for (std::size_t i = 0; i < batch.n_atoms; ++i) {
        for (int axis = 0; axis < 3; ++axis) {
            // The batch parameter is a copy, so displacing through this reference never touches
            // the caller's coordinates.
            double& x = axis_coordinates(batch, axis)[i];
            const double saved = x;
            x = saved + 1e-4;
            const double plus = evaluate_frozen_energy(batch, model, density, workspace, use_nddo);
            x = saved - 1e-4;
            const double minus = evaluate_frozen_energy(batch, model, density, workspace, use_nddo);
            // Restoring the saved value exactly keeps each later displacement relative to the
            // undisplaced geometry, without drift from adding and subtracting 1e-4.
            x = saved;
            // Central difference (E₊ − E₋)/(2h) with h = 1e-4 Å: 1/(2·1e-4) = 5000.
            gradient[i][axis] = (plus - minus) * 5000.0;
            // Running mean per axis; for 3 atoms each gradient adds a third of itself.
            mean[axis] += gradient[i][axis] / double(batch.n_atoms);
        }
    }
    // Removing the mean makes each axis sum to zero, as the analytic gradient does (checked to
    // 1e-12 below), so the two are compared on the same footing.
    for (auto& g : gradient) {
        for (int axis = 0; axis < 3; ++axis)
            g[axis] -= mean[axis];
    }
    return gradient;
}

// Indices 1, 4 and 5 (AM1, PM6, PM7) are reused by the converged-energy test.
const ParameterModel* all_models[] = {&mndo_model(), &am1_model(), &pm3_model(),
                                      &rm1_model(),  &pm6_model(), &pm7_model()};

// Every model, both NDDO and simplified, on a polar molecule and a hydrogen-bonded dimer. The 1e-6
// tolerance absorbs the O(h²) error of the central difference.
TEST(NuclearGradients, PairwiseDifferencesEqualTheFullRebuildDefinition) {
    for (const ParameterModel* model : all_models) {
        for (bool use_nddo : {true, false}) {
            for (const fixtures::Molecule& molecule :
                 {fixtures::formaldehyde(), fixtures::water_dimer(2.9)}) {
                SCOPED_TRACE(std::string(model->name()) + (use_nddo ? " NDDO" : " simplified"));
                Converged c = converge(molecule, *model, use_nddo);
                const Gradient fast = gradient_of(c, *model, use_nddo);
                const Gradient reference =
                    full_rebuild_gradient(c.batch, *model, c.workspace.density, use_nddo);
                for (std::size_t i = 0; i < fast.size(); ++i) {
                    for (int axis = 0; axis < 3; ++axis) {
                        EXPECT_NEAR(fast[i][axis], reference[i][axis], 1e-6);
                    }
                }
            }
        }
    }
}

// At a converged SCF the energy is stationary in the density, so the frozen-density
// gradient is the gradient of the total energy itself.
TEST(NuclearGradients, MatchFiniteDifferencesOfConvergedEnergies) {
    constexpr double kcal_tolerance = 1e-3;
    // Only three models are used here, because each entry costs 6·N extra full SCF runs.
    for (const ParameterModel* model : {all_models[1], all_models[4], all_models[5]}) {
        SCOPED_TRACE(std::string(model->name()));
        const fixtures::Molecule molecule = fixtures::formaldehyde();
        Converged c = converge(molecule, *model, true);
        const Gradient analytic = gradient_of(c, *model, true);
        for (std::size_t i = 0; i < molecule.atomic_numbers.size(); ++i) {
            for (int axis = 0; axis < 3; ++axis) {
                // Each displaced geometry is reconverged from scratch rather than evaluated at the
                // base density.
                fixtures::Molecule displaced = molecule;
                displaced.coordinates[i][axis] += 1e-4;
                const double plus = converge(displaced, *model, true).result.total_energy_ev;
                // Subtracting 2e-4 from the +1e-4 geometry gives the −1e-4 geometry.
                displaced.coordinates[i][axis] -= 2e-4;
                const double minus = converge(displaced, *model, true).result.total_energy_ev;
                const double numeric = (plus - minus) * 5000.0;
                // 23.06054783061903 converts eV to kcal/mol, so the tolerance is 1e-3 kcal/mol per
                // Å.
                EXPECT_NEAR(analytic[i][axis] * 23.06054783061903, numeric * 23.06054783061903,
                            kcal_tolerance)
                    << "atom " << i << " axis " << axis;
            }
        }
    }
}

// SF6 with one fluorine pushed off its axis: the other S–F pairs lie exactly along the
// molecular axes (where the pair frame is a special case) and feel forces across their axis;
// PCl3 has every pair in general orientation.
fixtures::Molecule distorted_sulfur_hexafluoride() {
    fixtures::Molecule molecule = fixtures::sulfur_hexafluoride();
    // Replacing atom 3's position breaks the octahedral symmetry while the other S–F pairs stay on
    // the axes.
    molecule.coordinates[3] = {0.12, 1.52, -0.07};
    return molecule;
}

TEST(NuclearGradients, DOrbitalPairsEqualTheFullRebuildDefinition) {
    // A model derived from PM6 with extra features, run alongside plain PM6, so both code paths
    // meet the full-rebuild definition.
    const fixtures::Pm6WithDerivedDData feathered(true);
    for (const ParameterModel* model : {static_cast<const ParameterModel*>(&pm6_model()),
                                        static_cast<const ParameterModel*>(&feathered)}) {
        for (bool use_nddo : {true, false}) {
            for (const fixtures::Molecule& molecule :
                 {distorted_sulfur_hexafluoride(), fixtures::phosphorus_trichloride()}) {
                SCOPED_TRACE(std::string(model == &feathered ? "PM6 with PM7 features" : "PM6") +
                             (use_nddo ? " NDDO " : " simplified ") +
                             std::to_string(molecule.atomic_numbers.size()) + " atoms");
                Converged c = converge(molecule, *model, use_nddo);
                const Gradient fast = gradient_of(c, *model, use_nddo);
                const Gradient reference =
                    full_rebuild_gradient(c.batch, *model, c.workspace.density, use_nddo);
                for (std::size_t i = 0; i < fast.size(); ++i) {
                    for (int axis = 0; axis < 3; ++axis)
                        EXPECT_NEAR(fast[i][axis], reference[i][axis], 1e-6) << i << "," << axis;
                }
            }
        }
    }
}

// The fluorine on the x axis and the one off its axis, against converged PM6 energies.
TEST(NuclearGradients, DOrbitalPairsMatchFiniteDifferencesOfConvergedEnergies) {
    const fixtures::Molecule molecule = distorted_sulfur_hexafluoride();
    Converged c = converge(molecule, pm6_model(), true);
    // The stationarity argument only holds at a converged base SCF, so convergence is asserted
    // before any comparison.
    ASSERT_TRUE(c.result.converged);
    const Gradient analytic = gradient_of(c, pm6_model(), true);
    // Atom 1 lies on an axis, the special-case frame; atom 3 is the displaced one in general
    // orientation.
    for (std::size_t i : {1, 3}) {
        for (int axis = 0; axis < 3; ++axis) {
            fixtures::Molecule displaced = molecule;
            displaced.coordinates[i][axis] += 1e-4;
            const double plus = converge(displaced, pm6_model(), true).result.total_energy_ev;
            displaced.coordinates[i][axis] -= 2e-4;
            const double minus = converge(displaced, pm6_model(), true).result.total_energy_ev;
            EXPECT_NEAR(analytic[i][axis] * 23.06054783061903,
                        (plus - minus) * 5000.0 * 23.06054783061903, 1e-3)
                << "atom " << i << " axis " << axis;
        }
    }
}

// A lone atom has no pairs, so its gradient must be exactly zero.
TEST(NuclearGradients, SingleAtomAndDiatomicSymmetry) {
    fixtures::Molecule single{{6}, {{{0.3, -0.2, 0.1}}}};
    MolecularBatch carbon = fixtures::make_batch(single, am1_model());
    // Carbon has four AOs (s and three p), hence a 4×4 density; with no pairs, the density need
    // not be converged.
    AlignedMatrix density(4, 4);
    for (int k = 0; k < 4; ++k)
        density(k, k) = 1.0;
    Gradient g(1);
    compute_cartesian_gradients_with_options(carbon, am1_model(), density, g, {true});
    EXPECT_EQ(g[0], (std::array<double, 3>{0.0, 0.0, 0.0}));

    // H₂ along x: by symmetry, the y and z components are exactly zero and the x forces are equal
    // and opposite.
    Converged h2 = converge({{1, 1}, {{{-0.4, 0.0, 0.0}, {0.45, 0.0, 0.0}}}}, am1_model(), true);
    const Gradient gh = gradient_of(h2, am1_model(), true);
    EXPECT_EQ(gh[0][1], 0.0);
    EXPECT_EQ(gh[0][2], 0.0);
    EXPECT_NEAR(gh[0][0], -gh[1][0], 1e-12);
    // A magnitude above 1e-3 shows the bond is off equilibrium, so the equal-and-opposite check is
    // not trivially 0 = −0.
    EXPECT_GT(std::fabs(gh[0][0]), 1e-3);
}

TEST(NuclearGradients, RestoreCoordinatesBitForBitAndIgnoreTranslation) {
    Converged c = converge(fixtures::formaldehyde(), pm6_model(), true);
    // A full copy of the batch taken before the gradient call, for a bitwise comparison
    // afterwards.
    const MolecularBatch before = c.batch;
    const Gradient g = gradient_of(c, pm6_model(), true);
    for (int axis = 0; axis < 3; ++axis) {
        // memcmp demands identical bits, not just a near match: the gradient call must leave every
        // coordinate exactly as it was. The const_cast only serves the accessor's signature; the
        // copy is only read.
        EXPECT_EQ(std::memcmp(axis_coordinates(c.batch, axis).data(),
                              axis_coordinates(const_cast<MolecularBatch&>(before), axis).data(),
                              sizeof(double) * c.batch.n_atoms),
                  0);
    }
    std::array<double, 3> sum{};
    for (const auto& gi : g) {
        for (int axis = 0; axis < 3; ++axis)
            sum[axis] += gi[axis];
    }
    // Zero net force per axis: translating every atom together does not change the energy.
    for (double s : sum)
        EXPECT_NEAR(s, 0.0, 1e-12);

    fixtures::Molecule shifted = fixtures::formaldehyde();
    for (auto& r : shifted.coordinates)
        r = {r[0] + 5.0, r[1] - 3.0, r[2] + 1.5};
    Converged moved = converge(shifted, pm6_model(), true);
    const Gradient g_moved = gradient_of(moved, pm6_model(), true);
    for (std::size_t i = 0; i < g.size(); ++i) {
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(g_moved[i][axis], g[i][axis], 1e-7);
    }
}

TEST(NuclearGradients, SimplifiedAndFullModelsDifferAndSizesAreChecked) {
    Converged nddo = converge(fixtures::water(), am1_model(), true);
    const Gradient full = gradient_of(nddo, am1_model(), true);
    const Gradient simplified = gradient_of(nddo, am1_model(), false);
    // Both gradients use the same converged density, so the 1e-3 gap on atom 0's y component comes
    // from the NDDO flag alone.
    EXPECT_GT(std::fabs(full[0][1] - simplified[0][1]), 1e-3);

    // Water has 3 atoms, so a 2-entry output must be rejected with InternalError.
    Gradient too_short(2);
    EXPECT_THROW(compute_cartesian_gradients_with_options(
                     nddo.batch, am1_model(), nddo.workspace.density, too_short, {true}),
                 InternalError);
}

// The Hessian's displaced gradients: pairs without the moved atom come from the table of the
// undisplaced geometry, contracted with the displaced geometry's own density.
TEST(NuclearGradients, TableOfTheUndisplacedGeometryGivesTheFreshGradient) {
    struct Case {
        const ParameterModel* model;
        fixtures::Molecule molecule;
        std::size_t moved_atom;
    };
    // Both a carbon and a hydrogen are moved in dichloromethane, and formaldehyde uses AM1, so the
    // table path is covered for different atom kinds and models.
    const Case cases[] = {{&pm6_model(), fixtures::dichloromethane(), 0},
                          {&pm6_model(), fixtures::dichloromethane(), 3},
                          {&am1_model(), fixtures::formaldehyde(), 1}};
    for (const Case& test : cases) {
        for (bool use_nddo : {true, false}) {
            SCOPED_TRACE(std::string(test.model->name()) + " atom " +
                         std::to_string(test.moved_atom) + (use_nddo ? " NDDO" : " simplified"));
            const MolecularBatch undisplaced = fixtures::make_batch(test.molecule, *test.model);
            // The table is built before the displacement, from the undisplaced geometry.
            const PairTermsTable table(undisplaced, *test.model, use_nddo);
            fixtures::Molecule displaced = test.molecule;
            // The moved atom is shifted by +0.005 Å in x and −0.003 Å in z, so it leaves its
            // bonding axis.
            displaced.coordinates[test.moved_atom][0] += 0.005;
            displaced.coordinates[test.moved_atom][2] -= 0.003;
            Converged c = converge(displaced, *test.model, use_nddo);
            const Gradient fresh = gradient_of(c, *test.model, use_nddo);
            Gradient from_table(c.batch.n_atoms);
            compute_cartesian_gradients_with_table(c.batch, *test.model, c.workspace.density, table,
                                                   test.moved_atom, from_table,
                                                   GradientOptions{use_nddo});
            for (std::size_t i = 0; i < fresh.size(); ++i) {
                for (int axis = 0; axis < 3; ++axis)
                    EXPECT_EQ(from_table[i][axis], fresh[i][axis]);
            }
            Gradient other_model(c.batch.n_atoms);
            // The table was built with use_nddo; asking for the opposite flag must throw instead
            // of mixing two models.
            EXPECT_THROW(compute_cartesian_gradients_with_table(
                             c.batch, *test.model, c.workspace.density, table, test.moved_atom,
                             other_model, GradientOptions{!use_nddo}),
                         InternalError);
        }
    }
}

} // namespace
} // namespace quelm
