#pragma once
// Which LMO coefficients the updates of the localized-orbital SCF keep. The floor keeps
// LMOs local: tails below it change the energy by far less than the SCF tolerance.

#include <cmath>

namespace quelm {

// A coefficient an LMO already holds is kept while above this fraction of the coefficient
// floor; a new one must pass the floor itself. Without the gap, the rotations regrow tails
// that the floor cuts again every iteration, the supports drift and the energy of a large
// system creeps for ever instead of converging. At a tenth, cutting a held coefficient
// (floor jacobi_tol/(100 eV), one-centre Fock elements up to 100 eV) moves a coupling by
// at most a tenth of jacobi_tol, below the rotation threshold, so no cut is undone.
constexpr double retained_coefficient_fraction = 0.1;

// Which coefficients the rotations, the projection and the trimming of the LMOs keep: a
// new coefficient must pass `floor`, a held one stays down to
// retained_coefficient_fraction·floor.
struct CoefficientFloors {
    double floor = 0.0;

    double held_floor() const { return retained_coefficient_fraction * floor; }

    bool keeps(double value, bool held) const {
        return std::abs(value) > (held ? held_floor() : floor);
    }
};

} // namespace quelm
