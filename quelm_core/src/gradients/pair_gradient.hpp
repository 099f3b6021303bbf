#pragma once
// The gradient of the geometry-dependent part E_AB(R) of one atom pair's frozen-density
// energy, R = r_B − r_A. Summed over all pairs (plus the geometry-independent one-centre
// terms) E_AB is the frozen-density energy E_core + ½ Σ P (H + F).
//
// Every part of E_AB is a contraction of the pair's density blocks with quantities that
// depend on |R| alone in the pair frame (ẑ along R): the core repulsion (and the simplified
// model's γ), the overlap in the resonance 2 Σ P_μν·½(β_μ + β_ν)·S_μν, and the NDDO
// attractions and two-centre integrals of Σ P_A·W·P_B + e1b·P_A + e2a·P_B − ½ exchange.
// With the density blocks turned into that frame, the derivative along R takes those
// quantities at |R| ± h (a central difference, h = 1e-4 Å), and the two derivatives across R
// only the tilt of the frame, which turns the 9 x 9 density blocks and no integral. The
// tilt derivatives use the mean of the quantities at |R| ± h, equal to those at |R| to h².

#include "integrals/d_orbitals.hpp"
#include "integrals/diatomic_pair_integrals.hpp"
#include "integrals/multipoles.hpp"
#include "integrals/overlap.hpp"
#include "parameters/parameter_model.hpp"
#include "types/aligned_storage.hpp"
#include "types/molecular_batch.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

namespace quelm {

// The geometry-dependent quantities of one pair's gradient: everything it needs besides the
// density, so one set serves any number of densities at the same geometry.
struct PairTerms {
    double r_angstrom = 0.0;
    DiatomicRotation3D frame;                   // the pair frame at R
    DOrbitalRotation3D rotation;                // the atoms' orbitals in the frame's local ones
    std::array<double, 2> core{};               // core–core repulsion at |R| + h and |R| − h, eV
    std::array<OverlapBlock, 2> overlap{};      // local overlap at |R| ± h
    std::array<DiatomicPairIntegrals, 2> local; // NDDO model: local integrals at |R| ± h
    std::array<double, 2> gamma{};              // simplified model: Klopman–Ohno γ at |R| ± h, eV
};

class PairGradientEvaluator {
  public:
    // Caches each atom's parameters and population; the batch, model and density must
    // outlive the evaluator.
    PairGradientEvaluator(const MolecularBatch& batch, const ParameterModel& model,
                          const AlignedMatrix& density, bool use_nddo);

    // Whether the model has parameters for atom i (other atoms have no pair terms).
    bool covers(std::size_t i) const { return elements_[i].has_value(); }

    // The terms of atoms a > b when r_b − r_a = separation (Å), into `terms`.
    void pair_terms(std::size_t a, std::size_t b, const Coordinate& separation,
                    PairTerms& terms) const;

    // ∂E_ab/∂R (eV/Å) from the terms and the evaluator's density; zero for coincident atoms.
    Coordinate contract(std::size_t a, std::size_t b, const PairTerms& terms) const;

    // ∂E_ab/∂R (eV/Å) of atoms a > b when r_b − r_a = separation (Å).
    Coordinate pair_gradient(std::size_t a, std::size_t b, const Coordinate& separation) const;

  private:
    double simplified_density_factor(std::size_t a, std::size_t b) const;

    const MolecularBatch& batch_;
    const ParameterModel& model_;
    const AlignedMatrix& density_;
    bool use_nddo_;
    std::vector<std::optional<ElementParameters>> elements_;
    std::vector<std::optional<PairAtom>> pair_atoms_;
    std::vector<double> populations_; // Σ P_μμ over the atom's orbitals
    mutable PairTerms scratch_;
    mutable DiatomicPairIntegrals mean_local_;       // of the integrals at |R| ± h
    mutable DiatomicPairIntegrals difference_local_; // the integrals at |R| + h less |R| − h
};

} // namespace quelm
