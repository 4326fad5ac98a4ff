// nibhex for Python: a CPython extension over the C library. The listing is
// written straight into the str that a call returns (an ASCII str's own
// characters), or into the caller's writable buffer; any C-contiguous buffer
// is input. The interpreter lock is released while a large input is listed.
// Built with Py_LIMITED_API, it keeps to the stable ABI (one abi3 wheel for
// every CPython from that version on), which has no access to a str's
// characters: there the listing is written beside the str and copied in.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <nibhex.h>

#include <cstddef>
#if PY_VERSION_HEX < 0x030C0000
#include <structmember.h>
#endif

namespace {

#if PY_VERSION_HEX >= 0x030C0000
constexpr int kMemberSsizeT = Py_T_PYSSIZET;
constexpr int kMemberReadOnly = Py_READONLY;
#else
constexpr int kMemberSsizeT = T_PYSSIZET;
constexpr int kMemberReadOnly = READONLY;
#endif

// The name of obj's type as CPython's own messages give it (its tp_name).
// The stable ABI has no tp_name: there it is __module__.__qualname__, the
// module left out for builtins, which is the same for Python's types and
// NumPy's.
PyObject* type_name(PyObject* obj) {
#ifdef Py_LIMITED_API
    PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(obj));
    PyObject* qualname = PyObject_GetAttrString(type, "__qualname__");
    if (qualname == nullptr) return nullptr;
    PyObject* module = PyObject_GetAttrString(type, "__module__");
    if (module == nullptr || !PyUnicode_Check(module) || PyUnicode_CompareWithASCIIString(module, "builtins") == 0) {
        PyErr_Clear();
        Py_XDECREF(module);
        return qualname;
    }
    PyObject* name = PyUnicode_FromFormat("%U.%U", module, qualname);
    Py_DECREF(module);
    Py_DECREF(qualname);
    return name;
#else
    return PyUnicode_FromString(Py_TYPE(obj)->tp_name);
#endif
}

// Raises exception with a message whose one %U is obj's type's name.
void raise_with_type(PyObject* exception, const char* format, PyObject* obj) {
    PyObject* name = type_name(obj);
    if (name == nullptr) return;
    PyErr_Format(exception, format, name);
    Py_DECREF(name);
}

// From this many bytes on a call lets other threads run while it lists.
// Below it, handing the lock to another thread and taking it back costs more
// than the listing (64 KiB take 2 us): two threads listing 64 KiB at a time
// with the lock released did less together than one alone.
constexpr Py_ssize_t kReleaseLockFrom = Py_ssize_t{256} * 1024;

#ifdef Py_LIMITED_API
// Room for the listing of fewer than kReleaseLockFrom bytes from any column,
// with either line end.
constexpr std::size_t kScratchSize = NIBHEX_ROOM(static_cast<std::size_t>(kReleaseLockFrom) - 1);
// Where the listing is written before it is copied into its str, for an
// input listed with the lock held: only the thread that holds it writes here
// (a module of 3.11's stable ABI cannot declare a lock of each interpreter's
// own, so all interpreters that load it share one). A buffer of a call's own
// costs more than the copy: freed, the system takes its pages back, and the
// next call faults them in again.
char scratch[kScratchSize];
#endif

// A new str of length ASCII characters, which fill(chars) writes, returning
// false (with an exception set) where it could not. n is the input's length.
template <class Fill>
PyObject* new_ascii_str(Py_ssize_t length, [[maybe_unused]] Py_ssize_t n, Fill fill) {
#ifdef Py_LIMITED_API
    const bool shared = n < kReleaseLockFrom && static_cast<std::size_t>(length) <= kScratchSize;
    char* chars = shared ? scratch : static_cast<char*>(PyMem_Malloc(static_cast<std::size_t>(length) + 1));
    if (chars == nullptr) return PyErr_NoMemory();
    PyObject* text = fill(chars) ? PyUnicode_DecodeASCII(chars, length, nullptr) : nullptr;
    if (!shared) PyMem_Free(chars);
    return text;
#else
    PyObject* text = PyUnicode_New(length, 127);
    if (text != nullptr && !fill(static_cast<char*>(PyUnicode_DATA(text)))) Py_CLEAR(text);
    return text;
#endif
}

