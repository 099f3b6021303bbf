#pragma once
// Jacobi localization step of the localized-orbital SCF: 2 x 2 rotations between an
// occupied and a virtual LMO that remove their Fock coupling F_ia, restricted to pairs
// whose centroids lie within the cutoff (or that share an atom).

#include "karvel/block_matrix.hpp"
#include "karvel/coefficient_floors.hpp"
#include "karvel/fock_products.hpp"
#include "karvel/types.hpp"
#include "types/molecular_batch.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quelm {

// Σ_μ φ_μ·v_μ over the LMO's AOs.
double dot_scatter(const Lmo& lmo, const AtomScatter& v);

struct FockElements {
    double f_ii = 0.0;
    double f_aa = 0.0;
    double f_ia = 0.0;
};

// (F_ii, F_aa, F_ia) with F_xy = Σ_μν c_μx F_μν c_νy (eV).
FockElements evaluate_fock_elements(const MolecularBatch& batch,
                                    const std::vector<std::size_t>& ao_atom, const Lmo& occupied,
                                    const Lmo& virtual_lmo, const BlockMatrix& fock);

// Normalises φ_i, orthogonalises and normalises φ_a against it, then rotates by
// θ = ½·damping·atan(2F_ia / min(F_ii − F_aa, −0.05)) over the union of their AOs.
// Nothing happens (nullopt) for |F_ia| < 1e-12 or when φ_a lies in φ_i's direction.
// The coefficients `floors` does not keep are dropped.
std::optional<PairRotation> rotate_lmo_pair(Lmo& occupied, Lmo& virtual_lmo, double f_ii,
                                            double f_aa, double f_ia, double damping,
                                            CoefficientFloors floors = {});

// Buffers the rotated coefficients are written to; they are swapped with the LMOs' own,
// so a sweep stops allocating once every buffer has grown to the largest LMO.
struct PairScratch {
    std::vector<std::size_t> indices_x;
    std::vector<std::size_t> indices_y;
    std::vector<double> coeffs_x;
    std::vector<double> coeffs_y;
};

// The same rotation, written through `scratch` instead of new vectors.
std::optional<PairRotation> rotate_lmo_pair(Lmo& occupied, Lmo& virtual_lmo, double f_ii,
                                            double f_aa, double f_ia, double damping,
                                            CoefficientFloors floors, PairScratch& scratch);

// Scratch of one sweep domain: F·φ_i of the occupied LMO being swept, the F·φ_a being
// rotated (swapped in afterwards) and the buffers of the rotated coefficients.
struct SweepScratch {
    ScaledScatter swept_product;
    AtomBlockVector next_product;
    AtomMarks atom_marks;
    PairScratch pair_scratch;
};

// LMOs are split into this many domains by their centroids, so that the sweep of each runs
// on its own thread; the count is fixed, so the result does not depend on the threads.
inline constexpr std::size_t sweep_domain_count = 2;

// Scratch and pair lists of the sweeps of one SCF. F·φ and ⟨φ|F|φ⟩ of every LMO are
// computed once per Fock matrix and then carried through the rotations linearly, so a
// sweep costs dot products and vector updates, not matrix products.
struct JacobiWorkspace {
    std::vector<std::size_t> ao_atom; // atom of every AO
    // Per occupied LMO: the virtuals in range, grouped by their domain, each group in list
    // order; group g of LMO i is partners[i][group_bounds(i)[g] .. group_bounds(i)[g + 1]).
    std::vector<std::vector<std::uint32_t>> partners;
    std::vector<std::uint32_t> partner_groups; // D + 1 bounds per occupied LMO
    std::vector<std::uint8_t> occupied_domain;
    FockColumns fock_columns;                 // of the current F
    std::vector<AtomScatter> product_scratch; // per thread: F·φ while products are computed
    std::vector<SweepScratch> sweep_scratch;  // per domain
    CoefficientFloors floors;                 // of the rotated LMOs
    std::vector<AtomBlockVector> fock_times_occupied;
    std::vector<AtomBlockVector> fock_times_virtual;
    std::vector<double> occupied_energies; // ⟨φ_i|F|φ_i⟩, eV
    std::vector<double> virtual_energies;
    bool products_current = false;          // false after every new Fock matrix
    double previous_largest_coupling = 0.0; // of the last sweep, eV

    // F_ia of every pair as last evaluated, reused while F, φ_i and φ_a are unchanged.
    // Every visit of an occupied LMO to one group of its partners has a stamp, and stamps
    // grow along the order in which any one LMO is touched. A coupling is current when it
    // was evaluated under this F and neither LMO turned at or after that stamp.
    std::vector<std::vector<double>> couplings; // shaped like partners
    std::vector<std::uint64_t> group_evaluated; // per occupied LMO and group
    std::vector<std::uint64_t> occupied_turned; // stamp of the last rotation
    std::vector<std::uint64_t> virtual_turned;
    std::uint64_t stamps = 0;
    std::uint64_t first_stamp_under_fock = 0;

    const std::uint32_t* group_bounds(std::size_t i) const {
        return &partner_groups[i * (sweep_domain_count + 1)];
    }
    // The group of partner p of occupied LMO i.
    std::size_t partner_group(std::size_t i, std::size_t p) const;
    // Whether couplings[i][p] is F_ia of the current LMOs and F.
    bool coupling_current(std::size_t i, std::size_t p) const;

    // Pairs whose LMO centroids are at most cutoff_angstrom apart or that share an atom.
    static JacobiWorkspace prepare(const MolecularBatch& batch, const std::vector<Lmo>& occupied,
                                   const std::vector<Lmo>& virtual_lmos, double cutoff_angstrom);
};

struct SweepOutcome {
    std::size_t rotations = 0;
    double largest_coupling_ev = 0.0; // largest |F_ia| met
};

// One sweep: occupied LMOs outer, their partner virtuals inner, both in list order; a
// pair is rotated at once, so later pairs see the result, when |F_ia| exceeds a tenth of
// jacobi_tol and 3 % of the previous sweep's largest |F_ia|. The domains are swept at
// once, first each against its own virtuals and then against those of the others, in
// rounds in which no two domains share an LMO. The largest |F_ia| met is
// reported for the convergence test.
SweepOutcome execute_jacobi_sweep(const MolecularBatch& batch, std::vector<Lmo>& occupied,
                                  std::vector<Lmo>& virtual_lmos, const BlockMatrix& fock,
                                  const KarvelOptions& options, JacobiWorkspace& workspace);

} // namespace quelm
