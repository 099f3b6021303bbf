// QuelmCalculator: six stored settings with converting setters, and nine methods that
// forward to the module functions. A method binds its own arguments (so a missing molecule
// is reported against the method), then calls the module function with those arguments and
// the stored settings as keywords; everything the method leaves out stays at the module
// function's default.

#include "calculator/quelm_calculator.hpp"

#include "functions/calculate_function.hpp"
#include "functions/drc_function.hpp"
#include "functions/excited_state_functions.hpp"
#include "functions/frequencies_function.hpp"
#include "functions/irc_function.hpp"
#include "functions/optimize_function.hpp"
#include "functions/pbc_function.hpp"
#include "functions/transition_state_function.hpp"
#include "toolkit/converters.hpp"
#include "toolkit/function_table.hpp"
#include "toolkit/guarded_call.hpp"
#include "toolkit/python_values.hpp"

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace quelm {
namespace {

// Exposes a Python class whose instances hold six setting objects, each converted once on the way
// in so that a method can pass it on unchanged. Construction has two steps: new_calculator fills
// every slot with its default, then init_calculator binds the constructor arguments, converts all
// of them and only then swaps them in. Attribute access goes through one getter and one setter,
// each told which slot to use by the closure index. Each method binds its own parameter table,
// adds a chosen subset of the stored settings as keywords, and calls the module function's
// FunctionSpec. __reduce__ turns an instance back into a constructor call.
enum class Setting : std::size_t { method, use_nddo, cosmo_eps, dispersion, h_bonds, max_iter };
// Must equal the number of Setting members; the settings array, setting_specs, the constructor
// table and the six "O" codes in reduce_calculator all depend on it.
constexpr std::size_t setting_count = 6;

// The enum counts up from zero in declaration order, so this index is also the position in
// setting_specs and in the constructor's parameters.
constexpr std::size_t index_of(Setting setting) {
    return static_cast<std::size_t>(setting);
}

// The settings as the Python objects a getter returns and a method passes on: always an
// exact str, bool, float or int (or None for an unset dielectric or dispersion model).
struct CalculatorObject {
    // After new_calculator succeeds, each slot owns one reference. The default allocator
    // zero-fills the object, so if construction stops partway, dealloc_calculator's Py_XDECREF
    // skips the slots still null.
    PyObject_HEAD PyObject* settings[setting_count];
};

// Valid only for instances of this type; the cast relies on the object header coming first in
// CalculatorObject.
CalculatorObject* calculator_of(PyObject* self) {
    return reinterpret_cast<CalculatorObject*>(self);
}

// Each normaliser converts like the module functions' converters and returns a new
// reference, or null with the converter's error set.
PyObject* normalise_name(PyObject* value) {
    // Stores the name in its as_written form as a fresh str, so the getter returns a str even when
    // another accepted object was given.
    ChoiceName name;
    return convert_choice_name(value, name) ? to_python_str(name.as_written) : nullptr;
}

PyObject* normalise_flag(PyObject* value) {
    bool flag = false;
    return convert_bool(value, flag) ? bool_object(flag) : nullptr;
}

PyObject* normalise_number(PyObject* value) {
    double number = 0.0;
    return convert_double(value, number) ? float_object(number) : nullptr;
}

// A count that convert_count accepts is stored as a Python int, which is what max_iter holds.
PyObject* normalise_count(PyObject* value) {
    std::size_t count = 0;
    return convert_count(value, count) ? int_object(count) : nullptr;
}

// Matches the method="PM6" written in calculator_doc.
PyObject* default_method() {
    return PyUnicode_FromString("PM6");
}
PyObject* default_true() {
    return bool_object(true);
}
PyObject* default_false() {
    return bool_object(false);
}
// Py_RETURN_NONE returns a new reference to None, like the other defaults.
PyObject* default_unset() {
    Py_RETURN_NONE;
}
PyObject* default_max_iter() {
    return int_object(60);
}

// One name serves three roles: the attribute name, the constructor keyword, and the keyword passed
// on to module functions.
struct SettingSpec {
    const char* name;
    PyObject* (*normalise)(PyObject* value);
    PyObject* (*make_default)();
};

// In Setting order, which is also the constructor's parameter order.
const SettingSpec setting_specs[setting_count] = {
    {"method", normalise_name, default_method},     {"use_nddo", normalise_flag, default_true},
    {"cosmo_eps", normalise_number, default_unset}, {"dispersion", normalise_name, default_unset},
    {"h_bonds", normalise_flag, default_false},     {"max_iter", normalise_count, default_max_iter},
};

// The constructor takes every setting, optionally, in the same order.
const std::array<ParameterSpec, setting_count> constructor_parameters = [] {
    // The false flag marks every constructor argument optional; in the method tables, true marks
    // the required molecule arguments.
    std::array<ParameterSpec, setting_count> parameters{};
    for (std::size_t i = 0; i < setting_count; ++i)
        parameters[i] = {setting_specs[i].name, false};
    return parameters;
}();

// The stored form of `value` given for a setting: None (or nothing) selects the default.
// A new reference, or null with the error named after the setting.
PyObject* setting_value(Setting setting, PyObject* value) {
    // A null value means an argument the caller left out, so QuelmCalculator() and calc.max_iter =
    // None both store the default, here 60.
    const SettingSpec& spec = setting_specs[index_of(setting)];
    if (value == nullptr || value == Py_None)
        return spec.make_default();
    PyObject* normalised = spec.normalise(value);
    if (normalised == nullptr)
        name_conversion_error(spec.name);
    return normalised;
}

// Heap types built from a spec expose tp_alloc only through PyType_GetSlot. Filling every default
// here means a getter never meets a null slot, even if __init__ is skipped or fails.
PyObject* new_calculator(PyTypeObject* type, PyObject* /*args*/, PyObject* /*kwargs*/) {
    auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
    PyRef self(alloc(type, 0));
    if (!self)
        return nullptr;
    for (std::size_t i = 0; i < setting_count; ++i) {
        calculator_of(self.get())->settings[i] = setting_value(static_cast<Setting>(i), nullptr);
        if (calculator_of(self.get())->settings[i] == nullptr)
            return nullptr;
    }
    return self.release();
}

// All arguments are converted before any setting changes, so a refused argument leaves the
// calculator as it was.
int init_calculator(PyObject* self, PyObject* args, PyObject* kwargs) {
    PyObject* done = guarded_call([&]() -> PyObject* {
        // Slots for arguments not given stay null and become defaults. A second call of __init__
        // with no arguments therefore resets all six settings.
        std::array<PyObject*, max_parameters> values{};
        if (!bind_arguments("QuelmCalculator", constructor_parameters, args, kwargs, values))
            return nullptr;
        // Until released, the PyRef values own the conversions, so an early return drops them and
        // leaves the stored settings untouched.
        std::array<PyRef, setting_count> converted;
        for (std::size_t i = 0; i < setting_count; ++i) {
            converted[i] = PyRef(setting_value(static_cast<Setting>(i), values[i]));
            if (!converted[i])
                return nullptr;
        }
        for (std::size_t i = 0; i < setting_count; ++i) {
            PyObject* previous = calculator_of(self)->settings[i];
            calculator_of(self)->settings[i] = converted[i].release();
            Py_XDECREF(previous);
        }
        Py_RETURN_NONE;
    });
    // Turns guarded_call's object-or-null result into tp_init's 0 or -1.
    if (done == nullptr)
        return -1;
    Py_DECREF(done);
    return 0;
}

// Heap-type instances hold a reference to their type. That reference is dropped last, after the
// memory is freed through the type's own tp_free.
void dealloc_calculator(PyObject* self) {
    for (PyObject* setting : calculator_of(self)->settings)
        Py_XDECREF(setting);
    PyTypeObject* type = Py_TYPE(self);
    auto free_object = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
    free_object(self);
    Py_DECREF(type);
}

PyObject* get_setting(PyObject* self, void* closure) {
    // The closure carries the slot index set up in create_quelm_calculator_class. The stored
    // object is returned as a new reference.
    PyObject* value = calculator_of(self)->settings[reinterpret_cast<std::size_t>(closure)];
    Py_INCREF(value);
    return value;
}

int set_setting(PyObject* self, PyObject* value, void* closure) {
    // A null value is how Python signals del on an attribute; settings cannot be removed, only
    // reset with None.
    if (value == nullptr) {
        PyErr_SetString(PyExc_AttributeError, "can't delete attribute");
        return -1;
    }
    const auto setting = static_cast<Setting>(reinterpret_cast<std::size_t>(closure));
    PyObject* converted = setting_value(setting, value);
    if (converted == nullptr)
        return -1;
    PyObject*& stored = calculator_of(self)->settings[index_of(setting)];
    PyObject* previous = stored;
    stored = converted;
    // previous is never null once new_calculator has filled the slot, so a plain Py_DECREF is
    // enough.
    Py_DECREF(previous);
    return 0;
}

// A calculator is its settings: it pickles and copies as a constructor call with them.
PyObject* reduce_calculator(PyObject* self, PyObject* /*unused*/) {
    // Builds (type, args) with the settings in constructor order. Unset values are stored as None,
    // which the constructor turns back into the same defaults, so a copy has the same settings.
    PyObject* const* settings = calculator_of(self)->settings;
    return Py_BuildValue("(O(OOOOOO))", reinterpret_cast<PyObject*>(Py_TYPE(self)), settings[0],
                         settings[1], settings[2], settings[3], settings[4], settings[5]);
}

// Instances must have static storage, because method_entry takes one of them as a template
// argument.
struct CalculatorMethod {
    const char* name;
    // "name($self, text signature)\n--\n\n" followed by the docstring.
    const char* doc;
    std::span<const ParameterSpec> parameters;
    const FunctionSpec& forwards_to;
    std::span<const Setting> settings_passed;
};

PyObject* call_method(PyObject* self, const CalculatorMethod& method, PyObject* args,
                      PyObject* kwargs) {
    return guarded_call([&]() -> PyObject* {
        // The qualified name makes binding errors, such as a missing molecule, name the method
        // rather than the module function.
        const std::string qualified_name = std::string("QuelmCalculator.") + method.name;
        std::array<PyObject*, max_parameters> values{};
        if (!bind_arguments(qualified_name.c_str(), method.parameters, args, kwargs, values))
            return nullptr;
        PyRef keywords(PyDict_New());
        if (!keywords)
            return nullptr;
        // Arguments left out stay null and are not put in the dict, so the module function's own
        // default applies.
        for (std::size_t i = 0; i < method.parameters.size(); ++i) {
            if (values[i] != nullptr &&
                PyDict_SetItemString(keywords.get(), method.parameters[i].name, values[i]) != 0)
                return nullptr;
        }
        // Settings are added after the method's arguments. No parameter table shown shares a name
        // with a setting, so nothing is overwritten.
        for (Setting setting : method.settings_passed) {
            if (PyDict_SetItemString(keywords.get(), setting_specs[index_of(setting)].name,
                                     calculator_of(self)->settings[index_of(setting)]) != 0)
                return nullptr;
        }
        // Everything travels as keywords, so the module function's parameter order does not matter
        // here.
        PyRef no_positional(PyTuple_New(0));
        if (!no_positional)
            return nullptr;
        return call_function(method.forwards_to, no_positional.get(), keywords.get());
    });
}

// A PyCFunction carries no per-method data, so one instantiation per CalculatorMethod ties each
// entry point to its table.
template <const CalculatorMethod& method>
PyObject* method_entry(PyObject* self, PyObject* args, PyObject* kwargs) {
    return call_method(self, method, args, kwargs);
}

// With METH_VARARGS | METH_KEYWORDS, Python calls the entry with (self, args, kwargs). The cast
// through a plain function pointer only satisfies the PyMethodDef field type.
template <const CalculatorMethod& method> PyMethodDef calculator_method_def() {
    return {method.name,
            reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&method_entry<method>)),
            METH_VARARGS | METH_KEYWORDS, method.doc};
}