// Runs list() with the interpreter lock released when n, the input's length,
// is large, so that other threads run meanwhile; list touches no Python object.
template <class List>
int listing_without_lock(Py_ssize_t n, List list) {
    if (n < kReleaseLockFrom) return list();
    int status = NIBHEX_OK;
    Py_BEGIN_ALLOW_THREADS
    status = list();
    Py_END_ALLOW_THREADS
    return status;
}

// "lf" or "crlf", the keyword line_end's values.
bool parse_line_end(PyObject* value, nibhex_line_end* end) {
    if (value == nullptr) {
        *end = NIBHEX_LF;
        return true;
    }
    if (!PyUnicode_Check(value)) {
        raise_with_type(PyExc_TypeError, "line_end must be 'lf' or 'crlf', not %U", value);
        return false;
    }
    if (PyUnicode_CompareWithASCIIString(value, "lf") == 0) {
        *end = NIBHEX_LF;
        return true;
    }
    if (PyUnicode_CompareWithASCIIString(value, "crlf") == 0) {
        *end = NIBHEX_CRLF;
        return true;
    }
    PyErr_Format(PyExc_ValueError, "line_end must be 'lf' or 'crlf', not %R", value);
    return false;
}

// The arguments of encode() and length(): one positional, and line_end.
bool parse_arguments(PyObject* args, PyObject* kwargs, const char* format, PyObject** first, nibhex_line_end* end) {
    static const char* keywords[] = {"", "line_end", nullptr};
    PyObject* end_value = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, format, const_cast<char**>(keywords), first, &end_value)) {
        return false;
    }
    return parse_line_end(end_value, end);
}

const char* line_end_name(unsigned end) { return end == NIBHEX_CRLF ? "crlf" : "lf"; }

// A C-contiguous export of obj. An exporter that refuses with an error of
// its own (NumPy's ValueError) is reported as the BufferError that Python's
// own buffers give, with its error as the context.
bool get_contiguous(PyObject* obj, Py_buffer* view) {
    if (PyObject_GetBuffer(obj, view, PyBUF_C_CONTIGUOUS) == 0) return true;
    if (!PyErr_ExceptionMatches(PyExc_BufferError)) {
        PyObject* type = nullptr;
        PyObject* cause = nullptr;
        PyObject* traceback = nullptr;
        PyErr_Fetch(&type, &cause, &traceback);
        PyErr_NormalizeException(&type, &cause, &traceback);
        if (traceback != nullptr && cause != nullptr) PyException_SetTraceback(cause, traceback);
        Py_XDECREF(type);
        Py_XDECREF(traceback);
        PyObject* name = type_name(obj);
        if (name != nullptr) {
            PyErr_Format(PyExc_BufferError, "%U: %S", name, cause != nullptr ? cause : Py_None);
            Py_DECREF(name);
        }
        PyObject* error_type = nullptr;
        PyObject* error = nullptr;
        PyObject* error_traceback = nullptr;
        PyErr_Fetch(&error_type, &error, &error_traceback);
        PyErr_NormalizeException(&error_type, &error, &error_traceback);
        if (error != nullptr && cause != nullptr) {
            PyException_SetContext(error, cause);  // takes the reference
        } else {
            Py_XDECREF(cause);
        }
        PyErr_Restore(error_type, error, error_traceback);
    }
    return false;
}

// The bytes of any C-contiguous buffer, as binascii takes them: a str, or
// an object without the buffer protocol, is a TypeError; a buffer that is
// not contiguous, a BufferError.
bool get_bytes(PyObject* data, Py_buffer* view) {
    if (PyUnicode_Check(data) || !PyObject_CheckBuffer(data)) {
        raise_with_type(PyExc_TypeError, "a bytes-like object is required, not '%U'", data);
        return false;
    }
    return get_contiguous(data, view);
}

