#include "gradients/pair_gradient.hpp"

#include "integrals/core_repulsion.hpp"
#include "integrals/local_pair_integrals.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace quelm {

namespace {

constexpr double coincident_angstrom = 1e-10;
constexpr double step_angstrom = 1e-4;
constexpr double inverse_two_steps = 5000.0; // 1 / (2h)

using Block = std::array<double, 81>; // row-major 9 x 9, rows of the first atom
using PairValues = std::array<double, d_orbital_pairs>;
// ∂/∂|R|, then the derivatives by the tilt angles of the axis towards the frame's x̂ and ŷ.
using Derivatives = std::array<double, 3>;

// orbital_pair_index(μ, ν) at [μ * 9 + ν].
constexpr std::array<std::uint8_t, 81> pair_index_table = [] {
    std::array<std::uint8_t, 81> table{};
    for (std::size_t mu = 0; mu < 9; ++mu)
        for (std::size_t nu = 0; nu < 9; ++nu)
            table[mu * 9 + nu] = static_cast<std::uint8_t>(orbital_pair_index(mu, nu));
    return table;
}();

// Zeroes the top-left n_rows x n_cols corner of a block. The blocks of a pair are written and
// read only there: clearing whole 9 x 9 blocks cost more than an s, p pair's contraction.
void clear(Block& x, std::size_t n_rows, std::size_t n_cols) {
    for (std::size_t a = 0; a < n_rows; ++a)
        std::fill_n(x.begin() + static_cast<std::ptrdiff_t>(a * 9), n_cols, 0.0);
}

// Tᵀ·P·T for the n_rows x n_cols block P (row stride `stride`), the row and column atoms'
// rotations being corners of the same t.
void turn_block(const double* p, std::size_t stride, std::size_t n_rows, std::size_t n_cols,
                const std::array<double, 81>& t, Block& out) {
    Block half; // P·T
    clear(half, n_rows, n_cols);
    for (std::size_t mu = 0; mu < n_rows; ++mu) {
        const double* p_row = p + mu * stride;
        for (std::size_t nu = 0; nu < n_cols; ++nu) {
            const double value = p_row[nu];
            for (std::size_t c = 0; c < n_cols; ++c)
                half[mu * 9 + c] += value * t[nu * 9 + c];
        }
    }
    clear(out, n_rows, n_cols);
    for (std::size_t mu = 0; mu < n_rows; ++mu) {
        for (std::size_t a = 0; a < n_rows; ++a) {
            const double coefficient = t[mu * 9 + a];
            if (coefficient == 0.0)
                continue;
            for (std::size_t c = 0; c < n_cols; ++c)
                out[a * 9 + c] += coefficient * half[mu * 9 + c];
        }
    }
}

// X·g − g·X: the rate of change of a turned block Dᵀ·X·D under the tilt of generator g
// (D = 1 + δ·g, gᵀ = −g), restricted to the row atom's n_rows and column atom's n_cols orbitals.
// g couples few orbitals: only its non-zero entries are visited.
void tilt_block(const Block& x, std::size_t n_rows, std::size_t n_cols,
                const LocalOrbitalGenerator& g, Block& out) {
    clear(out, n_rows, n_cols);
    for (std::size_t k = 0; k < n_cols; ++k) {
        for (std::size_t c = 0; c < n_cols; ++c) {
            const double value = g[k * 9 + c];
            if (value == 0.0)
                continue;
            for (std::size_t a = 0; a < n_rows; ++a)
                out[a * 9 + c] += x[a * 9 + k] * value;
        }
    }
    for (std::size_t a = 0; a < n_rows; ++a) {
        for (std::size_t k = 0; k < n_rows; ++k) {
            const double value = g[a * 9 + k];
            if (value == 0.0)
                continue;
            for (std::size_t c = 0; c < n_cols; ++c)
                out[a * 9 + c] -= value * x[k * 9 + c];
        }
    }
}

// P_μν over an atom's orbital pairs μ ≥ ν, off-diagonal pairs doubled, so that a contraction
// over packed pairs counts both orderings.
void pack(const Block& p, std::size_t n, PairValues& out) {
    for (std::size_t mu = 0; mu < n; ++mu) {
        for (std::size_t nu = 0; nu <= mu; ++nu)
            out[orbital_pair_index(mu, nu)] = mu == nu ? p[mu * 9 + nu] : 2.0 * p[mu * 9 + nu];
    }
}

// A pair's density blocks in its local orbitals: P_AA and P_BB packed, P_AB as a block. Only
// the pairs and the corner the atoms have are written and read.
struct LocalDensity {
    PairValues a;
    PairValues b;
    Block ab;
};

// The integrals of one record applied to a density: W·p_B over A's pairs, Wᵀ·p_A over B's
// pairs and the exchange matrix K_μλ = Σ_νσ P_νσ·(μν|λσ). The two-centre energy and its
// change under any change of the density are then short sums over these.
struct Response {
    PairValues on_a;
    PairValues on_b;
    Block exchange;
};

void respond(const DiatomicPairIntegrals& integrals, const LocalDensity& density, Response& out) {
    const std::size_t n_a = integrals.n_orbitals_a;
    const std::size_t n_b = integrals.n_orbitals_b;
    const std::size_t pairs_a = orbital_pair_count(n_a);
    const std::size_t pairs_b = orbital_pair_count(n_b);
    const double* w = integrals.w.data();
    std::fill_n(out.on_b.begin(), pairs_b, 0.0);
    for (std::size_t p = 0; p < pairs_a; ++p) {
        const double* w_row = w + p * pairs_b;
        const double p_a = density.a[p];
        double row_sum = 0.0;
        for (std::size_t q = 0; q < pairs_b; ++q) {
            row_sum += w_row[q] * density.b[q];
            out.on_b[q] += p_a * w_row[q];
        }
        out.on_a[p] = row_sum;
    }
    clear(out.exchange, n_a, n_b);
    for (std::size_t mu = 0; mu < n_a; ++mu) {
        for (std::size_t nu = 0; nu < n_a; ++nu) {
            const double* w_row = w + pair_index_table[mu * 9 + nu] * pairs_b;
            const double* p_nu = density.ab.data() + nu * 9;
            for (std::size_t lambda = 0; lambda < n_b; ++lambda) {
                const std::uint8_t* index = pair_index_table.data() + lambda * 9;
                double sum = 0.0;
                for (std::size_t sigma = 0; sigma < n_b; ++sigma)
                    sum += p_nu[sigma] * w_row[index[sigma]];
                out.exchange[mu * 9 + lambda] += sum;
            }
        }
    }
}

// Attraction of each atom's electrons by the other core, Coulomb repulsion of the two atomic
// densities and the exchange −½ Σ P_μλ·K_μλ between them.
double two_centre_energy(const DiatomicPairIntegrals& integrals, const LocalDensity& density,
                         const Response& response) {
    const std::size_t n_a = integrals.n_orbitals_a;
    const std::size_t n_b = integrals.n_orbitals_b;
    double energy = 0.0;
    for (std::size_t p = 0; p < orbital_pair_count(n_a); ++p)
        energy += density.a[p] * (integrals.e1b[p] + response.on_a[p]);
    for (std::size_t q = 0; q < orbital_pair_count(n_b); ++q)
        energy += density.b[q] * integrals.e2a[q];
    double exchange = 0.0;
    for (std::size_t mu = 0; mu < n_a; ++mu)
        for (std::size_t lambda = 0; lambda < n_b; ++lambda)
            exchange += density.ab[mu * 9 + lambda] * response.exchange[mu * 9 + lambda];
    return energy - 0.5 * exchange;
}

// The change of that energy under a change of the density: both Coulomb factors and both
// exchange factors change, and (μν|λσ) = (νμ|σλ) makes the two exchange terms equal.
double two_centre_change(const DiatomicPairIntegrals& integrals, const LocalDensity& change,
                         const Response& response) {
    const std::size_t n_a = integrals.n_orbitals_a;
    const std::size_t n_b = integrals.n_orbitals_b;
    double energy = 0.0;
    for (std::size_t p = 0; p < orbital_pair_count(n_a); ++p)
        energy += change.a[p] * (integrals.e1b[p] + response.on_a[p]);
    for (std::size_t q = 0; q < orbital_pair_count(n_b); ++q)
        energy += change.b[q] * (integrals.e2a[q] + response.on_b[q]);
    double exchange = 0.0;
    for (std::size_t mu = 0; mu < n_a; ++mu)
        for (std::size_t lambda = 0; lambda < n_b; ++lambda)
            exchange += change.ab[mu * 9 + lambda] * response.exchange[mu * 9 + lambda];
    return energy - exchange;
}

// weight_x·x + weight_y·y of two records of the same pair.
void combine(const DiatomicPairIntegrals& x, const DiatomicPairIntegrals& y, double weight_x,
             double weight_y, DiatomicPairIntegrals& out) {
    const auto mix = [&](const std::vector<double>& u, const std::vector<double>& v,
                         std::vector<double>& m) {
        m.resize(u.size());
        for (std::size_t k = 0; k < u.size(); ++k)
            m[k] = weight_x * u[k] + weight_y * v[k];
    };
    mix(x.w, y.w, out.w);
    mix(x.e1b, y.e1b, out.e1b);
    mix(x.e2a, y.e2a, out.e2a);
    out.n_orbitals_a = x.n_orbitals_a;
    out.n_orbitals_b = x.n_orbitals_b;
}

// Σ_{μ∈A,λ∈B} X_μλ·(β_μ + β_λ)·S_μλ: the resonance energy of an A–B density block X in the
// same orbitals as S (the two triangles of H_AB give 2 × ½(β_μ + β_λ)).
double resonance_of(const Block& x, const OverlapBlock& overlap, const ElementParameters& a,
                    const ElementParameters& b, std::size_t n_a, std::size_t n_b) {
    double energy = 0.0;
    for (std::size_t mu = 0; mu < n_a; ++mu) {
        const double beta_mu = resonance_parameter(a, mu);
        for (std::size_t lambda = 0; lambda < n_b; ++lambda) {
            const double beta_sum = beta_mu + resonance_parameter(b, lambda);
            energy += x[mu * 9 + lambda] * beta_sum * overlap[mu * 9 + lambda];
        }
    }
    return energy;
}

// The overlap of atoms a and b at distance r in the local orbitals: the molecular overlap of
// the pair placed along +z, turned by the orbital rotation of that frame.
void local_overlap(std::uint8_t z_a, std::uint8_t z_b, int n_a, int n_b, const ElementParameters& a,
                   const ElementParameters& b, double r, OverlapBlock& out) {
    OverlapBlock molecular{};
    compute_diatomic_overlap_matrix_9x9(z_a, z_b, n_a, n_b, a, b, 0.0, 0.0, r, r, molecular);
    static const DOrbitalRotation3D along_z = DOrbitalRotation3D::new_rotation(0.0, 0.0, 1.0, 1.0);
    turn_block(molecular.data(), 9, static_cast<std::size_t>(n_a), static_cast<std::size_t>(n_b),
               along_z.t, out);
}

// A pair's density blocks in the local orbitals and their rates of change under the two
// tilts; the one-centre blocks only when `with_atom_blocks` (the NDDO model needs them).
struct LocalDensities {
    LocalDensity at;
    std::array<LocalDensity, 2> tilted;
};

void turn_density(const AlignedMatrix& density, std::size_t first_a, std::size_t first_b,
                  std::size_t n_a, std::size_t n_b, const DOrbitalRotation3D& rotation,
                  bool with_atom_blocks, LocalDensities& out) {
    const std::size_t stride = density.cols();
    turn_block(density.row(first_a) + first_b, stride, n_a, n_b, rotation.t, out.at.ab);
    for (std::size_t direction = 0; direction < 2; ++direction) {
        tilt_block(out.at.ab, n_a, n_b, local_tilt_generator(static_cast<int>(direction)),
                   out.tilted[direction].ab);
    }
    if (!with_atom_blocks)
        return;
    const auto turn_atom = [&](std::size_t first, std::size_t n, PairValues LocalDensity::* side) {
        Block block;
        turn_block(density.row(first) + first, stride, n, n, rotation.t, block);
        pack(block, n, out.at.*side);
        for (std::size_t direction = 0; direction < 2; ++direction) {
            Block change;
            tilt_block(block, n, n, local_tilt_generator(static_cast<int>(direction)), change);
            pack(change, n, out.tilted[direction].*side);
        }
    };
    turn_atom(first_a, n_a, &LocalDensity::a);
    turn_atom(first_b, n_b, &LocalDensity::b);
}

} // namespace

