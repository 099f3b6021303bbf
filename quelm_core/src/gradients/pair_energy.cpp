/*
 * Evaluates one atom pair's share of the frozen-density energy in two steps. pair_terms computes
 * the pieces that depend only on the geometry: core repulsion, the overlap block, and either the
 * NDDO pair integrals or one Klopman–Ohno γ. contract then combines those pieces with the density
 * held by the evaluator. The constructor caches per-atom element pointers, multipole parameters,
 * diagonal populations and a packed on-atom density, so a contraction reads only these and the
 * density's A–B block. Keeping terms apart from contraction lets stored terms be contracted again
 * with another density.
 */
#include "gradients/pair_energy.hpp"

#include "integrals/core_repulsion.hpp"
#include "integrals/overlap.hpp"

#include <cmath>

namespace quelm {

namespace {

// Separations below this count as coincident atoms, whose NDDO integrals are zeroed instead of
// computed.
constexpr double coincident_angstrom = 1e-10;

// Slot 0 is the s orbital, slots 1 to 3 the p orbitals, and higher slots d; for example, slot 2
// gives beta_p and slot 5 gives beta_d.
double beta_of_slot(const ElementParameters& element, int slot) {
    if (slot == 0)
        return element.beta_s;
    return slot < 4 ? element.beta_p : element.beta_d;
}

} // namespace

PairEnergyEvaluator::PairEnergyEvaluator(const MolecularBatch& batch, const ParameterModel& model,
                                         const AlignedMatrix& density, bool use_nddo)
    : batch_(batch), model_(model), density_(density), use_nddo_(use_nddo),
      elements_(batch.n_atoms), multipoles_(batch.n_atoms), packed_density_(batch.n_atoms),
      populations_(batch.n_atoms, 0.0) {
    // Populations are summed for every atom, but atoms the model lacks keep a null element,
    // default multipoles and an empty packed density.
    for (std::size_t atom = 0; atom < batch.n_atoms; ++atom) {
        const std::size_t first = batch.orbital_offsets[atom];
        const std::size_t n = batch.basis_types[atom];
        for (std::size_t mu = 0; mu < n; ++mu)
            populations_[atom] += density(first + mu, first + mu);
        elements_[atom] = model.get_element(batch.atomic_numbers[atom]);
        if (!elements_[atom])
            continue;
        multipoles_[atom] = DerivedMultipoleParams::from_element(*elements_[atom]);
        std::vector<double>& packed = packed_density_[atom];
        packed.resize(orbital_pair_count(n));
        for (std::size_t mu = 0; mu < n; ++mu) {
            for (std::size_t nu = 0; nu <= mu; ++nu) {
                const double p = density(first + mu, first + nu);
                // Each unordered pair (μ, ν) is stored once, so off-diagonal entries are doubled
                // to stand for both P_μν and P_νμ; for example, P_01 = 0.3 is stored as 0.6, while
                // P_00 is stored as is.
                packed[orbital_pair_index(mu, nu)] = mu == nu ? p : 2.0 * p;
            }
        }
    }
}

double PairEnergyEvaluator::pair_energy(std::size_t a, std::size_t b,
                                        const Coordinate& separation) const {
    // Uses the member scratch, which each call overwrites.
    pair_terms(a, b, separation, scratch_);
    return contract(a, b, scratch_);
}

void PairEnergyEvaluator::pair_terms(std::size_t a, std::size_t b, const Coordinate& separation,
                                     PairTerms& terms) const {
    const double r = std::sqrt(separation[0] * separation[0] + separation[1] * separation[1] +
                               separation[2] * separation[2]);
    // Both atoms must have model parameters, since these pointers are dereferenced without a
    // check.
    const ElementParameters& element_a = *elements_[a];
    const ElementParameters& element_b = *elements_[b];
    terms.core = model_.pair_core_repulsion(element_a, element_b, r);
    // Coincident atoms have no overlap and no NDDO two-centre terms.
    compute_diatomic_overlap_matrix_9x9(batch_.atomic_numbers[a], batch_.atomic_numbers[b],
                                        batch_.basis_types[a], batch_.basis_types[b], element_a,
                                        element_b, separation[0], separation[1], separation[2], r,
                                        terms.overlap);
    // The simplified model stores only γ and leaves terms.nddo as it was.
    if (!use_nddo_) {
        terms.gamma = klopman_ohno_gamma(element_a, element_b, r);
    } else if (r < coincident_angstrom) {
        // Zero arrays of the sizes nddo_energy indexes, so coincident atoms contribute no
        // two-centre energy.
        const std::size_t pairs_a = orbital_pair_count(batch_.basis_types[a]);
        const std::size_t pairs_b = orbital_pair_count(batch_.basis_types[b]);
        terms.nddo.w.assign(pairs_a * pairs_b, 0.0);
        terms.nddo.e1b.assign(pairs_a, 0.0);
        terms.nddo.e2a.assign(pairs_b, 0.0);
    } else {
        compute_diatomic_pair_integrals(batch_, model_, a, b, multipoles_[a], multipoles_[b],
                                        element_a.core_charge, element_b.core_charge, separation[0],
                                        separation[1], separation[2], terms.nddo);
    }
}

// The pair energy is core repulsion plus resonance plus the two-centre electronic part.
double PairEnergyEvaluator::contract(std::size_t a, std::size_t b, const PairTerms& terms) const {
    const double two_centre =
        use_nddo_ ? nddo_energy(a, b, terms.nddo) : simplified_energy(a, b, terms.gamma);
    return terms.core + resonance_energy(a, b, terms.overlap) + two_centre;
}

// 2 Σ_{μ∈A,ν∈B} P_μν·½(β_μ + β_ν)·S_μν: both triangles of H_AB.
double PairEnergyEvaluator::resonance_energy(std::size_t a, std::size_t b,
                                             const OverlapBlock& overlap) const {
    const ElementParameters& element_a = *elements_[a];
    const ElementParameters& element_b = *elements_[b];
    const int n_a = batch_.basis_types[a];
    const int n_b = batch_.basis_types[b];
    const std::size_t first_a = batch_.orbital_offsets[a];
    const std::size_t first_b = batch_.orbital_offsets[b];
    double energy = 0.0;
    for (int mu = 0; mu < n_a; ++mu) {
        const double beta_mu = beta_of_slot(element_a, mu);
        // Points into the off-diagonal A–B block. Summing P·(β_μ + β_ν)·S here equals the formula
        // above, because its factors 2 and ½ cancel.
        const double* p_row = density_.row(first_a + mu) + first_b;
        for (int nu = 0; nu < n_b; ++nu) {
            // The overlap block is always 9 columns wide, whatever the atoms' basis sizes.
            energy += p_row[nu] * (beta_mu + beta_of_slot(element_b, nu)) * overlap[mu * 9 + nu];
        }
    }
    return energy;
}

// Attraction of each atom's electrons by the other core, Coulomb repulsion of the two
// atomic densities and the exchange between them, from the pair's NDDO integrals.
double PairEnergyEvaluator::nddo_energy(std::size_t a, std::size_t b,
                                        const DiatomicPairIntegrals& integrals) const {
    const std::vector<double>& packed_a = packed_density_[a];
    const std::vector<double>& packed_b = packed_density_[b];
    const std::size_t pairs_a = packed_a.size();
    const std::size_t pairs_b = packed_b.size();
    const double* w = integrals.w.data();

    double energy = 0.0;
    // The first two sums are each atom's packed density attracted by the other core; the double
    // loop after them is the Coulomb term packed_a·W·packed_b.
    for (std::size_t p = 0; p < pairs_a; ++p)
        energy += packed_a[p] * integrals.e1b[p];
    for (std::size_t q = 0; q < pairs_b; ++q)
        energy += packed_b[q] * integrals.e2a[q];
    for (std::size_t p = 0; p < pairs_a; ++p) {
        const double* w_row = w + p * pairs_b;
        double row_sum = 0.0;
        for (std::size_t q = 0; q < pairs_b; ++q)
            row_sum += w_row[q] * packed_b[q];
        energy += packed_a[p] * row_sum;
    }

    // Exchange: −½ Σ_{μν∈A, λσ∈B} P_μλ·P_νσ·(μν|λσ) over all orderings.
    const std::size_t n_a = batch_.basis_types[a];
    const std::size_t n_b = batch_.basis_types[b];
    const std::size_t first_a = batch_.orbital_offsets[a];
    const std::size_t first_b = batch_.orbital_offsets[b];
    double exchange = 0.0;
    // Unlike the Coulomb sums, exchange loops over full index ranges with the unpacked density, so
    // every ordering is counted, and orbital_pair_index maps (μ, ν) and (ν, μ) to the same row.
    for (std::size_t mu = 0; mu < n_a; ++mu) {
        const double* p_mu = density_.row(first_a + mu) + first_b;
        for (std::size_t nu = 0; nu < n_a; ++nu) {
            const double* p_nu = density_.row(first_a + nu) + first_b;
            const double* w_row = w + orbital_pair_index(mu, nu) * pairs_b;
            for (std::size_t lambda = 0; lambda < n_b; ++lambda) {
                for (std::size_t sigma = 0; sigma < n_b; ++sigma) {
                    exchange +=
                        p_mu[lambda] * p_nu[sigma] * w_row[orbital_pair_index(lambda, sigma)];
                }
            }
        }
    }
    return energy - 0.5 * exchange;
}

// One Klopman–Ohno γ for every orbital of the pair: attraction of each atom's
// population by the other core, Coulomb between populations, and exchange.
double PairEnergyEvaluator::simplified_energy(std::size_t a, std::size_t b, double gamma) const {
    const double z_a = elements_[a]->core_charge;
    const double z_b = elements_[b]->core_charge;
    const std::size_t first_a = batch_.orbital_offsets[a];
    const std::size_t first_b = batch_.orbital_offsets[b];
    // Exchange is the sum of the squared A–B density elements.
    double exchange = 0.0;
    for (std::size_t mu = 0; mu < batch_.basis_types[a]; ++mu) {
        const double* p_row = density_.row(first_a + mu) + first_b;
        for (std::size_t nu = 0; nu < batch_.basis_types[b]; ++nu)
            exchange += p_row[nu] * p_row[nu];
    }
    const double p_a = populations_[a];
    const double p_b = populations_[b];
    // For example, with p_a = p_b = 1, z_a = z_b = 1 and no exchange, the result is γ·(1 − 1 − 1)
    // = −γ.
    return gamma * (p_a * p_b - z_b * p_a - z_a * p_b - 0.5 * exchange);
}

} // namespace quelm