// A writable C-contiguous buffer, as readinto() takes one.
bool get_room(PyObject* out, Py_buffer* view) {
    if (PyUnicode_Check(out) || !PyObject_CheckBuffer(out)) {
        raise_with_type(PyExc_TypeError, "out must be a read-write bytes-like object, not '%U'", out);
        return false;
    }
    if (!get_contiguous(out, view)) return false;
    if (view->readonly) {
        PyBuffer_Release(view);
        raise_with_type(PyExc_TypeError, "out must be a read-write bytes-like object, not '%U'", out);
        return false;
    }
    return true;
}

// The characters that n more bytes bring from the encoder's state.
bool listing_length(const nibhex_encoder& encoder, std::size_t n, Py_ssize_t* length) {
    std::size_t chars = 0;
    if (nibhex_encoder_length(&encoder, n, 0, &chars) != NIBHEX_OK) {
        PyErr_SetString(PyExc_OverflowError, "the listing would be too long");
        return false;
    }
    if (chars > static_cast<std::size_t>(PY_SSIZE_T_MAX)) {
        PyErr_SetString(PyExc_OverflowError, "the listing would be too long for a str");
        return false;
    }
    *length = static_cast<Py_ssize_t>(chars);
    return true;
}

// Lists the view's bytes with the encoder's state into a new str of exactly
// the listing's length, the lock released for a large input.
PyObject* list_to_str(nibhex_encoder* encoder, const Py_buffer& view) {
    const auto n = static_cast<std::size_t>(view.len);
    Py_ssize_t length = 0;
    if (!listing_length(*encoder, n, &length)) return nullptr;
    return new_ascii_str(length, view.len, [&](char* out) {
        std::size_t read = 0;
        std::size_t written = 0;
        const int status = listing_without_lock(view.len, [&] {
            return nibhex_encoder_encode(encoder, view.buf, n, &read, out, static_cast<std::size_t>(length), &written);
        });
        if (status == NIBHEX_OK && written == static_cast<std::size_t>(length)) return true;
        PyErr_Format(PyExc_SystemError, "nibhex: %s", nibhex_status_text(status));
        return false;
    });
}

PyObject* module_encode(PyObject* /*module*/, PyObject* args, PyObject* kwargs) {
    PyObject* data = nullptr;
    nibhex_line_end end = NIBHEX_LF;
    if (!parse_arguments(args, kwargs, "O|$O:encode", &data, &end)) return nullptr;
    Py_buffer view;
    if (!get_bytes(data, &view)) return nullptr;
    const auto n = static_cast<std::size_t>(view.len);
    std::size_t length = 0;
    PyObject* text = nullptr;
    if (nibhex_length(n, end, &length) != NIBHEX_OK || length > static_cast<std::size_t>(PY_SSIZE_T_MAX)) {
        PyErr_SetString(PyExc_OverflowError, "the listing would be too long for a str");
    } else {
        // The whole listing, last line end included.
        text = new_ascii_str(static_cast<Py_ssize_t>(length), view.len, [&](char* out) {
            std::size_t written = 0;
            const int status =
                listing_without_lock(view.len, [&] { return nibhex_encode(view.buf, n, end, out, length, &written); });
            if (status == NIBHEX_OK && written == length) return true;
            PyErr_Format(PyExc_SystemError, "nibhex: %s", nibhex_status_text(status));
            return false;
        });
    }
    PyBuffer_Release(&view);
    return text;
}