PairGradientEvaluator::PairGradientEvaluator(const MolecularBatch& batch,
                                             const ParameterModel& model,
                                             const AlignedMatrix& density, bool use_nddo)
    : batch_(batch), model_(model), density_(density), use_nddo_(use_nddo),
      elements_(batch.n_atoms), pair_atoms_(derive_pair_atoms(batch, model)),
      populations_(batch.n_atoms, 0.0) {
    for (std::size_t atom = 0; atom < batch.n_atoms; ++atom) {
        const std::size_t first = batch.orbital_offsets[atom];
        for (std::size_t mu = 0; mu < batch.basis_types[atom]; ++mu)
            populations_[atom] += density(first + mu, first + mu);
        elements_[atom] = model.get_element(batch.atomic_numbers[atom]);
    }
}

void PairGradientEvaluator::pair_terms(std::size_t a, std::size_t b, const Coordinate& separation,
                                       PairTerms& terms) const {
    const double r = std::sqrt(separation[0] * separation[0] + separation[1] * separation[1] +
                               separation[2] * separation[2]);
    terms.r_angstrom = r;
    // Coincident atoms: every part of E_AB is stationary there.
    if (r < coincident_angstrom)
        return;
    const ElementParameters& element_a = *elements_[a];
    const ElementParameters& element_b = *elements_[b];
    terms.frame = DiatomicRotation3D::new_rotation(separation[0], separation[1], separation[2], r);
    terms.rotation =
        DOrbitalRotation3D::new_rotation(separation[0], separation[1], separation[2], r);
    const std::array<double, 2> radii = {r + step_angstrom, r - step_angstrom};
    for (std::size_t side = 0; side < 2; ++side) {
        terms.core[side] = model_.pair_core_repulsion(element_a, element_b, radii[side]);
        local_overlap(batch_.atomic_numbers[a], batch_.atomic_numbers[b], batch_.basis_types[a],
                      batch_.basis_types[b], element_a, element_b, radii[side],
                      terms.overlap[side]);
        if (use_nddo_) {
            compute_local_pair_integrals(batch_, model_, a, b, *pair_atoms_[a], *pair_atoms_[b],
                                         radii[side], terms.local[side]);
        } else {
            terms.gamma[side] = klopman_ohno_gamma(element_a, element_b, radii[side]);
        }
    }
}