// calculate passes the whole Hamiltonian; pbc its iteration limit too; the geometry and
// excited-state drivers only the surface.
const Setting hamiltonian_settings[] = {Setting::method,  Setting::cosmo_eps, Setting::dispersion,
                                        Setting::h_bonds, Setting::use_nddo,  Setting::max_iter};
// Here cosmo_eps, dispersion, h_bonds and max_iter are not passed. A calculator built with
// max_iter=200 still runs optimize with the module function's own iteration default.
const Setting surface_settings[] = {Setting::method, Setting::use_nddo};
const Setting periodic_settings[] = {Setting::method, Setting::use_nddo, Setting::max_iter};

// The order sets positional binding: calc.calculate(z, xyz) fills atomic_numbers, then
// coordinates.
const ParameterSpec calculate_parameters[] = {{"atomic_numbers", true}, {"coordinates", true}};
const ParameterSpec optimize_parameters[] = {
    {"atomic_numbers", true}, {"coordinates", true}, {"max_cycles", false}};
const ParameterSpec frequencies_parameters[] = {
    {"atomic_numbers", true},
    {"coordinates", true},
    {"temperature_k", false},
    {"pressure_atm", false},
    {"rotational_symmetry_number", false},
    {"custom_masses", false},
};
const ParameterSpec transition_state_parameters[] = {
    {"atomic_numbers", true}, {"coordinates", true},   {"max_cycles", false},
    {"grad_rms_tol", false},  {"grad_max_tol", false}, {"trust_radius", false},
    {"target_mode", false},
};
const ParameterSpec irc_parameters[] = {
    {"atomic_numbers", true}, {"coordinates", true}, {"step_size", false},
    {"max_points", false},    {"direction", false},
};
const ParameterSpec drc_parameters[] = {
    {"atomic_numbers", true},    {"coordinates", true},         {"time_step_fs", false},
    {"total_steps", false},      {"ensemble", false},           {"temperature_k", false},
    {"berendsen_tau_fs", false}, {"recording_interval", false},
};
const ParameterSpec meci_parameters[] = {
    {"atomic_numbers", true},
    {"coordinates", true},
    {"active_orbitals", false},
    {"target_root", false},
};
const ParameterSpec uv_vis_parameters[] = {
    {"atomic_numbers", true},     {"coordinates", true},        {"active_orbitals", false},
    {"min_wavelength_nm", false}, {"max_wavelength_nm", false}, {"step_nm", false},
    {"fwhm_nm", false},
};
// translation_vectors is required and binds as the third positional argument.
const ParameterSpec pbc_parameters[] = {
    {"atomic_numbers", true}, {"coordinates", true}, {"translation_vectors", true},
    {"mers", false},          {"k_grid", false},     {"band_points", false},
};

