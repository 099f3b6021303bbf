#include "fixtures.hpp"
#include "karvel/hybrid.hpp"
#include "karvel/lewis.hpp"
#include "karvel/locmin.hpp"
#include "parameters/parameter_model.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <random>

namespace quelm {
namespace {

// Eight waters on a 3.1 Å grid, each turned its own way so no two LMOs are alike.
MolecularBatch water_cube() {
    fixtures::Molecule cube;
    const double c = std::cos(0.9121);
    const double s = std::sin(0.9121);
    for (int n = 0; n < 8; ++n) {
        const Coordinate centre{3.1 * (n & 1), 3.1 * ((n >> 1) & 1), 3.1 * ((n >> 2) & 1)};
        const double turn = 0.7 * n;
        const Coordinate h1{0.9572 * c * std::cos(turn), 0.9572 * c * std::sin(turn), 0.9572 * s};
        const Coordinate h2{0.9572 * c * std::cos(turn + 1.1), 0.9572 * c * std::sin(turn + 1.1),
                            -0.9572 * s};
        cube.atomic_numbers.insert(cube.atomic_numbers.end(), {8, 1, 1});
        cube.coordinates.push_back(centre);
        for (const Coordinate& h : {h1, h2})
            cube.coordinates.push_back({centre[0] + h[0], centre[1] + h[1], centre[2] + h[2]});
    }
    return fixtures::make_batch(cube, pm6_model());
}

// A symmetric block matrix whose atom-pair blocks fall off as exp(−3r), so F·φ of an
// LMO has blocks across the 1e-7 eV product floor on the neighbouring molecules.
BlockMatrix decaying_fock(const MolecularBatch& batch) {
    auto pattern = std::make_shared<const AtomPairPattern>(AtomPairPattern::build(batch, 6.0));
    BlockMatrix fock = BlockMatrix::zeros(pattern);
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> uniform(-2.0, 2.0);
    for (std::size_t a = 0; a < batch.n_atoms; ++a) {
        for (std::size_t k = pattern->row_start[a]; k < pattern->row_start[a + 1]; ++k) {
            const std::size_t b = pattern->neighbours[k];
            if (b < a)
                continue;
            const Coordinate ra = batch.position(a);
            const Coordinate rb = batch.position(b);
            const double r = std::hypot(ra[0] - rb[0], ra[1] - rb[1], ra[2] - rb[2]);
            const std::size_t n_a = batch.basis_types[a];
            const std::size_t n_b = batch.basis_types[b];
            double* ab = fock.block(k);
            double* ba = fock.block(pattern->find(b, a));
            for (std::size_t mu = 0; mu < n_a; ++mu) {
                for (std::size_t nu = (a == b ? mu : 0); nu < n_b; ++nu) {
                    const double value = uniform(random) * std::exp(-3.0 * r);
                    ab[mu * n_b + nu] = value;
                    ba[nu * n_a + mu] = value;
                }
            }
        }
    }
    return fock;
}

// A screened F·φ leaves out only blocks whose every term is below the threshold: each atom
// of the LMO then moves an entry by less than n_B·threshold. The LMO decays away from one
// atom, so its tail meets the far blocks in terms below the threshold and its core does not.
TEST(KarvelFockProducts, ScreenedProductLeavesOutOnlyNegligibleTerms) {
    const MolecularBatch batch = water_cube();
    const BlockMatrix fock = decaying_fock(batch);
    JacobiWorkspace workspace = JacobiWorkspace::prepare(batch, {}, {}, 8.5);
    FockColumns columns;
    columns.assign(batch, fock);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> uniform(0.5, 1.0);
    Lmo lmo;
    for (std::size_t mu = 0; mu < batch.n_orbitals; ++mu) {
        const Coordinate r = batch.position(workspace.ao_atom[mu]);
        const Coordinate o = batch.position(0);
        lmo.ao_indices.push_back(mu);
        lmo.coeffs.push_back(uniform(random) *
                             std::exp(-2.0 * std::hypot(r[0] - o[0], r[1] - o[1], r[2] - o[2])));
    }
    AtomScatter exact;
    exact.reset(batch);
    AtomScatter screened;
    screened.reset(batch);
    multiply_fock_lmo(batch, workspace.ao_atom, columns, lmo, exact);
    const double threshold = 1e-6;
    multiply_fock_lmo(batch, workspace.ao_atom, columns, lmo, screened, threshold);
    double bound = 0.0;
    for (std::size_t a = 0; a < batch.n_atoms; ++a)
        bound += batch.basis_types[a] * threshold;
    double largest_error = 0.0;
    for (std::size_t mu = 0; mu < batch.n_orbitals; ++mu)
        largest_error = std::max(largest_error, std::abs(screened.values[mu] - exact.values[mu]));
    EXPECT_GT(largest_error, 0.0); // the fixture has blocks to leave out
    EXPECT_LT(largest_error, bound);
}

// The largest difference between the carried F·φ and ⟨φ|F|φ⟩ of the LMOs and a fresh
// product of F with them.
struct CarriedError {
    double product = 0.0;
    double energy = 0.0;
};

CarriedError carried_error(const MolecularBatch& batch, const BlockMatrix& fock,
                           const JacobiWorkspace& workspace, const std::vector<Lmo>& lmos,
                           const std::vector<AtomBlockVector>& products,
                           const std::vector<double>& energies) {
    CarriedError error;
    AtomScatter fresh;
    fresh.reset(batch);
    ScaledScatter carried;
    carried.reset(batch);
    FockColumns columns;
    columns.assign(batch, fock);
    for (std::size_t k = 0; k < lmos.size(); ++k) {
        multiply_fock_lmo(batch, workspace.ao_atom, columns, lmos[k], fresh);
        carried.load(batch, products[k]);
        for (std::size_t mu = 0; mu < batch.n_orbitals; ++mu) {
            error.product =
                std::max(error.product, std::abs(carried.dense.values[mu] - fresh.values[mu]));
        }
        error.energy = std::max(error.energy, std::abs(energies[k] - dot_scatter(lmos[k], fresh)));
    }
    return error;
}

// F·φ through the transposed blocks equals the dense product over the pattern, for s, sp
// and spd atoms (dimethyl sulfoxide: S carries d orbitals), an LMO that holds only some
// AOs of an atom, and an output left over from a previous LMO.
TEST(KarvelFockProducts, ColumnProductEqualsTheDenseProduct) {
    const MolecularBatch batch = fixtures::make_batch(fixtures::dimethyl_sulfoxide(), pm6_model());
    ASSERT_EQ(batch.basis_types[1], 9);
    const BlockMatrix fock = decaying_fock(batch);
    const AtomPairPattern& pattern = *fock.pattern;
    std::vector<double> dense(batch.n_orbitals * batch.n_orbitals, 0.0);
    for (std::size_t a = 0; a < batch.n_atoms; ++a) {
        for (std::size_t k = pattern.row_start[a]; k < pattern.row_start[a + 1]; ++k) {
            const std::size_t b = pattern.neighbours[k];
            const std::size_t n_b = batch.basis_types[b];
            for (std::size_t mu = 0; mu < batch.basis_types[a]; ++mu) {
                for (std::size_t nu = 0; nu < n_b; ++nu) {
                    dense[(batch.orbital_offsets[a] + mu) * batch.n_orbitals +
                          batch.orbital_offsets[b] + nu] = fock.block(k)[mu * n_b + nu];
                }
            }
        }
    }
    JacobiWorkspace workspace = JacobiWorkspace::prepare(batch, {}, {}, 8.5);
    FockColumns columns;
    columns.assign(batch, fock);
    AtomScatter product;
    product.reset(batch);
    std::mt19937 random(3);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (const std::size_t stride : {1, 3}) {
        SCOPED_TRACE(stride);
        Lmo lmo;
        for (std::size_t mu = stride - 1; mu < batch.n_orbitals; mu += stride) {
            lmo.ao_indices.push_back(mu);
            lmo.coeffs.push_back(uniform(random));
        }
        multiply_fock_lmo(batch, workspace.ao_atom, columns, lmo, product);
        for (std::size_t mu = 0; mu < batch.n_orbitals; ++mu) {
            double expected = 0.0;
            for (std::size_t k = 0; k < lmo.ao_indices.size(); ++k)
                expected += dense[mu * batch.n_orbitals + lmo.ao_indices[k]] * lmo.coeffs[k];
            EXPECT_NEAR(product.values[mu], expected, 1e-13) << mu;
        }
    }
}

// After several sweeps of many rotations (large ones: the Fock matrix is random), the F·φ
// and ⟨φ|F|φ⟩ carried through the rotations are those of the rotated LMOs. A damping
// near 2 lets angles approach a quarter turn, where the occupied product is nearly
// replaced by the virtual one.
TEST(KarvelJacobiSweep, CarriedFockProductsMatchAFreshProduct) {
    const MolecularBatch batch = water_cube();
    const BlockMatrix fock = decaying_fock(batch);
    for (const double damping : {1.0, 1.9}) {
        SCOPED_TRACE(damping);
        Result<InitialLmos> initial =
            construct_initial_lmos(batch, construct_lewis_structure(batch));
        ASSERT_TRUE(initial.ok()) << initial.error();
        std::vector<Lmo>& occupied = initial.value().occupied;
        std::vector<Lmo>& virtual_lmos = initial.value().virtual_lmos;
        JacobiWorkspace workspace = JacobiWorkspace::prepare(batch, occupied, virtual_lmos, 8.5);
        KarvelOptions options;
        options.damping = damping;
        std::size_t rotations = 0;
        for (int sweep = 0; sweep < 4; ++sweep)
            rotations +=
                execute_jacobi_sweep(batch, occupied, virtual_lmos, fock, options, workspace)
                    .rotations;
        EXPECT_GT(rotations, 200U);
        for (const bool is_occupied : {true, false}) {
            SCOPED_TRACE(is_occupied ? "occupied" : "virtual");
            const CarriedError error =
                is_occupied
                    ? carried_error(batch, fock, workspace, occupied, workspace.fock_times_occupied,
                                    workspace.occupied_energies)
                    : carried_error(batch, fock, workspace, virtual_lmos,
                                    workspace.fock_times_virtual, workspace.virtual_energies);
            EXPECT_LT(error.product, 1e-6);
            EXPECT_LT(error.energy, 1e-6);
        }
    }
}

// A sweep reuses the coupling of a pair that did not turn since it was evaluated under
// the same F, in a sweep or, for a new F, before the first sweep: every coupling the
// bookkeeping calls current is the pair's coupling now.
TEST(KarvelJacobiSweep, ReusedCouplingsAreThoseOfTheCurrentOrbitals) {
    const MolecularBatch batch = water_cube();
    Result<InitialLmos> initial = construct_initial_lmos(batch, construct_lewis_structure(batch));
    ASSERT_TRUE(initial.ok()) << initial.error();
    std::vector<Lmo>& occupied = initial.value().occupied;
    std::vector<Lmo>& virtual_lmos = initial.value().virtual_lmos;
    JacobiWorkspace workspace = JacobiWorkspace::prepare(batch, occupied, virtual_lmos, 8.5);
    KarvelOptions options;
    std::size_t current = 0;
    std::size_t stale = 0;
    BlockMatrix fock = decaying_fock(batch);
    for (int sweep = 0; sweep < 6; ++sweep) {
        if (sweep == 3) { // a new F: every coupling is evaluated anew before the sweep
            for (double& value : fock.values)
                value *= 1.3;
            workspace.products_current = false;
        }
        execute_jacobi_sweep(batch, occupied, virtual_lmos, fock, options, workspace);
        for (std::size_t i = 0; i < occupied.size(); ++i) {
            for (std::size_t p = 0; p < workspace.partners[i].size(); ++p) {
                const std::uint32_t a = workspace.partners[i][p];
                if (!workspace.coupling_current(i, p)) {
                    ++stale;
                    continue;
                }
                ++current;
                const double fresh = evaluate_fock_elements(batch, workspace.ao_atom, occupied[i],
                                                            virtual_lmos[a], fock)
                                         .f_ia;
                ASSERT_NEAR(workspace.couplings[i][p], fresh, 1e-6) << i << " " << a;
            }
        }
    }
    EXPECT_GT(current, 20U);
    EXPECT_GT(stale, 100U);
}

// Random blocks on the given atoms.
AtomBlockVector random_blocks(const MolecularBatch& batch, const std::vector<std::uint32_t>& atoms,
                              std::mt19937& random) {
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    AtomBlockVector v;
    v.atoms = atoms;
    for (const std::uint32_t atom : atoms) {
        for (std::size_t k = 0; k < batch.basis_types[atom]; ++k)
            v.values.push_back(uniform(random));
    }
    return v;
}

void add_blocks(const MolecularBatch& batch, double factor, const AtomBlockVector& v,
                std::vector<double>& dense) {
    std::size_t p = 0;
    for (const std::uint32_t atom : v.atoms) {
        for (std::size_t k = 0; k < batch.basis_types[atom]; ++k)
            dense[batch.orbital_offsets[atom] + k] += factor * v.values[p++];
    }
}

// A rotation of the products: the swept g_i becomes m_ii·g_i + m_ia·g_a through a lazy
// scale while the scale stays moderate, and folds the scale into its values when a factor
// would make it tiny, zero or huge; g_a' = m_ai·g_i + m_aa·g_a keeps exactly the blocks
// above the floor. Checked against explicit sums over a chain of rotations.
TEST(KarvelJacobiSweep, RotatedProductsFollowEveryScaleFactor) {
    const MolecularBatch batch = water_cube();
    std::mt19937 random(7);
    const AtomBlockVector start = random_blocks(batch, {0, 1, 2, 5, 9}, random);
    ScaledScatter g_i;
    g_i.reset(batch);
    g_i.load(batch, start);
    AtomMarks marks;
    marks.reset(batch.n_atoms);
    std::vector<double> expected_i(batch.n_orbitals, 0.0);
    add_blocks(batch, 1.0, start, expected_i);
    constexpr double floor = 0.3;
    for (const double m_ii : {0.7, 0.9, 1e-4, 0.0, 0.6, 5e3, 0.8}) {
        SCOPED_TRACE(m_ii);
        const PairRotation m{m_ii, 0.3, -0.4, 0.9};
        const AtomBlockVector g_a = random_blocks(batch, {2, 3, 9, 17}, random);
        std::vector<double> expected_a(batch.n_orbitals, 0.0);
        for (std::size_t mu = 0; mu < batch.n_orbitals; ++mu)
            expected_a[mu] = m.m_ai * expected_i[mu];
        add_blocks(batch, m.m_aa, g_a, expected_a);
        for (double& x : expected_i)
            x *= m.m_ii;
        add_blocks(batch, m.m_ia, g_a, expected_i);

        AtomBlockVector rotated_a;
        rotate_products(batch, m, g_a, floor, marks, g_i, rotated_a);
        for (std::size_t mu = 0; mu < batch.n_orbitals; ++mu)
            ASSERT_NEAR(g_i.scale * g_i.dense.values[mu], expected_i[mu], 1e-12) << mu;
        for (const std::size_t atom : g_i.dense.touched_atoms) {
            const double* block = expected_i.data() + batch.orbital_offsets[atom];
            double largest = 0.0;
            for (std::size_t k = 0; k < batch.basis_types[atom]; ++k)
                largest = std::max(largest, std::abs(block[k]));
            EXPECT_NEAR(std::abs(g_i.scale) * g_i.block_max[atom], largest, 1e-12) << atom;
        }
        std::vector<double> kept_a(batch.n_orbitals, 0.0);
        add_blocks(batch, 1.0, rotated_a, kept_a);
        for (std::size_t atom = 0; atom < batch.n_atoms; ++atom) {
            const std::size_t first = batch.orbital_offsets[atom];
            double largest = 0.0;
            for (std::size_t k = first; k < first + batch.basis_types[atom]; ++k)
                largest = std::max(largest, std::abs(expected_a[k]));
            const bool kept = std::count(rotated_a.atoms.begin(), rotated_a.atoms.end(), atom) == 1;
            EXPECT_EQ(kept, largest > floor) << atom;
            for (std::size_t k = first; k < first + batch.basis_types[atom]; ++k)
                EXPECT_NEAR(kept_a[k], kept ? expected_a[k] : 0.0, 1e-12) << k;
        }
    }
}

} // namespace
} // namespace quelm
