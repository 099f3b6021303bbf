/*
 * Checks the localized-orbital SCF against a tightly converged dense RHF run on several molecules
 * and models, and shows that its energy error falls as the cutoff grows. It also covers zero
 * iterations, zero Jacobi sweeps and rejected inputs, and checks that the density built from
 * sparse LMOs matches a dense Σ 2·c·cᵀ on every block of the atom-pair pattern. dense_energy
 * supplies the reference energy; tight_options supplies the localized run's settings.
 */
#include "karvel/karvel_molecules.hpp"
#include "karvel/solver.hpp"
#include "scf/scf_loop.hpp"
#include "types/physical_constants.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <random>

namespace quelm {
namespace {

using fixtures::Molecule;

// The tolerances (up to 200 iterations, 1e-9 eV, 1e-8 density) keep the reference error well below
// the per-atom bound the callers test. A non-converged SCF is only recorded as a failure, and its
// energy is still returned.
double dense_energy(const MolecularBatch& batch, const ParameterModel& model) {
    ScfWorkspace workspace = ScfWorkspace::allocate(batch.n_orbitals);
    ScfOptions options;
    options.max_iter = 200;
    options.energy_tol_ev = 1e-9;
    options.density_tol = 1e-8;
    const ScfResult scf = run_rhf_scf_with_options(batch, model, workspace, options);
    EXPECT_TRUE(scf.converged);
    return scf.total_energy_ev;
}

// Only the energy tolerance, the Jacobi tolerance and the cutoff are set; every other field keeps
// its KarvelOptions default.
KarvelOptions tight_options(double cutoff) {
    KarvelOptions options;
    options.energy_tol = 1e-8;
    options.jacobi_tol = 1e-5;
    options.cutoff_distance = cutoff;
    return options;
}

// At convergence the occupied LMOs span the occupied canonical space, so the energy is
// the dense SCF energy (0.01 kcal/mol per atom is the requirement; it does much better).
TEST(KarvelScf, MatchesTheDenseScfEnergy) {
    struct Case {
        const char* name;
        Molecule molecule;
        const ParameterModel& model;
    };
    const Case cases[] = {
        {"water PM6", fixtures::water(), pm6_model()},
        {"formaldehyde AM1", fixtures::formaldehyde(), am1_model()},
        {"nitromethane PM6", fixtures::nitromethane(), pm6_model()},
        {"carbon monoxide PM3", fixtures::carbon_monoxide(), pm3_model()},
        {"glycine zwitterion PM6", fixtures::glycine_zwitterion(), pm6_model()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MolecularBatch batch = fixtures::make_batch(c.molecule, c.model);
        const Result<KarvelResult> karvel =
            run_karvel_scf(batch, c.model, KarvelDispersion::none, tight_options(50.0));
        ASSERT_TRUE(karvel.ok()) << karvel.error();
        EXPECT_TRUE(karvel.value().converged);
        // The absolute difference goes from eV to kcal/mol and is then split over the atoms. For
        // example, 1e-5 eV on water's 3 atoms gives about 2.3e-4 / 3 ≈ 7.7e-5 kcal/mol.
        const double per_atom_kcal =
            std::abs(karvel.value().total_energy_ev - dense_energy(batch, c.model)) *
            kcal_mol_per_ev / static_cast<double>(batch.n_atoms);
        // The bound is ten times tighter than the 0.01 kcal/mol per atom requirement.
        EXPECT_LT(per_atom_kcal, 1e-3);
        double charge = 0.0;
        for (const double q : karvel.value().atomic_charges)
            charge += q;
        // The atomic charges must sum to zero to 1e-8, so the LMO density carries exactly the
        // molecule's electron count.
        EXPECT_NEAR(charge, 0.0, 1e-8);
    }
}

// Beyond the cutoff only net charges interact; the error vanishes once the cutoff
// covers the molecule.
TEST(KarvelScf, CutoffErrorShrinksAsTheCutoffGrows) {
    // All three cutoffs are compared with this one dense reference energy.
    const MolecularBatch batch = fixtures::make_batch(fixtures::water_dimer(2.9), pm6_model());
    const double reference = dense_energy(batch, pm6_model());
    // The large start lets the first cutoff pass the strictly-decreasing check.
    double previous = 1e9;
    // Each larger cutoff must give a strictly smaller error than the one before it.
    for (const double cutoff : {2.0, 3.2, 10.0}) {
        SCOPED_TRACE(cutoff);
        const Result<KarvelResult> karvel =
            run_karvel_scf(batch, pm6_model(), KarvelDispersion::none, tight_options(cutoff));
        ASSERT_TRUE(karvel.ok());
        const double error = std::abs(karvel.value().total_energy_ev - reference);
        EXPECT_LT(error, previous);
        previous = error;
    }
    // After the loop, previous holds the error at the 10 Å cutoff.
    EXPECT_LT(previous, 1e-5);
}

TEST(KarvelScf, EdgeCasesOfTheIterationCount) {
    const MolecularBatch batch = fixtures::make_batch(fixtures::water(), pm6_model());
    KarvelOptions none;
    none.max_iter = 0;
    // With max_iter 0 no iteration runs, so the total energy stays 0. The nuclear repulsion is
    // still reported, and it must be positive.
    const KarvelResult idle =
        run_karvel_scf(batch, pm6_model(), KarvelDispersion::none, none).value();
    EXPECT_EQ(idle.iterations, 0u);
    EXPECT_FALSE(idle.converged);
    EXPECT_EQ(idle.total_energy_ev, 0.0);
    EXPECT_GT(idle.nuclear_repulsion_ev, 0.0);

    KarvelOptions frozen;
    frozen.max_jacobi_sweeps = 0; // no rotation: the density never changes
    const KarvelResult still =
        run_karvel_scf(batch, pm6_model(), KarvelDispersion::none, frozen).value();
    EXPECT_TRUE(still.converged);
    // Even with no sweeps, the run must report convergence after exactly two iterations.
    EXPECT_EQ(still.iterations, 2u);
    for (const Lmo& lmo : still.lmos) {
        if (lmo.lmo_type == LmoType::bonding_sigma) {
            EXPECT_EQ(lmo.energy, -12.0);
        }
    }
}

TEST(KarvelScf, RefusesWhatItCannotRepresent) {
    const MolecularBatch water = fixtures::make_batch(fixtures::water(), pm6_model());
    KarvelOptions bad_cutoff;
    // The expected message prints the bad value with six decimals.
    bad_cutoff.cutoff_distance = 0.0;
    EXPECT_EQ(run_karvel_scf(water, pm6_model(), KarvelDispersion::none, bad_cutoff).error(),
              "cutoff_distance must be a positive number of angstrom (got 0.000000)");

    const MolecularBatch diborane = fixtures::make_batch(fixtures::diborane(), pm6_model());
    // Only the failure is checked, not its message.
    EXPECT_FALSE(run_karvel_scf(diborane, pm6_model(), KarvelDispersion::none, {}).ok());

    // Lithium hydride as Li–H: Li has one valence electron, the Lewis bond holds both.
    const Molecule hydrogen_atoms{{1, 1}, {{{0, 0, 0}, {0, 0, 3.0}}}};
    // Two hydrogen atoms 3 Å apart, for which the expected error reports 0 valence electrons in
    // the Lewis structure against 2 in the molecule.
    const MolecularBatch apart = fixtures::make_batch(hydrogen_atoms, pm6_model());
    EXPECT_EQ(run_karvel_scf(apart, pm6_model(), KarvelDispersion::none, {}).error(),
              "Lewis structure holds 0 valence electrons but the molecule has 2: no "
              "localized-orbital start for this bonding pattern");
}

// P = Σ 2·c·cᵀ on every block of the pattern and nothing else, for s, sp and spd atoms
// (dimethyl sulfoxide: S carries d orbitals) and LMOs holding only some AOs of an atom.
// The 2 Å cutoff leaves pairs of the molecule out of the pattern.
TEST(KarvelDensity, IsTheSumOfPairProductsOnThePattern) {
    const MolecularBatch batch = fixtures::make_batch(fixtures::dimethyl_sulfoxide(), pm6_model());
    // The pattern is shared with the BlockMatrix built from it further down.
    auto pattern = std::make_shared<const AtomPairPattern>(AtomPairPattern::build(batch, 2.0));
    // Fewer neighbour entries than n_atoms² proves that the 2 Å cutoff drops some pairs.
    ASSERT_LT(pattern->neighbours.size(), batch.n_atoms * batch.n_atoms);
    std::vector<std::size_t> ao_atom;
    // basis_types[atom] is used as the atom's AO count, so ao_atom maps each AO index to its atom.
    for (std::size_t atom = 0; atom < batch.n_atoms; ++atom)
        ao_atom.insert(ao_atom.end(), batch.basis_types[atom], atom);
    // The fixed seed makes the random coefficients the same on every run.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<Lmo> occupied(6);
    for (std::size_t i = 0; i < occupied.size(); ++i) {
        // For i = 0..5 the strides are 1,2,3,1,2,3 and the starts are 0,1,2,0,0,2. So LMO 0 holds
        // every AO, LMO 1 only the odd AOs, LMO 2 every third AO from 2, and so on, which splits
        // the AOs of an atom between LMOs.
        const std::size_t stride = 1 + i % 3;
        for (std::size_t mu = i % stride; mu < batch.n_orbitals; mu += stride) {
            occupied[i].ao_indices.push_back(mu);
            occupied[i].coeffs.push_back(uniform(random));
        }
    }
    // The dense reference density, n_orbitals × n_orbitals in row-major order.
    std::vector<double> dense(batch.n_orbitals * batch.n_orbitals, 0.0);
    for (const Lmo& lmo : occupied) {
        for (std::size_t p = 0; p < lmo.ao_indices.size(); ++p) {
            for (std::size_t q = 0; q < lmo.ao_indices.size(); ++q) {
                dense[lmo.ao_indices[p] * batch.n_orbitals + lmo.ao_indices[q]] +=
                    2.0 * lmo.coeffs[p] * lmo.coeffs[q];
            }
        }
    }
    BlockMatrix density = BlockMatrix::zeros(pattern);
    std::fill(density.values.begin(), density.values.end(), 7.0); // overwritten, not added to
    construct_density_from_lmos(batch, ao_atom, occupied, density);
    for (std::size_t a = 0; a < batch.n_atoms; ++a) {
        // The neighbours of atom a are the entries row_start[a] to row_start[a+1]. Block k is
        // stored row-major with basis_types[a] rows and n_b columns.
        for (std::size_t k = pattern->row_start[a]; k < pattern->row_start[a + 1]; ++k) {
            const std::size_t b = pattern->neighbours[k];
            const std::size_t n_b = batch.basis_types[b];
            for (std::size_t mu = 0; mu < batch.basis_types[a]; ++mu) {
                for (std::size_t nu = 0; nu < n_b; ++nu) {
                    // Orbital offsets map block entry (mu, nu) to the dense element at row
                    // offset[a]+mu and column offset[b]+nu.
                    EXPECT_NEAR(density.block(k)[mu * n_b + nu],
                                dense[(batch.orbital_offsets[a] + mu) * batch.n_orbitals +
                                      batch.orbital_offsets[b] + nu],
                                1e-12)
                        << a << " " << b << " " << mu << " " << nu;
                }
            }
        }
    }
}

} // namespace
} // namespace quelm
