// Argument binding with the wording of Python functions written in Python, so that a
// caller sees the messages they already know ("missing 1 required positional argument").

#include "toolkit/function_table.hpp"

#include "toolkit/converters.hpp"
#include "toolkit/guarded_call.hpp"

#include <string>
#include <vector>

namespace quelm {
namespace {

// "'a'", "'a' and 'b'", "'a', 'b' and 'c'", as Python lists missing arguments.
std::string quoted_list(const std::vector<const char*>& names) {
    std::string text;
    // For {"a","b","c"}: i=0 gives "'a'"; i=1 is not last, so it adds ", 'b'"; i=2 is last, so it
    // adds " and 'c'". The result is "'a', 'b' and 'c'". An empty list gives "".
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            text += (i + 1 == names.size()) ? " and " : ", ";
        text += "'";
        text += names[i];
        text += "'";
    }
    return text;
}

// Fills values[0..given) in parameter order with objects borrowed from the args tuple. For
// esp_charges (five parameters, two required), six positionals give "esp_charges() takes from 2 to
// 5 positional arguments but 6 were given".
bool bind_positional(const char* name, std::span<const ParameterSpec> parameters, PyObject* args,
                     std::array<PyObject*, max_parameters>& values) {
    const Py_ssize_t given = PyTuple_Size(args);
    // A negative size means args was not a tuple, and the error is already set.
    if (given < 0)
        return false;
    const auto allowed = static_cast<Py_ssize_t>(parameters.size());
    if (given > allowed) {
        Py_ssize_t required = 0;
        for (const ParameterSpec& parameter : parameters)
            required += parameter.required;
        if (required == allowed) {
            PyErr_Format(PyExc_TypeError, "%s() takes %zd positional argument%s but %zd %s given",
                         name, allowed, allowed == 1 ? "" : "s", given,
                         given == 1 ? "was" : "were");
        } else {
            PyErr_Format(PyExc_TypeError,
                         "%s() takes from %zd to %zd positional arguments but %zd %s given", name,
                         required, allowed, given, given == 1 ? "was" : "were");
        }
        return false;
    }
    // given ≤ allowed ≤ max_parameters, because bind_arguments checked the table size first, so
    // each index fits in values.
    for (Py_ssize_t i = 0; i < given; ++i) {
        values[static_cast<std::size_t>(i)] = PyTuple_GetItem(args, i);
    }
    return true;
}

// Runs after bind_positional, so a keyword naming a slot already filled by a positional argument
// is reported as "multiple values". A null kwargs means no keywords were passed.
bool bind_keywords(const char* name, std::span<const ParameterSpec> parameters, PyObject* kwargs,
                   std::array<PyObject*, max_parameters>& values) {
    if (kwargs == nullptr)
        return true;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    Py_ssize_t position = 0;
    while (PyDict_Next(kwargs, &position, &key, &value)) {
        if (!PyUnicode_Check(key)) {
            PyErr_Format(PyExc_TypeError, "%s() keywords must be strings", name);
            return false;
        }
        // parameters.size() serves as the not-found marker for the linear name search below.
        std::size_t slot = parameters.size();
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            if (PyUnicode_CompareWithASCIIString(key, parameters[i].name) == 0) {
                slot = i;
                break;
            }
        }
        if (slot == parameters.size()) {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", name,
                         key);
            return false;
        }
        if (values[slot] != nullptr) {
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'", name,
                         parameters[slot].name);
            return false;
        }
        values[slot] = value;
    }
    return true;
}

// Runs after both binds and reports every missing required argument at once, in table order, as
// Python does.
bool check_required(const char* name, std::span<const ParameterSpec> parameters,
                    const std::array<PyObject*, max_parameters>& values) {
    std::vector<const char*> missing;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (parameters[i].required && values[i] == nullptr) {
            missing.push_back(parameters[i].name);
        }
    }
    if (missing.empty())
        return true;
    PyErr_Format(PyExc_TypeError, "%s() missing %zu required positional argument%s: %s", name,
                 missing.size(), missing.size() == 1 ? "" : "s", quoted_list(missing).c_str());
    return false;
}

} // namespace

// Only a TypeError, or a ValueError that error_needs_argument_name flags, gets rewritten. Any
// other exception stays as it was. The result is always false, so a caller can return it directly.
bool name_conversion_error(const char* name) {
    PyObject* const named_type = PyErr_ExceptionMatches(PyExc_TypeError) ? PyExc_TypeError
                                 : error_needs_argument_name()           ? PyExc_ValueError
                                                                         : nullptr;
    if (named_type == nullptr)
        return false;
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    // Normalizing turns value into an exception instance, so its str() is the plain message. The
    // PyRefs then release the fetched originals once the new error is set.
    PyErr_NormalizeException(&type, &value, &traceback);
    PyRef owned_type(type);
    PyRef owned_value(value);
    PyRef owned_traceback(traceback);
    // value can be null after the fetch, and then the message is empty. If str() itself fails, its
    // exception is left set and is returned instead.
    PyRef message(value != nullptr ? PyObject_Str(value) : PyUnicode_FromString(""));
    if (!message)
        return false;
    PyErr_Format(named_type, "argument '%s': %U", name, message.get());
    return false;
}

bool bind_arguments(const char* name, std::span<const ParameterSpec> parameters, PyObject* args,
                    PyObject* kwargs, std::array<PyObject*, max_parameters>& values) {
    // Checked before any binding so that every index stays inside values. It throws rather than
    // raising a TypeError because the declaration is at fault, not the caller.
    if (parameters.size() > max_parameters) {
        throw InternalError(std::string(name) + "() declares more than " +
                            std::to_string(max_parameters) + " parameters");
    }
    // The order matters: keywords must see positional slots already filled, and the required check
    // must see both.
    return bind_positional(name, parameters, args, values) &&
           bind_keywords(name, parameters, kwargs, values) &&
           check_required(name, parameters, values);
}

PyObject* call_function(const FunctionSpec& spec, PyObject* args, PyObject* kwargs) {
    return guarded_call([&]() -> PyObject* {
        // Zero-initialised, so a null slot means the argument was left out. BoundArguments keeps a
        // reference to this array, so it must not outlive this lambda.
        std::array<PyObject*, max_parameters> values{};
        if (!bind_arguments(spec.name, spec.parameters, args, kwargs, values))
            return nullptr;
        return spec.body(BoundArguments(spec.parameters, values));
    });
}

} // namespace quelm