PyObject* module_length(PyObject* /*module*/, PyObject* args, PyObject* kwargs) {
    PyObject* count = nullptr;
    nibhex_line_end end = NIBHEX_LF;
    if (!parse_arguments(args, kwargs, "O|$O:length", &count, &end)) return nullptr;
    PyObject* index = PyNumber_Index(count);
    if (index == nullptr) return nullptr;
    const int negative = PyObject_RichCompareBool(index, Py_False, Py_LT);  // False is 0
    if (negative != 0) {
        Py_DECREF(index);
        if (negative == 1) PyErr_SetString(PyExc_ValueError, "length() of a negative number of bytes");
        return nullptr;
    }
    const std::size_t n = PyLong_AsSize_t(index);
    Py_DECREF(index);
    // A count that no size_t holds has a listing that none does either: one
    // message for every count too large.
    constexpr const char* too_long = "the listing would be longer than the largest size_t";
    if (n == static_cast<std::size_t>(-1) && PyErr_Occurred()) {
        if (PyErr_ExceptionMatches(PyExc_OverflowError)) {
            PyErr_Clear();
            PyErr_SetString(PyExc_OverflowError, too_long);
        }
        return nullptr;
    }
    std::size_t length = 0;
    if (nibhex_length(n, end, &length) != NIBHEX_OK) {
        PyErr_SetString(PyExc_OverflowError, too_long);
        return nullptr;
    }
    return PyLong_FromSize_t(length);
}

// The Encoder type: a nibhex_encoder that the object owns, and a flag that
// refuses a second thread while one lists without the lock.
struct Encoder {
    PyObject_HEAD nibhex_encoder state;
    bool busy;
    PyObject* weak_references;
};

// A new Encoder starts a listing with LF, as Encoder() does, so that one
// made without __init__ (as copy and pickle make theirs) lists too.
PyObject* encoder_new(PyTypeObject* type, PyObject* /*args*/, PyObject* /*kwargs*/) {
    auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
    PyObject* self = alloc(type, 0);
    if (self != nullptr) nibhex_encoder_init(&reinterpret_cast<Encoder*>(self)->state, NIBHEX_LF);
    return self;
}

void encoder_dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    if (reinterpret_cast<Encoder*>(self)->weak_references != nullptr) PyObject_ClearWeakRefs(self);
    reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free))(self);
    Py_DECREF(type);  // an instance of a heap type holds its type
}

int encoder_init(PyObject* self, PyObject* args, PyObject* kwargs) {
    static const char* keywords[] = {"line_end", nullptr};
    PyObject* end_value = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|$O:Encoder", const_cast<char**>(keywords), &end_value)) {
        return -1;
    }
    nibhex_line_end end = NIBHEX_LF;
    if (!parse_line_end(end_value, &end)) return -1;
    auto* encoder = reinterpret_cast<Encoder*>(self);
    if (encoder->busy) {
        PyErr_SetString(PyExc_RuntimeError, "this Encoder is listing in another thread");
        return -1;
    }
    nibhex_encoder_init(&encoder->state, end);
    return 0;
}

bool claim(Encoder* encoder) {
    if (encoder->busy) {
        PyErr_SetString(PyExc_RuntimeError, "this Encoder is listing in another thread");
        return false;
    }
    encoder->busy = true;
    return true;
}

PyObject* encoder_encode(PyObject* self, PyObject* data) {
    auto* encoder = reinterpret_cast<Encoder*>(self);
    Py_buffer view;
    if (!get_bytes(data, &view)) return nullptr;
    if (!claim(encoder)) {
        PyBuffer_Release(&view);
        return nullptr;
    }
    PyObject* text = list_to_str(&encoder->state, view);
    encoder->busy = false;
    PyBuffer_Release(&view);
    return text;
}

