#pragma once
// QuelmCalculator: a method name and a few Hamiltonian settings stored once, and the main
// computations as methods that take only the molecule and their own knobs. Each method
// forwards to the module function of the same name, with the stored settings passed as
// keywords, so it converts, validates and fails exactly as that function does.

#include "toolkit/python_ref.hpp"

namespace quelm {

// Creates the Python type; a new reference to it, or null with an error set. Called once,
// at module initialisation.
PyObject* create_quelm_calculator_class();

} // namespace quelm