// The defaults in a docstring are text only; an omitted argument gets whatever default the module
// function itself has.
const CalculatorMethod calculate_method = {
    "calculate",
    "calculate($self, atomic_numbers, coordinates)\n--\n\n"
    "Calculate energy, gradients, dipole, and charges for a given molecule.",
    calculate_parameters, calculate_function, hamiltonian_settings};
const CalculatorMethod optimize_method = {
    "optimize",
    "optimize($self, atomic_numbers, coordinates, max_cycles=100)\n--\n\n"
    "Optimize geometry for a given molecule.",
    optimize_parameters, optimize_function, surface_settings};
const CalculatorMethod frequencies_method = {
    "frequencies",
    "frequencies($self, atomic_numbers, coordinates, temperature_k=298.15, pressure_atm=1.0, "
    "rotational_symmetry_number=1.0, custom_masses=None)\n--\n\n"
    "Compute harmonic vibrational frequencies, normal modes, and thermodynamics.",
    frequencies_parameters, frequencies_function, surface_settings};
const CalculatorMethod transition_state_method = {
    "transition_state",
    "transition_state($self, atomic_numbers, coordinates, max_cycles=100, grad_rms_tol=0.1, "
    "grad_max_tol=0.2, trust_radius=0.1, target_mode=None)\n--\n\n"
    "Locate transition state using Eigenvector Following (P-RFO Baker).",
    transition_state_parameters, transition_state_function, surface_settings};
