#pragma once
// Cartesian energy gradients (eV/Å) of the frozen-density energy
// E(R; P) = core repulsion + ½ Σ P (H + F), with P fixed at the SCF density.

#include "gradients/pair_gradient.hpp"
#include "parameters/parameter_model.hpp"
#include "types/aligned_storage.hpp"
#include "types/molecular_batch.hpp"

#include <array>
#include <vector>

namespace quelm {

struct GradientWorkspace {
    AlignedMatrix hcore;
    AlignedMatrix fock;
    static GradientWorkspace allocate(std::size_t n);
};

struct GradientOptions {
    bool use_nddo = true;
};

// Frozen-density energy at the batch's current coordinates, eV.
double evaluate_frozen_energy(const MolecularBatch& batch, const ParameterModel& model,
                              const AlignedMatrix& density, GradientWorkspace& workspace,
                              bool use_nddo);

// Fills one (gx, gy, gz) per atom in eV/Å, the derivative of the frozen-density energy pair
// by pair (no n x n scratch needed); the batch's coordinates are left untouched.
// `gradient` must have n_atoms entries.
void compute_cartesian_gradients_with_options(MolecularBatch& batch, const ParameterModel& model,
                                              const AlignedMatrix& density,
                                              std::vector<std::array<double, 3>>& gradient,
                                              const GradientOptions& options);

// For every atom pair i > j, the pair's gradient terms at one geometry. The terms depend on
// the geometry alone, so a gradient at a geometry that differs from this one in the position
// of a single atom can take every pair without that atom from here, whatever its density:
// the finite-difference Hessian builds the table once for its 6N gradients.
class PairTermsTable {
  public:
    PairTermsTable(const MolecularBatch& batch, const ParameterModel& model, bool use_nddo);

    // About the memory the table of `batch` takes, in bytes: it grows with the atom pairs, so
    // a caller can do without it for a very large molecule.
    static std::size_t estimated_bytes(const MolecularBatch& batch);

    bool use_nddo() const { return use_nddo_; }
    const PairTerms& terms(std::size_t i, std::size_t j) const {
        return terms_[i * (i - 1) / 2 + j];
    }

  private:
    bool use_nddo_;
    std::vector<PairTerms> terms_; // pairs (1,0), (2,0), (2,1), …
};

// The gradient as compute_cartesian_gradients_with_options computes it, at a geometry that
// differs from the table's only in the position of `moved_atom`: the pairs of that atom are
// differentiated afresh, every other pair contracts the table's terms, bit for bit the same
// numbers. `options.use_nddo` must be the table's.
void compute_cartesian_gradients_with_table(MolecularBatch& batch, const ParameterModel& model,
                                            const AlignedMatrix& density,
                                            const PairTermsTable& table, std::size_t moved_atom,
                                            std::vector<std::array<double, 3>>& gradient,
                                            const GradientOptions& options);

} // namespace quelm
