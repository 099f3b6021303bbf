// Local-frame NDDO integrals of an atom pair, and the generators of tilts of its axis.
//
// The integrals are those of the molecular records before the rotation: the 45 x 45 local
// block of the multipole model (which keeps the 22 s, p integrals of its s, p part) and the
// core attractions, repacked from the 0–44 row-by-row local numbering into lower-triangle
// order. PM7's shell correction shifts diagonal d-shell integrals by a common amount; it
// acts on Σ over a shell's diagonal pairs, which a rotation of the shell leaves unchanged,
// so it applies in the local frame just as in the molecular one.

#include "integrals/local_pair_integrals.hpp"

#include "integrals/d_orbitals.hpp"

#include <cmath>

namespace quelm {

namespace {

// The local values of one atom's pairs, from the 0–44 numbering into lower-triangle order.
void repack_pairs(std::size_t n, const double* local, std::vector<double>& out) {
    out.resize(orbital_pair_count(n));
    for (std::size_t a = 0; a < n; ++a)
        for (std::size_t b = 0; b <= a; ++b)
            out[orbital_pair_index(a, b)] = local[local_d_pair_index(a, b)];
}

void repack_integrals(std::size_t n_a, std::size_t n_b, const LocalDIntegrals& local,
                      std::vector<double>& w) {
    const std::size_t pairs_b = orbital_pair_count(n_b);
    w.resize(orbital_pair_count(n_a) * pairs_b);
    for (std::size_t a = 0; a < n_a; ++a) {
        for (std::size_t b = 0; b <= a; ++b) {
            const double* local_row = local.data() + local_d_pair_index(a, b) * d_orbital_pairs;
            double* w_row = w.data() + orbital_pair_index(a, b) * pairs_b;
            for (std::size_t c = 0; c < n_b; ++c)
                for (std::size_t d = 0; d <= c; ++d)
                    w_row[orbital_pair_index(c, d)] = local_row[local_d_pair_index(c, d)];
        }
    }
}

// The s, p model's core attractions (its integrals 1–4 for A's distributions against B's
// core, 1, 5, 11, 12 for B's against A's), in the 0–44 numbering.
void sp_core_attractions(const LocalMultipoleIntegrals& v, double core_charge_a,
                         double core_charge_b, LocalDCoreAttraction& core_a,
                         LocalDCoreAttraction& core_b) {
    const auto fill = [](LocalDCoreAttraction& core, double z, double ss, double s_sigma,
                         double sigma_sigma, double pi_pi) {
        core.fill(0.0);
        core[local_d_pair_index(0, 0)] = -z * ss;
        core[local_d_pair_index(0, 1)] = -z * s_sigma;
        core[local_d_pair_index(1, 1)] = -z * sigma_sigma;
        core[local_d_pair_index(2, 2)] = -z * pi_pi;
        core[local_d_pair_index(3, 3)] = -z * pi_pi;
    };
    fill(core_a, core_charge_b, v[0], v[1], v[2], v[3]);
    fill(core_b, core_charge_a, v[0], v[4], v[10], v[11]);
}

// d/dδ of the local orbitals for a tilt of ẑ towards the axis of local p orbital `pi`
// (2 for x̂, 3 for ŷ). From the quadratic forms of the d functions (dσ ∝ 3zz − r²,
// dπ ∝ xz, dπ' ∝ yz, dδ ∝ (xx − yy)/2, dδ' ∝ xy) with dẑ = x̂, dx̂ = −ẑ for the first tilt and
// dẑ = ŷ, dŷ = −ẑ for the second.
LocalOrbitalGenerator make_tilt_generator(int direction) {
    LocalOrbitalGenerator g{};
    const double root3 = std::sqrt(3.0);
    // Sets dφ_from += value·φ_to, keeping g antisymmetric.
    const auto couple = [&g](std::size_t from, std::size_t to, double value) {
        g[to * 9 + from] = value;
        g[from * 9 + to] = -value;
    };
    constexpr std::size_t p_sigma = 1, d_sigma = 4, d_pi = 5, d_pi2 = 6, d_delta = 7, d_delta2 = 8;
    if (direction == 0) {
        couple(p_sigma, 2, 1.0);      // dpσ = pπ
        couple(d_sigma, d_pi, root3); // ddσ = √3·dπ
        couple(d_pi, d_delta, 1.0);   // ddπ = dδ − √3·dσ
        couple(d_pi2, d_delta2, 1.0); // ddπ' = dδ'
    } else {
        couple(p_sigma, 3, 1.0);       // dpσ = pπ'
        couple(d_sigma, d_pi2, root3); // ddσ = √3·dπ'
        couple(d_pi, d_delta2, 1.0);   // ddπ = dδ'
        couple(d_pi2, d_delta, -1.0);  // ddπ' = −dδ − √3·dσ
    }
    return g;
}

} // namespace

void compute_local_pair_integrals(const MolecularBatch& batch, const ParameterModel& model,
                                  std::size_t atom_a, std::size_t atom_b, const PairAtom& a,
                                  const PairAtom& b, double r_angstrom,
                                  DiatomicPairIntegrals& record) {
    const int n_a = batch.basis_types[atom_a];
    const int n_b = batch.basis_types[atom_b];
    const bool feathering = model.use_feathering();
    const LocalMultipoleIntegrals sp_local =
        compute_model_multipoles(model, a.params, b.params, r_angstrom);

    LocalDIntegrals local;
    compute_reppd2(a.terms, b.terms, n_a, n_b, sp_local, r_angstrom, feathering, local);
    LocalDCoreAttraction core_a{};
    LocalDCoreAttraction core_b{};
    const bool has_d = n_a > 8 || n_b > 8;
    if (has_d) {
        compute_local_core_attractions(a.terms, b.terms, n_a, n_b, a.core_charge, b.core_charge,
                                       r_angstrom, feathering, core_a, core_b);
    } else {
        sp_core_attractions(sp_local, a.core_charge, b.core_charge, core_a, core_b);
    }

    const auto size_a = static_cast<std::size_t>(n_a);
    const auto size_b = static_cast<std::size_t>(n_b);
    repack_integrals(size_a, size_b, local, record.w);
    if (has_d && feathering)
        apply_pm7_d_correction(n_a, n_b, record.w.data());
    repack_pairs(size_a, core_a.data(), record.e1b);
    repack_pairs(size_b, core_b.data(), record.e2a);

    record.atom_a = atom_a;
    record.atom_b = atom_b;
    record.n_orbitals_a = size_a;
    record.n_orbitals_b = size_b;
    record.first_orbital_a = batch.orbital_offsets[atom_a];
    record.first_orbital_b = batch.orbital_offsets[atom_b];
}

const LocalOrbitalGenerator& local_tilt_generator(int direction) {
    static const std::array<LocalOrbitalGenerator, 2> generators = {make_tilt_generator(0),
                                                                    make_tilt_generator(1)};
    return generators[direction == 0 ? 0 : 1];
}

} // namespace quelm
