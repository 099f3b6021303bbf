// Cartesian gradients of the frozen-density energy, pair by pair.
//
// With the density P held fixed, E(R) = E_core + ½ Σ P (H + F) splits into one-centre
// terms, which do not depend on the geometry, and a sum of atom-pair terms E_AB, each a
// function of the vector r_B − r_A alone: the core repulsion, the resonance
// 2 Σ P_μν·½(β_μ + β_ν)·S_μν, the electron–nuclear attractions and the two-centre
// Coulomb and exchange energies of the pair's integrals. Displacing atom i therefore
// changes only the pairs (i, j), and dE/dx_i = Σ_j ∂E_ij/∂x_i with ∂E_ij/∂x_j = −∂E_ij/∂x_i.
// Each pair's derivative (PairGradientEvaluator) needs its integrals at two distances only,
// so a gradient costs about two pair-integral builds instead of 6N full energy builds.

#include "gradients/nuclear_gradients.hpp"

#include "fock/fock_builder.hpp"
#include "gradients/pair_gradient.hpp"
#include "hamiltonian/hcore.hpp"
#include "integrals/core_repulsion.hpp"
#include "integrals/multipoles.hpp"
#include "scf/density.hpp"
#include "types/internal_error.hpp"
#include "types/interruption.hpp"

#include <cmath>
#include <optional>

