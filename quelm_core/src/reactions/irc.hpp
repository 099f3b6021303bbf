#pragma once
// Intrinsic reaction coordinate: the steepest-descent path in mass-weighted Cartesian
// coordinates from a transition state down to the minima on either side, traced with fixed
// arc-length steps and the constrained hypersphere corrector of Gonzalez and Schlegel
// (J. Chem. Phys. 90, 2154 (1989)): each point minimises a quadratic model of the energy on
// the hypersphere, the model's Hessian starting from the transition state's and updated with
// every gradient of the branch.
//
// Units: Å, amu, mass-weighted coordinates amu^½·Å, eV, heats in kcal/mol, gradients
// kcal/(mol·Å).

#include "opt/hessian_update.hpp"
#include "parameters/parameter_model.hpp"
#include "scf/scf_workspace.hpp"
#include "types/aligned_storage.hpp"
#include "types/molecular_batch.hpp"

#include <cstddef>
#include <optional>
#include <vector>

namespace quelm {

enum class IrcDirection { forward, reverse, both };

struct IrcOptions {
    // Mass-weighted transition vector (3N); absent: the imaginary mode of the Hessian.
    std::optional<std::vector<double>> transition_vector;
    double step_size = 0.1; // arc length h, amu^½·Å
    std::size_t max_points = 50;
    std::size_t max_corrector_steps = 25;
    double corrector_tol = 1e-4; // amu^½·Å
    // A branch ends, converged, at a point whose mass-weighted gradient RMS is below
    // grad_rms_tol (kcal/(mol·Å·amu^½)) and lower than the previous point's, or whose heat of
    // formation exceeds the previous point's by more than energy_rise_tol (kcal/mol).
    double grad_rms_tol = 0.05;
    double energy_rise_tol = 0.02;
    bool use_nddo = false;
    IrcDirection direction = IrcDirection::both;
};

// Per-atom masses, the transition-state geometry, the 3N scratch vectors and the 3N x 3N
// model Hessians of one trace.
struct IrcWorkspace {
    std::vector<double> sqrt_masses;
    std::vector<Coordinate> ts_coordinates;
    std::vector<double> transition_vector; // mass-weighted, unit length
    std::vector<double> point, direction, pivot, trial, corrector, mass_weighted_gradient;
    std::vector<double> ts_gradient;                   // mass-weighted, at the TS
    std::vector<double> last_evaluated, last_gradient; // the previous gradient evaluation
    std::vector<double> step_change, gradient_change;  // their differences, for the update
    std::vector<double> model_components;              // a vector in the model's eigenbasis
    std::vector<Coordinate> gradient;                  // eV/Å
    // Mass-weighted Hessians, kcal/(mol·Å²·amu): the transition state's (zero when the
    // transition vector was supplied) and the corrector's model, updated along a branch.
    AlignedMatrix ts_hessian, model_hessian;
    AlignedMatrix model_eigenvectors, eigen_work;
    AlignedVec64 model_eigenvalues;
    HessianUpdateWorkspace hessian_update;

    // Masses from the standard table (every atom must have one: see first_massless_atom);
    // the transition state is the batch's geometry.
    static IrcWorkspace allocate(const MolecularBatch& batch);
    void restore_ts_coords(MolecularBatch& batch) const;
};

struct IrcPoint {
    std::vector<Coordinate> coordinates;
    double path_coordinate = 0.0; // s: 0 at the TS, k·h forward, −k·h in reverse
    double energy_ev = 0.0;
    double heat_of_formation_kcal = 0.0;
    double cartesian_gradient_rms = 0.0;     // kcal/(mol·Å)
    double mass_weighted_gradient_rms = 0.0; // kcal/(mol·Å·amu^½)
};

struct IrcResult {
    std::vector<IrcPoint> points; // increasing s
    std::size_t ts_point_index = 0;
    bool forward_converged = false;
    bool reverse_converged = false;
};

// Traces the requested branches from the batch's geometry, taken as the transition state;
// the batch is back at the transition state on return. Every SCF after the first starts
// from the converged density of the previous geometry.
IrcResult trace_intrinsic_reaction_coordinate(MolecularBatch& batch, const ParameterModel& model,
                                              ScfWorkspace& scf_workspace, IrcWorkspace& workspace,
                                              const IrcOptions& options);

} // namespace quelm