PyObject* encoder_encode_into(PyObject* self, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs != 2) {
        PyErr_Format(PyExc_TypeError, "encode_into() takes 2 arguments (data, out), not %zd", nargs);
        return nullptr;
    }
    auto* encoder = reinterpret_cast<Encoder*>(self);
    Py_buffer view;
    if (!get_bytes(args[0], &view)) return nullptr;
    Py_buffer room;
    if (!get_room(args[1], &room)) {
        PyBuffer_Release(&view);
        return nullptr;
    }
    PyObject* result = nullptr;
    if (claim(encoder)) {
        const auto n = static_cast<std::size_t>(view.len);
        std::size_t read = 0;
        std::size_t written = 0;
        const int status = listing_without_lock(view.len, [&] {
            return nibhex_encoder_encode(&encoder->state, view.buf, n, &read, static_cast<char*>(room.buf),
                                         static_cast<std::size_t>(room.len), &written);
        });
        encoder->busy = false;
        if (status == NIBHEX_ERROR_ROOM) {
            std::size_t needs = 0;
            nibhex_encoder_length(&encoder->state, 1, 0, &needs);
            PyErr_Format(PyExc_ValueError,
                         "out has room for %zd characters, and the next byte's listing takes %zu; "
                         "an out of %d or more always takes a byte",
                         room.len, needs, NIBHEX_MIN_ROOM);
        } else if (status < 0) {
            PyErr_Format(PyExc_SystemError, "nibhex: %s", nibhex_status_text(status));
        } else {
            result = Py_BuildValue("(nn)", static_cast<Py_ssize_t>(read), static_cast<Py_ssize_t>(written));
        }
    }
    PyBuffer_Release(&room);
    PyBuffer_Release(&view);
    return result;
}

PyObject* encoder_finish(PyObject* self, PyObject* /*unused*/) {
    auto* encoder = reinterpret_cast<Encoder*>(self);
    if (!claim(encoder)) return nullptr;
    char tail[2];
    std::size_t written = 0;
    nibhex_encoder_finish(&encoder->state, tail, sizeof tail, &written);
    encoder->busy = false;
    return PyUnicode_FromStringAndSize(tail, static_cast<Py_ssize_t>(written));
}

// Copying and pickling: the state is the line end and the column, with a
// subclass's own attributes beside them.
PyObject* encoder_getstate(PyObject* self, PyObject* /*unused*/) {
    auto* encoder = reinterpret_cast<Encoder*>(self);
    if (encoder->busy) {
        PyErr_SetString(PyExc_RuntimeError, "this Encoder is listing in another thread");
        return nullptr;
    }
    PyObject* state = PyDict_New();
    if (state == nullptr) return nullptr;
    PyObject* attributes = PyObject_GetAttrString(self, "__dict__");
    if (attributes == nullptr) {
        PyErr_Clear();  // no __dict__: an Encoder itself
    } else if (PyDict_Update(state, attributes) != 0) {
        Py_DECREF(attributes);
        Py_DECREF(state);
        return nullptr;
    } else {
        Py_DECREF(attributes);
    }
    PyObject* end = PyUnicode_FromString(line_end_name(encoder->state.line_end));
    PyObject* column = PyLong_FromUnsignedLong(encoder->state.column);
    if (end == nullptr || column == nullptr || PyDict_SetItemString(state, "line_end", end) != 0 ||
        PyDict_SetItemString(state, "column", column) != 0) {
        Py_CLEAR(state);
    }
    Py_XDECREF(end);
    Py_XDECREF(column);
    return state;
}

PyObject* encoder_setstate(PyObject* self, PyObject* state) {
    auto* encoder = reinterpret_cast<Encoder*>(self);
    if (!PyDict_Check(state)) {
        raise_with_type(PyExc_TypeError, "an Encoder's state is a dict, not '%U'", state);
        return nullptr;
    }
    nibhex_line_end end = NIBHEX_LF;
    PyObject* column_value = PyDict_GetItemString(state, "column");  // borrowed
    if (!parse_line_end(PyDict_GetItemString(state, "line_end"), &end)) return nullptr;
    const unsigned long column = column_value != nullptr ? PyLong_AsUnsignedLong(column_value) : 16;
    if (column > 15) {
        if (column_value == nullptr || !PyErr_Occurred() || PyErr_ExceptionMatches(PyExc_OverflowError)) {
            PyErr_Clear();
            PyErr_SetString(PyExc_ValueError, "an Encoder's state needs a column from 0 to 15");
        }
        return nullptr;
    }
    if (encoder->busy) {
        PyErr_SetString(PyExc_RuntimeError, "this Encoder is listing in another thread");
        return nullptr;
    }
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    Py_ssize_t position = 0;
    while (PyDict_Next(state, &position, &key, &value)) {
        if (PyUnicode_Check(key) && (PyUnicode_CompareWithASCIIString(key, "line_end") == 0 ||
                                     PyUnicode_CompareWithASCIIString(key, "column") == 0)) {
            continue;
        }
        if (PyObject_SetAttr(self, key, value) != 0) return nullptr;
    }
    nibhex_encoder_init(&encoder->state, end);
    encoder->state.column = static_cast<unsigned>(column);
    Py_RETURN_NONE;
}

