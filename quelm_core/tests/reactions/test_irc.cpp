#include "fixtures.hpp"
#include "parameters/models.hpp"
#include "reactions/irc.hpp"
#include "types/atomic_masses.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace quelm {
namespace {

// Planar ammonia: the saddle point of the umbrella inversion, N at the origin in the xy plane.
fixtures::Molecule planar_ammonia() {
    const double r = 1.0;
    const double c = std::cos(2.0 * std::acos(-1.0) / 3.0),
                 s = std::sin(2.0 * std::acos(-1.0) / 3.0);
    return {{7, 1, 1, 1},
            {{{0.0, 0.0, 0.0}, {r, 0.0, 0.0}, {r * c, r * s, 0.0}, {r * c, -r * s, 0.0}}}};
}

IrcResult trace(const IrcOptions& options) {
    MolecularBatch batch = fixtures::make_batch(planar_ammonia(), am1_model());
    ScfWorkspace scf = ScfWorkspace::allocate(batch.n_orbitals);
    IrcWorkspace workspace = IrcWorkspace::allocate(batch);
    IrcResult result =
        trace_intrinsic_reaction_coordinate(batch, am1_model(), scf, workspace, options);
    // The batch is back at the transition state.
    EXPECT_EQ(batch.coords_z[0], 0.0);
    return result;
}

// Both branches leave the planar saddle along the umbrella (nitrogen out of the plane, to
// opposite sides: a round-off rotation is never taken for the reaction coordinate), fall
// monotonically and end in mirror-image pyramids of equal energy, at the minimum itself.
TEST(Irc, DescendsFromPlanarAmmoniaToMirrorImagePyramids) {
    IrcOptions options;
    options.step_size = 0.15;
    options.max_points = 40;
    options.use_nddo = true;
    const IrcResult result = trace(options);
    const std::vector<IrcPoint>& points = result.points;
    const std::size_t ts = result.ts_point_index;
    ASSERT_GT(ts, 2u);
    ASSERT_GT(points.size() - ts, 3u);
    EXPECT_TRUE(result.forward_converged);
    EXPECT_TRUE(result.reverse_converged);
    EXPECT_EQ(points[ts].path_coordinate, 0.0);
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        EXPECT_LT(points[i].path_coordinate, points[i + 1].path_coordinate);
    // Downhill on both sides; only the last point of a branch may be one that rose, by no
    // more than the rise that stops a branch. Next to the minimum a step may land just past
    // it, a rise far below the stopping rise that the branch rightly walks on from, so the
    // points before allow a few µeV.
    const double rise_ev = options.energy_rise_tol / 23.06054783061903;
    const double step_past_minimum_ev = 1e-5;
    for (std::size_t i = ts; i + 1 < points.size(); ++i) {
        const double limit = i + 2 == points.size() ? rise_ev : step_past_minimum_ev;
        EXPECT_LT(points[i + 1].energy_ev, points[i].energy_ev + limit) << i;
    }
    for (std::size_t i = ts; i > 0; --i) {
        const double limit = i == 1 ? rise_ev : step_past_minimum_ev;
        EXPECT_LT(points[i - 1].energy_ev, points[i].energy_ev + limit) << i;
    }

    const auto nitrogen_height = [](const IrcPoint& p) {
        const double hydrogen_plane =
            (p.coordinates[1][2] + p.coordinates[2][2] + p.coordinates[3][2]) / 3.0;
        return p.coordinates[0][2] - hydrogen_plane;
    };
    const auto lowest = [](auto first, auto last) {
        return *std::min_element(first, last, [](const IrcPoint& a, const IrcPoint& b) {
            return a.energy_ev < b.energy_ev;
        });
    };
    const IrcPoint reverse_end = lowest(points.begin(), points.begin() + ts);
    const IrcPoint forward_end = lowest(points.begin() + ts + 1, points.end());
    EXPECT_GT(std::fabs(nitrogen_height(forward_end)), 0.2);
    EXPECT_NEAR(nitrogen_height(forward_end), -nitrogen_height(reverse_end), 1e-3);
    EXPECT_NEAR(forward_end.energy_ev, reverse_end.energy_ev, 2e-5);
    EXPECT_LT(forward_end.energy_ev, points[ts].energy_ev - 0.1);
    // A corrector that fails to converge near the minimum leaves its points scattered across
    // the stiff N–H stretches, far from a vanishing gradient.
    EXPECT_LT(forward_end.mass_weighted_gradient_rms, 0.2);
    EXPECT_LT(reverse_end.mass_weighted_gradient_rms, 0.2);
}

// An engine caller may supply the transition vector and skip the Hessian; the corrector's
// model then starts without curvature and learns it from the gradients alone. The umbrella
// built by hand (nitrogen up, hydrogens down, the centre of mass at rest) leads to the same
// pyramids as the imaginary mode.
TEST(Irc, ReachesTheSameMinimaFromASuppliedTransitionVector) {
    IrcOptions options;
    options.step_size = 0.15;
    options.max_points = 40;
    options.use_nddo = true;
    const IrcResult from_hessian = trace(options);

    const double m_n = standard_atomic_mass(7), m_h = standard_atomic_mass(1);
    std::vector<double> umbrella(12, 0.0);
    umbrella[2] = std::sqrt(m_n);
    for (int h = 1; h <= 3; ++h)
        umbrella[3 * h + 2] = -std::sqrt(m_h) * m_n / (3.0 * m_h);
    double length = 0.0;
    for (double x : umbrella)
        length += x * x;
    for (double& x : umbrella)
        x /= std::sqrt(length);
    options.transition_vector = umbrella;
    const IrcResult supplied = trace(options);
    EXPECT_TRUE(supplied.forward_converged);
    EXPECT_TRUE(supplied.reverse_converged);

    const auto lowest_energy = [](const IrcResult& result) {
        double lowest = result.points.front().energy_ev;
        for (const IrcPoint& point : result.points)
            lowest = std::min(lowest, point.energy_ev);
        return lowest;
    };
    const auto end_energy = [](const IrcPoint& a, const IrcPoint& b) {
        return std::min(a.energy_ev, b.energy_ev);
    };
    EXPECT_NEAR(lowest_energy(supplied), lowest_energy(from_hessian), 2e-5);
    // Each branch on its own reaches the minimum: its last two points hold the lowest.
    for (const std::size_t end : {std::size_t{0}, supplied.points.size() - 2})
        EXPECT_NEAR(end_energy(supplied.points[end], supplied.points[end + 1]),
                    lowest_energy(from_hessian), 2e-5);
}

TEST(Irc, TracesOnlyTheRequestedBranches) {
    IrcOptions options;
    options.max_points = 2;
    options.step_size = 0.1;
    options.direction = IrcDirection::forward;
    const IrcResult forward = trace(options);
    EXPECT_EQ(forward.ts_point_index, 0u);
    EXPECT_EQ(forward.points.size(), 3u);
    EXPECT_FALSE(forward.reverse_converged);
    EXPECT_NEAR(forward.points[2].path_coordinate, 0.2, 1e-15);

    options.direction = IrcDirection::reverse;
    const IrcResult reverse = trace(options);
    EXPECT_EQ(reverse.ts_point_index, 2u);
    EXPECT_FALSE(reverse.forward_converged);
    EXPECT_NEAR(reverse.points[0].path_coordinate, -0.2, 1e-15);

    options.direction = IrcDirection::both;
    options.max_points = 0;
    const IrcResult none = trace(options);
    ASSERT_EQ(none.points.size(), 1u);
    EXPECT_FALSE(none.forward_converged || none.reverse_converged);
}

} // namespace
} // namespace quelm
