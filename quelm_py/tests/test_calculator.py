"""QuelmCalculator: stored settings and methods that forward to the module functions."""

import copy
import inspect
import math
import pickle

import pytest
from conftest import ETHYLENE, H2, WATER

import quelm_py

UNSUPPORTED_XYZ = (
    "Unsupported semi-empirical method: 'XYZ'. Supported methods: PM7, PM6, AM1, RM1, PM3, MNDO"
)
DEFAULTS = {
    "method": "PM6",
    "use_nddo": True,
    "cosmo_eps": None,
    "dispersion": None,
    "h_bonds": False,
    "max_iter": 60,
}


def settings(calculator):
    return {name: getattr(calculator, name) for name in DEFAULTS}


def planar_ammonia():
    c, s = math.cos(2 * math.pi / 3), math.sin(2 * math.pi / 3)
    return [7, 1, 1, 1], [[0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [c, s, 0.0], [c, -s, 0.0]]


def test_class_signature_and_docstring():
    assert quelm_py.QuelmCalculator.__doc__ == (
        "Object-oriented QUELM Calculator class compatible with PyTorch / RDKit / ASE workflows."
    )
    assert quelm_py.QuelmCalculator.__text_signature__ == (
        '(method="PM6", use_nddo=True, cosmo_eps=None, dispersion=None, h_bonds=False, max_iter=60)'
    )
    names = [name for name in vars(quelm_py.QuelmCalculator) if not name.startswith("_")]
    assert names[:9] == [
        "calculate",
        "optimize",
        "frequencies",
        "transition_state",
        "irc",
        "drc",
        "meci",
        "uv_vis_spectrum",
        "pbc",
    ]
    assert str(inspect.signature(quelm_py.QuelmCalculator.irc)) == (
        "(self, /, atomic_numbers, coordinates, step_size=0.1, max_points=50, direction='both')"
    )


@pytest.mark.parametrize(
    "kwargs",
    [{}, dict.fromkeys(DEFAULTS)],
    ids=["nothing", "all None"],
)
def test_defaults(kwargs):
    assert settings(quelm_py.QuelmCalculator(**kwargs)) == DEFAULTS


def test_settings_convert_and_none_clears():
    calculator = quelm_py.QuelmCalculator("am1", False, 78, "PM6-DH+", True, 40)
    assert settings(calculator) == {
        "method": "am1",
        "use_nddo": False,
        "cosmo_eps": 78.0,
        "dispersion": "PM6-DH+",
        "h_bonds": True,
        "max_iter": 40,
    }
    assert type(calculator.cosmo_eps) is float
    calculator.cosmo_eps = None
    calculator.dispersion = None
    assert calculator.cosmo_eps is None and calculator.dispersion is None
    # Unsupported values are stored; they fail when a method uses them.
    calculator.method = "XYZ"
    calculator.cosmo_eps = -4.0
    assert (calculator.method, calculator.cosmo_eps) == ("XYZ", -4.0)


@pytest.mark.parametrize(
    "name, value, error, message",
    [
        ("max_iter", -1, OverflowError, None),
        ("method", 6, TypeError, "argument 'method': 'int' object cannot be converted to 'str'"),
        (
            "use_nddo",
            1,
            TypeError,
            "argument 'use_nddo': 'int' object cannot be converted to 'bool'",
        ),
        (
            "cosmo_eps",
            math.inf,
            ValueError,
            "argument 'cosmo_eps': must be a finite number, not inf",
        ),
    ],
)
def test_refused_assignment_keeps_the_old_value(name, value, error, message):
    calculator = quelm_py.QuelmCalculator()
    with pytest.raises(error) as caught:
        setattr(calculator, name, value)
    if message is not None:
        assert str(caught.value) == message
    with pytest.raises(error):
        quelm_py.QuelmCalculator(**{name: value})
    assert settings(calculator) == DEFAULTS


@pytest.mark.parametrize("name", list(DEFAULTS))
def test_attributes_cannot_be_deleted(name):
    calculator = quelm_py.QuelmCalculator()
    with pytest.raises(AttributeError) as caught:
        delattr(calculator, name)
    assert str(caught.value) == "can't delete attribute"
    assert settings(calculator) == DEFAULTS


@pytest.mark.parametrize(
    "call",
    [
        lambda c: c.calculate(*WATER),
        lambda c: c.optimize(*WATER),
        lambda c: c.frequencies(*WATER),
        lambda c: c.transition_state(*WATER),
        lambda c: c.irc(*WATER),
        lambda c: c.drc(*WATER),
        lambda c: c.meci(*WATER),
        lambda c: c.uv_vis_spectrum(*WATER),
        lambda c: c.pbc(*H2, [[3.0, 0.0, 0.0]]),
    ],
)
def test_every_method_refuses_an_unsupported_stored_method(call):
    calculator = quelm_py.QuelmCalculator()
    calculator.method = "xyz"
    with pytest.raises(ValueError) as caught:
        call(calculator)
    assert str(caught.value) == UNSUPPORTED_XYZ


# (method, molecule, the method's own arguments, which stored settings the module call gets).
FORWARDING = [
    ("calculate", WATER, {}, list(DEFAULTS)),
    ("optimize", WATER, {"max_cycles": 3}, ["method", "use_nddo"]),
    ("frequencies", WATER, {"temperature_k": 350.0, "custom_masses": [16.0, 2.0, 2.0]}, None),
    ("transition_state", planar_ammonia(), {"max_cycles": 2, "trust_radius": 0.05}, None),
    ("irc", planar_ammonia(), {"max_points": 2, "direction": "reverse"}, None),
    ("drc", WATER, {"total_steps": 3, "time_step_fs": 0.25, "ensemble": "nvt"}, None),
    ("meci", ETHYLENE, {"active_orbitals": 2, "target_root": 1}, None),
    ("uv_vis_spectrum", ETHYLENE, {"step_nm": 10.0}, None),
    ("pbc", H2, {"band_points": 5}, ["method", "use_nddo", "max_iter"]),
]


@pytest.mark.parametrize(
    "name, molecule, arguments, passed", FORWARDING, ids=[case[0] for case in FORWARDING]
)
def test_methods_equal_the_module_functions_with_the_stored_settings(
    name, molecule, arguments, passed
):
    # Non-default settings, so a setting that is not forwarded shows; the Hamiltonian
    # settings only calculate uses are set too, and the other methods must ignore them.
    calculator = quelm_py.QuelmCalculator(
        method="am1", use_nddo=False, cosmo_eps=78.4, dispersion="bogus", h_bonds=True, max_iter=45
    )
    if name == "calculate":
        calculator.dispersion = None
    stored = {key: getattr(calculator, key) for key in (passed or ["method", "use_nddo"])}
    positional = [*molecule, [[3.0, 0.0, 0.0]]] if name == "pbc" else list(molecule)
    expected = getattr(quelm_py, name)(*positional, **stored, **arguments)
    assert getattr(calculator, name)(*positional, **arguments) == expected


def test_calculate_passes_the_whole_hamiltonian():
    hamiltonian = {"cosmo_eps": 78.4, "dispersion": "PM6-DH+", "h_bonds": True}
    calculator = quelm_py.QuelmCalculator(method="PM6", **hamiltonian)
    solvated = calculator.calculate(*WATER)
    assert solvated == quelm_py.calculate(*WATER, method="PM6", **hamiltonian)
    assert solvated != quelm_py.calculate(*WATER, method="PM6")
    assert quelm_py.QuelmCalculator(method="AM1").calculate(*WATER) == quelm_py.calculate(
        *WATER, method="AM1"
    )


def test_method_arguments_bind_like_the_module_functions():
    calculator = quelm_py.QuelmCalculator()
    with pytest.raises(TypeError) as caught:
        calculator.calculate(WATER[0])
    assert str(caught.value) == (
        "QuelmCalculator.calculate() missing 1 required positional argument: 'coordinates'"
    )
    with pytest.raises(TypeError) as caught:
        calculator.optimize(*WATER, grad_rms_tol=0.5)
    assert str(caught.value) == (
        "QuelmCalculator.optimize() got an unexpected keyword argument 'grad_rms_tol'"
    )
    with pytest.raises(TypeError) as caught:
        calculator.calculate("OHH", WATER[1])
    assert str(caught.value).startswith("argument 'atomic_numbers': ")


def test_calculator_pickles_and_copies_with_its_settings():
    calculator = quelm_py.QuelmCalculator(method="RM1", cosmo_eps=4.8, max_iter=90)
    for clone in (
        copy.copy(calculator),
        copy.deepcopy(calculator),
        *(pickle.loads(pickle.dumps(calculator, p)) for p in range(2, pickle.HIGHEST_PROTOCOL + 1)),
    ):
        assert clone is not calculator and settings(clone) == settings(calculator)