// copyreg.__newobj__(type(self)), then __setstate__: what object's own
// __reduce_ex__ gives from protocol 2 on, for every protocol.
PyObject* encoder_reduce(PyObject* self, PyObject* /*unused*/) {
    PyObject* copyreg = PyImport_ImportModule("copyreg");
    if (copyreg == nullptr) return nullptr;
    PyObject* newobj = PyObject_GetAttrString(copyreg, "__newobj__");
    Py_DECREF(copyreg);
    PyObject* state = newobj != nullptr ? encoder_getstate(self, nullptr) : nullptr;
    PyObject* reduced =
        state != nullptr ? Py_BuildValue("(O(O)O)", newobj, reinterpret_cast<PyObject*>(Py_TYPE(self)), state) : nullptr;
    Py_XDECREF(state);
    Py_XDECREF(newobj);
    return reduced;
}

// copy(), as hashlib's objects have it: copy.copy(self), through the state.
PyObject* encoder_copy(PyObject* self, PyObject* /*unused*/) {
    PyObject* copy_module = PyImport_ImportModule("copy");
    if (copy_module == nullptr) return nullptr;
    PyObject* copy = PyObject_CallMethod(copy_module, "copy", "O", self);
    Py_DECREF(copy_module);
    return copy;
}

PyObject* encoder_line_end(PyObject* self, void* /*closure*/) {
    return PyUnicode_FromString(line_end_name(reinterpret_cast<Encoder*>(self)->state.line_end));
}

PyObject* encoder_column(PyObject* self, void* /*closure*/) {
    return PyLong_FromUnsignedLong(reinterpret_cast<Encoder*>(self)->state.column);
}

PyObject* encoder_repr(PyObject* self) {
    const auto* encoder = reinterpret_cast<Encoder*>(self);
    PyObject* name = type_name(self);  // a subclass's own
    if (name == nullptr) return nullptr;
    PyObject* text = PyUnicode_FromFormat("<%U line_end='%s' column=%u>", name, line_end_name(encoder->state.line_end),
                                          encoder->state.column);
    Py_DECREF(name);
    return text;
}