const CalculatorMethod irc_method = {
    "irc",
    "irc($self, atomic_numbers, coordinates, step_size=0.1, max_points=50, "
    "direction=\"both\")\n--\n\n"
    "Trace Intrinsic Reaction Coordinate (IRC) path from a transition state.",
    irc_parameters, irc_function, surface_settings};
const CalculatorMethod drc_method = {
    "drc",
    "drc($self, atomic_numbers, coordinates, time_step_fs=0.5, total_steps=500, "
    "ensemble=\"nve\", temperature_k=298.15, berendsen_tau_fs=100.0, "
    "recording_interval=1)\n--\n\n"
    "Propagate Dynamic Reaction Coordinate (DRC) / Born-Oppenheimer Molecular Dynamics.",
    drc_parameters, drc_function, surface_settings};
const CalculatorMethod meci_method = {
    "meci",
    "meci($self, atomic_numbers, coordinates, active_orbitals=2, target_root=1)\n--\n\n"
    "Run MECI excited state calculation.",
    meci_parameters, meci_function, surface_settings};
const CalculatorMethod uv_vis_spectrum_method = {
    "uv_vis_spectrum",
    "uv_vis_spectrum($self, atomic_numbers, coordinates, active_orbitals=2, "
    "min_wavelength_nm=100.0, max_wavelength_nm=800.0, step_nm=1.0, fwhm_nm=20.0)\n--\n\n"
    "Simulate UV-Vis absorption spectrum.",
    uv_vis_parameters, uv_vis_spectrum_function, surface_settings};