namespace quelm {

namespace {

// Subtracts the mean so the components sum to zero on every axis: a uniform translation
// cannot change the energy.
void remove_translation(std::vector<std::array<double, 3>>& gradient) {
    std::array<double, 3> mean{};
    for (const auto& g : gradient) {
        for (int axis = 0; axis < 3; ++axis)
            mean[axis] += g[axis];
    }
    for (int axis = 0; axis < 3; ++axis)
        mean[axis] /= double(gradient.size());
    for (auto& g : gradient) {
        for (int axis = 0; axis < 3; ++axis)
            g[axis] -= mean[axis];
    }
}

} // namespace

GradientWorkspace GradientWorkspace::allocate(std::size_t n) {
    return GradientWorkspace{AlignedMatrix(n, n), AlignedMatrix(n, n)};
}

double evaluate_frozen_energy(const MolecularBatch& batch, const ParameterModel& model,
                              const AlignedMatrix& density, GradientWorkspace& workspace,
                              bool use_nddo) {
    if (use_nddo) {
        const std::vector<DiatomicPairIntegrals> pairs = precompute_diatomic_pairs(batch, model);
        build_hcore_nddo(batch, model, pairs.data(), pairs.size(), workspace.hcore);
        build_fock_nddo(batch, model, pairs.data(), pairs.size(), workspace.hcore, density,
                        workspace.fock);
    } else {
        build_hcore(batch, model, workspace.hcore);
        build_fock(batch, model, workspace.hcore, density, workspace.fock);
    }
    return compute_total_core_repulsion(batch, model) +
           compute_electronic_energy(density, workspace.hcore, workspace.fock);
}

namespace {

// Calls visit(i, j) for every pair i > j of atoms the model covers (others have no pair terms).
template <typename Visit>
void for_each_covered_pair(std::size_t n_atoms, const PairGradientEvaluator& evaluator,
                           Visit&& visit) {
    for (std::size_t i = 0; i < n_atoms; ++i) {
        check_for_interruption();
        if (!evaluator.covers(i))
            continue;
        for (std::size_t j = 0; j < i; ++j) {
            if (evaluator.covers(j))
                visit(i, j);
        }
    }
}

Coordinate separation_of(const MolecularBatch& batch, std::size_t i, std::size_t j) {
    return {batch.coords_x[j] - batch.coords_x[i], batch.coords_y[j] - batch.coords_y[i],
            batch.coords_z[j] - batch.coords_z[i]};
}

// The gradient pair by pair; with a table, pairs without `moved_atom` take their terms from it.
void accumulate_pair_gradients(const MolecularBatch& batch, const PairGradientEvaluator& evaluator,
                               const PairTermsTable* table, std::size_t moved_atom,
                               std::vector<std::array<double, 3>>& gradient) {
    for (auto& g : gradient)
        g = {0.0, 0.0, 0.0};
    for_each_covered_pair(batch.n_atoms, evaluator, [&](std::size_t i, std::size_t j) {
        const bool tabulated = table && i != moved_atom && j != moved_atom;
        // ∂E_ij/∂(r_j − r_i): atom j moves with it, atom i against it.
        const Coordinate d_energy = tabulated
                                        ? evaluator.contract(i, j, table->terms(i, j))
                                        : evaluator.pair_gradient(i, j, separation_of(batch, i, j));
        for (int axis = 0; axis < 3; ++axis) {
            gradient[i][axis] -= d_energy[axis];
            gradient[j][axis] += d_energy[axis];
        }
    });
    remove_translation(gradient);
}

void check_gradient_arguments(const MolecularBatch& batch, const AlignedMatrix& density,
                              const std::vector<std::array<double, 3>>& gradient) {
    if (gradient.size() != batch.n_atoms) {
        throw InternalError(size_mismatch("Gradient", gradient.size(), batch.n_atoms));
    }
    require_shape(density, batch.n_orbitals, "Density");
}

} // namespace

PairTermsTable::PairTermsTable(const MolecularBatch& batch, const ParameterModel& model,
                               bool use_nddo)
    : use_nddo_(use_nddo) {
    const std::size_t n = batch.n_atoms;
    terms_.resize(n > 1 ? n * (n - 1) / 2 : 0);
    // The terms do not read the density; the evaluator only needs one of the right shape.
    const AlignedMatrix no_density(batch.n_orbitals, batch.n_orbitals);
    const PairGradientEvaluator evaluator(batch, model, no_density, use_nddo);
    for_each_covered_pair(n, evaluator, [&](std::size_t i, std::size_t j) {
        evaluator.pair_terms(i, j, separation_of(batch, i, j), terms_[i * (i - 1) / 2 + j]);
    });
}

std::size_t PairTermsTable::estimated_bytes(const MolecularBatch& batch) {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < batch.n_atoms; ++i) {
        const std::size_t pairs_i = orbital_pair_count(batch.basis_types[i]);
        for (std::size_t j = 0; j < i; ++j) {
            const std::size_t pairs_j = orbital_pair_count(batch.basis_types[j]);
            const std::size_t values = pairs_i * pairs_j + pairs_i + pairs_j;
            bytes += sizeof(PairTerms) + 2 * values * sizeof(double);
        }
    }
    return bytes;
}

void compute_cartesian_gradients_with_options(MolecularBatch& batch, const ParameterModel& model,
                                              const AlignedMatrix& density,
                                              std::vector<std::array<double, 3>>& gradient,
                                              const GradientOptions& options) {
    check_gradient_arguments(batch, density, gradient);
    if (batch.n_atoms == 0)
        return;
    const PairGradientEvaluator evaluator(batch, model, density, options.use_nddo);
    accumulate_pair_gradients(batch, evaluator, nullptr, 0, gradient);
}

void compute_cartesian_gradients_with_table(MolecularBatch& batch, const ParameterModel& model,
                                            const AlignedMatrix& density,
                                            const PairTermsTable& table, std::size_t moved_atom,
                                            std::vector<std::array<double, 3>>& gradient,
                                            const GradientOptions& options) {
    check_gradient_arguments(batch, density, gradient);
    if (options.use_nddo != table.use_nddo())
        throw InternalError("Pair difference table built for the other two-centre model");
    if (batch.n_atoms == 0)
        return;
    const PairGradientEvaluator evaluator(batch, model, density, options.use_nddo);
    accumulate_pair_gradients(batch, evaluator, &table, moved_atom, gradient);
}

} // namespace quelm
