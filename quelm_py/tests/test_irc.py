"""irc: intrinsic reaction coordinates through the module function."""

import math

import pytest
from conftest import KCAL_MOL_PER_EV, WATER

import quelm_py

# A bent H–C–N guess between HCN and HNC; transition_state refines it.
HCN_SADDLE_GUESS = ([6, 7, 1], [[0.0, 0.0, 0.0], [1.18, 0.0, 0.0], [0.55, 1.05, 0.0]])


def planar_ammonia():
    c, s = math.cos(2 * math.pi / 3), math.sin(2 * math.pi / 3)
    return [7, 1, 1, 1], [[0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [c, s, 0.0], [c, -s, 0.0]]


@pytest.mark.parametrize(
    "args, kwargs, message",
    [
        (([], []), {}, "atomic_numbers cannot be empty"),
        (([8, 1, 1], WATER[1][:2]), {}, "Mismatch between atomic_numbers (3) and coordinates (2)"),
        (
            WATER,
            {"direction": "Backward"},
            "Unknown IRC direction 'backward'. Supported: 'both', 'forward', 'reverse'",
        ),
        (
            WATER,
            {"method": "pm8"},
            "Unsupported semi-empirical method: 'PM8'. Supported methods: PM7, PM6, AM1, RM1, "
            "PM3, MNDO",
        ),
    ],
)
def test_refusals_carry_their_messages(args, kwargs, message):
    with pytest.raises(ValueError) as error:
        quelm_py.irc(*args, max_points=0, **kwargs)
    assert str(error.value) == message


@pytest.mark.parametrize(
    "direction, ts_index, n_points",
    [("FWD", 0, 3), ("forward", 0, 3), ("Rev", 2, 3), ("reverse", 2, 3), ("BOTH", 2, 5)],
)
def test_direction_spellings_select_the_branches(direction, ts_index, n_points):
    result = quelm_py.irc(*planar_ammonia(), max_points=2, direction=direction, method="AM1")
    assert result.ts_point_index == ts_index
    assert len(result.points) == n_points
    s = [point.path_coordinate for point in result.points]
    assert s == sorted(s) and s[ts_index] == 0.0
    assert all(abs(abs(x) - 0.1 * round(abs(x) / 0.1)) < 1e-12 for x in s)


def test_to_dict_and_repr():
    result = quelm_py.irc(*planar_ammonia(), max_points=1, method="AM1")
    as_dict = result.to_dict()
    assert list(as_dict) == ["ts_point_index", "forward_converged", "reverse_converged", "points"]
    assert list(as_dict["points"][0]) == [
        "path_coordinate",
        "energy_ev",
        "heat_of_formation_kcal",
        "coordinates",
        "cartesian_gradient_rms",
        "mass_weighted_gradient_rms",
    ]
    assert repr(result) == "<IrcPyResult points=3 ts_idx=1 fwd_conv=false rev_conv=false>"
    first, ts = result.points[0], result.points[1]
    assert repr(ts).startswith("<IrcPoint s=+0.0000 E=")
    assert repr(first) == (
        f"<IrcPoint s=-0.1000 E={first.energy_ev:.6f} eV, dHf={first.heat_of_formation_kcal:.3f}"
        f" kcal/mol, grad_rms={first.cartesian_gradient_rms:.4f}>"
    )


def eclipsed_ethane():
    """Ethane with its methyls eclipsed, C–C along z: the saddle of the methyl torsion."""
    cc, ch, hcc = 1.53, 1.09, math.radians(111.0)
    height = cc / 2 - ch * math.cos(hcc)
    radius = ch * math.sin(hcc)
    coordinates = [[0.0, 0.0, cc / 2], [0.0, 0.0, -cc / 2]]
    for side in (1, -1):
        for k in range(3):
            phi = 2 * math.pi * k / 3
            coordinates.append([radius * math.cos(phi), radius * math.sin(phi), side * height])
    return [6, 6] + [1] * 6, coordinates


def dihedral_deg(coordinates, a, b, c, d):
    def sub(u, v):
        return [x - y for x, y in zip(u, v)]

    def cross(u, v):
        return [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]

    def dot(u, v):
        return sum(x * y for x, y in zip(u, v))

    p = [coordinates[i] for i in (a, b, c, d)]
    b1, b2, b3 = sub(p[1], p[0]), sub(p[2], p[1]), sub(p[3], p[2])
    n1, n2 = cross(b1, b2), cross(b2, b3)
    m1 = cross(n1, [x / math.sqrt(dot(b2, b2)) for x in b2])
    return math.degrees(math.atan2(dot(m1, n2), dot(n1, n2)))


def descend_to_minima(numbers, saddle_coordinates):
    """Traces the IRC with the defaults and checks that both branches run downhill and end at
    minima that optimize confirms within 0.05 kcal/mol; returns the two optimized minima."""
    path = quelm_py.irc(numbers, saddle_coordinates)
    assert path.forward_converged and path.reverse_converged
    energies = [point.energy_ev for point in path.points]
    ts = path.ts_point_index
    assert 0 < ts < len(energies) - 1
    # Downhill both ways; only the last point of a branch may be one that rose.
    assert all(a > b for a, b in zip(energies[ts:-2], energies[ts + 1 : -1]))
    assert all(a < b for a, b in zip(energies[1:ts], energies[2 : ts + 1]))
    minima = []
    for branch in (path.points[:ts], path.points[ts + 1 :]):
        end = min(branch, key=lambda point: point.energy_ev)
        minimum = quelm_py.optimize(numbers, end.coordinates, grad_rms_tol=0.01, grad_max_tol=0.02)
        assert minimum.converged
        assert abs(minimum.final_energy_ev - end.energy_ev) * KCAL_MOL_PER_EV < 0.05
        minima.append(minimum)
    return minima


def test_hcn_isomerisation_path_ends_in_both_minima():
    numbers = HCN_SADDLE_GUESS[0]
    saddle = quelm_py.transition_state(*HCN_SADDLE_GUESS)
    assert saddle.converged
    ends = descend_to_minima(numbers, saddle.coordinates)

    # One end is HCN (H on carbon), the other HNC (H on nitrogen), far apart in energy.
    def hydrogen_partner(coordinates):
        distance = [math.dist(coordinates[2], coordinates[i]) for i in (0, 1)]
        return "C" if distance[0] < distance[1] else "N"

    assert sorted(hydrogen_partner(m.coordinates) for m in ends) == ["C", "N"]
    assert abs(ends[0].final_energy_ev - ends[1].final_energy_ev) > 0.2


def test_ethane_torsion_path_ends_in_the_staggered_conformers():
    numbers, eclipsed = eclipsed_ethane()
    saddle = quelm_py.transition_state(numbers, eclipsed)
    assert saddle.converged
    assert abs(dihedral_deg(saddle.coordinates, 2, 0, 1, 5)) < 1.0
    # The barrier is below 1 kcal/mol on this surface, and the first points leave the saddle
    # with gradients as small as the minima's: the branches must still run the whole 60°.
    ends = descend_to_minima(numbers, saddle.coordinates)
    twists = sorted(dihedral_deg(m.coordinates, 2, 0, 1, 5) for m in ends)
    assert twists == pytest.approx([-60.0, 60.0], abs=1.0)
    assert ends[0].final_energy_ev == pytest.approx(ends[1].final_energy_ev, abs=1e-5)