const CalculatorMethod pbc_method = {
    "pbc",
    "pbc($self, atomic_numbers, coordinates, translation_vectors, mers=None, k_grid=None, "
    "band_points=40)\n--\n\n"
    "Calculate periodic boundary conditions Bloch SCF and band structure.",
    pbc_parameters, pbc_function, periodic_settings};

// clang-format off
PyMethodDef calculator_methods[] = {
    calculator_method_def<calculate_method>(),
    calculator_method_def<optimize_method>(),
    calculator_method_def<frequencies_method>(),
    calculator_method_def<transition_state_method>(),
    calculator_method_def<irc_method>(),
    calculator_method_def<drc_method>(),
    calculator_method_def<meci_method>(),
    calculator_method_def<uv_vis_spectrum_method>(),
    calculator_method_def<pbc_method>(),
    {"__reduce__", &reduce_calculator, METH_NOARGS, "Helper for pickle and copy."},
    {nullptr, nullptr, 0, nullptr},
};
// clang-format on

constexpr const char* calculator_doc =
    "QuelmCalculator(method=\"PM6\", use_nddo=True, cosmo_eps=None, dispersion=None, "
    "h_bonds=False, max_iter=60)\n--\n\n"
    "Object-oriented QUELM Calculator class compatible with PyTorch / RDKit / ASE workflows.";

} // namespace

PyObject* create_quelm_calculator_class() {
    // One attribute per setting, its closure the setting's index; getters without docstrings,
    // as the attributes are plain settings. The table lives as long as the type: the process.
    auto* attributes = new std::vector<PyGetSetDef>();
    // The index stored as the closure is the one get_setting and set_setting cast back to a
    // Setting.
    for (std::size_t i = 0; i < setting_count; ++i) {
        attributes->push_back(
            {setting_specs[i].name, get_setting, set_setting, nullptr, reinterpret_cast<void*>(i)});
    }
    // The all-null entry marks the end of the getset table.
    attributes->push_back({nullptr, nullptr, nullptr, nullptr, nullptr});
    PyType_Slot slots[] = {
        {Py_tp_doc, const_cast<char*>(calculator_doc)},
        {Py_tp_new, reinterpret_cast<void*>(&new_calculator)},
        {Py_tp_init, reinterpret_cast<void*>(&init_calculator)},
        {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_calculator)},
        {Py_tp_getset, attributes->data()},
        {Py_tp_methods, calculator_methods},
        {0, nullptr},
    };
    // The basic size must cover the six setting slots. Without Py_TPFLAGS_BASETYPE, Python does
    // not allow the class to be subclassed.
    PyType_Spec spec{"quelm_py.QuelmCalculator", static_cast<int>(sizeof(CalculatorObject)), 0,
                     Py_TPFLAGS_DEFAULT, slots};
    // Returns the new type, or null with the Python error set.
    return PyType_FromSpec(&spec);
}

} // namespace quelm