PyMethodDef encoder_methods[] = {
    {"encode", encoder_encode, METH_O,
     PyDoc_STR("encode(data, /)\n--\n\n"
               "The listing of data (any bytes-like object), continuing the lines of\n"
               "the calls before it; the line that it leaves open is closed by a later\n"
               "call or by finish().")},
    {"encode_into", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(encoder_encode_into)),
     METH_FASTCALL,
     PyDoc_STR("encode_into(data, out, /)\n--\n\n"
               "Lists as many whole bytes of data as fit into out, a writable\n"
               "bytes-like object, from its start, and returns (bytes read,\n"
               "characters written). Call it again with data[read:] until all is\n"
               "read. ValueError when out cannot take even one byte; 10 characters\n"
               "always take one.")},
    {"copy", encoder_copy, METH_NOARGS,
     PyDoc_STR("copy()\n--\n\n"
               "A new Encoder that continues from where this one stands: the same line\n"
               "end and column (copy.copy, copy.deepcopy and pickle do the same).")},
    {"__getstate__", encoder_getstate, METH_NOARGS, nullptr},
    {"__setstate__", encoder_setstate, METH_O, nullptr},
    {"__reduce__", encoder_reduce, METH_NOARGS, nullptr},
    {"finish", encoder_finish, METH_NOARGS,
     PyDoc_STR("finish()\n--\n\n"
               "The line end that closes the last line, if one is open ('' at a line\n"
               "start); the encoder then starts a new listing.")},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef encoder_getset[] = {
    {"line_end", encoder_line_end, nullptr, PyDoc_STR("'lf' or 'crlf': what closes each line."), nullptr},
    {"column", encoder_column, nullptr, PyDoc_STR("Bytes already on the open line, 0 to 15."), nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Where weak references to an Encoder are kept (the stable ABI's way to
// name the slot).
PyMemberDef encoder_members[] = {
    {"__weaklistoffset__", kMemberSsizeT, offsetof(Encoder, weak_references), kMemberReadOnly, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

PyType_Slot encoder_slots[] = {
    {Py_tp_doc, const_cast<char*>(PyDoc_STR(
                    "Encoder(*, line_end='lf')\n--\n\n"
                    "A NIBHEX listing chunk by chunk, as codecs.IncrementalEncoder lists\n"
                    "text: encode() or encode_into() each chunk, then finish().\n"
                    "One thread at a time may use an Encoder; others get RuntimeError."))},
    {Py_tp_new, reinterpret_cast<void*>(encoder_new)},
    {Py_tp_init, reinterpret_cast<void*>(encoder_init)},
    {Py_tp_dealloc, reinterpret_cast<void*>(encoder_dealloc)},
    {Py_tp_methods, encoder_methods},
    {Py_tp_members, encoder_members},
    {Py_tp_getset, encoder_getset},
    {Py_tp_repr, reinterpret_cast<void*>(encoder_repr)},
    {0, nullptr},
};

// A subclass may add what it likes: the type holds nothing that it could break.
PyType_Spec encoder_spec = {"nibhex.Encoder", sizeof(Encoder), 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE,
                            encoder_slots};

PyMethodDef module_methods[] = {
    {"encode", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(module_encode)),
     METH_VARARGS | METH_KEYWORDS,
     PyDoc_STR("encode(data, /, *, line_end='lf')\n--\n\n"
               "The NIBHEX listing of data, any bytes-like object (bytes, bytearray,\n"
               "memoryview, array, mmap, a NumPy array...): each byte as two\n"
               "upper-case hex digits, low nibble first, sixteen bytes to a line, each\n"
               "line led by tab, NIBHEX, tab and closed by line_end, 'lf' or 'crlf'.")},
    {"length", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(module_length)),
     METH_VARARGS | METH_KEYWORDS,
     PyDoc_STR("length(n, /, *, line_end='lf')\n--\n\n"
               "The length of the listing of n bytes, in characters.")},
    {nullptr, nullptr, 0, nullptr},
};

int module_exec(PyObject* module) {
    PyObject* type = PyType_FromModuleAndSpec(module, &encoder_spec, nullptr);
    if (type == nullptr) return -1;
    if (PyModule_AddObjectRef(module, "Encoder", type) != 0) {
        Py_DECREF(type);
        return -1;
    }
    Py_DECREF(type);
    if (PyModule_AddStringConstant(module, "__version__", nibhex_version()) != 0) return -1;
    if (PyModule_AddStringConstant(module, "kernel", nibhex_kernel()) != 0) return -1;
    return 0;
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(module_exec)},
#if !defined(Py_LIMITED_API) && PY_VERSION_HEX >= 0x030C0000
    // Nothing of the module's is shared between interpreters: each gets its
    // own Encoder type, and the library's one global, the kernel for this
    // CPU, is an atomic that every thread finds the same.
    {Py_mod_multiple_interpreters, Py_MOD_PER_INTERPRETER_GIL_SUPPORTED},
#endif
    {0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "nibhex._nibhex",
    PyDoc_STR("The C library's encoder, behind the nibhex package."),
    0,
    module_methods,
    module_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

// The name that CPython looks for: PyInit_ and the module's.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
PyMODINIT_FUNC PyInit__nibhex() { return PyModuleDef_Init(&module_def); }