Coordinate PairGradientEvaluator::contract(std::size_t a, std::size_t b,
                                           const PairTerms& terms) const {
    if (terms.r_angstrom < coincident_angstrom)
        return {0.0, 0.0, 0.0};
    const std::size_t n_a = batch_.basis_types[a];
    const std::size_t n_b = batch_.basis_types[b];
    const ElementParameters& element_a = *elements_[a];
    const ElementParameters& element_b = *elements_[b];
    LocalDensities density;
    turn_density(density_, batch_.orbital_offsets[a], batch_.orbital_offsets[b], n_a, n_b,
                 terms.rotation, use_nddo_, density);

    Derivatives d{};
    d[0] = (terms.core[0] - terms.core[1] +
            resonance_of(density.at.ab, terms.overlap[0], element_a, element_b, n_a, n_b) -
            resonance_of(density.at.ab, terms.overlap[1], element_a, element_b, n_a, n_b)) *
           inverse_two_steps;
    for (std::size_t direction = 0; direction < 2; ++direction) {
        const Block& change = density.tilted[direction].ab;
        d[1 + direction] =
            0.5 * (resonance_of(change, terms.overlap[0], element_a, element_b, n_a, n_b) +
                   resonance_of(change, terms.overlap[1], element_a, element_b, n_a, n_b));
    }
    if (use_nddo_) {
        // The energy is linear in the integrals: its difference between |R| ± h is the
        // energy of the difference of the integrals.
        Response response;
        combine(terms.local[0], terms.local[1], 1.0, -1.0, difference_local_);
        respond(difference_local_, density.at, response);
        d[0] += two_centre_energy(difference_local_, density.at, response) * inverse_two_steps;
        combine(terms.local[0], terms.local[1], 0.5, 0.5, mean_local_);
        respond(mean_local_, density.at, response);
        for (std::size_t direction = 0; direction < 2; ++direction)
            d[1 + direction] += two_centre_change(mean_local_, density.tilted[direction], response);
    } else {
        d[0] +=
            (terms.gamma[0] - terms.gamma[1]) * inverse_two_steps * simplified_density_factor(a, b);
    }

    // A tilt by δ moves R by |R|·δ across it.
    const DiatomicRotation3D& frame = terms.frame;
    const double across_x = d[1] / terms.r_angstrom;
    const double across_y = d[2] / terms.r_angstrom;
    Coordinate gradient{};
    for (int axis = 0; axis < 3; ++axis) {
        gradient[axis] = d[0] * frame.z_axis[axis] + across_x * frame.x_axis[axis] +
                         across_y * frame.y_axis[axis];
    }
    return gradient;
}

Coordinate PairGradientEvaluator::pair_gradient(std::size_t a, std::size_t b,
                                                const Coordinate& separation) const {
    pair_terms(a, b, separation, scratch_);
    return contract(a, b, scratch_);
}

// The simplified model's two-centre energy over its one γ: attraction of each atom's
// population by the other core, Coulomb between populations, and exchange.
double PairGradientEvaluator::simplified_density_factor(std::size_t a, std::size_t b) const {
    const double z_a = elements_[a]->core_charge;
    const double z_b = elements_[b]->core_charge;
    const std::size_t first_a = batch_.orbital_offsets[a];
    const std::size_t first_b = batch_.orbital_offsets[b];
    double exchange = 0.0;
    for (std::size_t mu = 0; mu < batch_.basis_types[a]; ++mu) {
        const double* p_row = density_.row(first_a + mu) + first_b;
        for (std::size_t nu = 0; nu < batch_.basis_types[b]; ++nu)
            exchange += p_row[nu] * p_row[nu];
    }
    const double p_a = populations_[a];
    const double p_b = populations_[b];
    return p_a * p_b - z_b * p_a - z_a * p_b - 0.5 * exchange;
}

} // namespace quelm
