"""gdb's view of KALDO objects: the `kaldo` commands and the pretty-printers
of the kaldo.hpp handles.

    kaldo print EXPR   an object word (C) or a kaldo.hpp handle: its class,
                       for a container its count and members in walk order,
                       for an Iterator its container and position
    kaldo classes      the classes built so far: parent, sizes, methods

Everything is read from memory (runtime.py); nothing of the program is
called. `set print elements` bounds the members shown.
"""

import re

import gdb
import gdb.printing

from . import containers
from .runtime import Runtime, Unreadable

_HANDLE = re.compile(
    r"^kaldo::(Object|ContObject|Container|Iterator|Sequence|Array|List|SortedList|Set|Key|CharKey|IntKey"
    r"|StringKey|Entry|Link|Dictionary|CharDictionary|IntDictionary|IdentityDict|ICharDictionary"
    r"|IIntDictionary|StringMap|ClientContainer|Member|Owned)(<.*>)?$")


def _handle_kind(type_):
    """(template name, the handle's type past any Owned) for a kaldo.hpp
    handle type, or None."""
    t = type_.strip_typedefs()
    while t.code == gdb.TYPE_CODE_STRUCT:
        m = _HANDLE.match(t.tag or t.name or "")
        if not m:
            return None
        if m.group(1) != "Owned":
            return m.group(1), t
        try:
            t = t.template_argument(0).strip_typedefs()
        except (gdb.error, RuntimeError):
            return "Object", t  # no template information: the word alone
    return None


def _word_of(value):
    """The object word of a handle, a pointer or an integer value."""
    t = value.type.strip_typedefs()
    if t.code in (gdb.TYPE_CODE_REF, gdb.TYPE_CODE_RVALUE_REF):
        value = value.referenced_value()
        t = value.type.strip_typedefs()
    if t.code == gdb.TYPE_CODE_STRUCT:
        if _handle_kind(t) is None:
            raise gdb.GdbError("kaldo: %s is neither an object word nor a kaldo.hpp handle" % t)
        value = value["w_"]
    elif t.code not in (gdb.TYPE_CODE_INT, gdb.TYPE_CODE_PTR, gdb.TYPE_CODE_ENUM, gdb.TYPE_CODE_CHAR):
        raise gdb.GdbError("kaldo: a value of type %s is neither an object word nor a kaldo.hpp handle" % t)
    # A word from a signed integer: its bits.
    return int(value) & ((1 << (8 * gdb.lookup_type("void").pointer().sizeof)) - 1)


def _member_value(rt, word, t_type):
    """The T of a Member<T> instance as a gdb value, or a mark."""
    v = rt.examine(word)
    if not v.alive:
        return containers.describe(rt, word)
    cls = next((c for c in v.cls.chain() if c.parent and c.parent.name == "contObject"), None)
    if cls is None:
        return containers.describe(rt, word) + " <not a Member's instance>"
    data = word + cls.data_offset
    if rt.read_word(data) == 0:  # the word before T: whether T is constructed
        return containers.describe(rt, word) + " <its value is not constructed>"
    align = max(t_type.alignof if hasattr(t_type, "alignof") else rt.word, 1)
    at = (data + rt.word + align - 1) // align * align
    return gdb.Value(at).cast(t_type.pointer()).dereference()


def _as_mark(show):
    """show(), or a mark when the value cannot be shown: a printed value in
    any state prints, never a Python error."""
    try:
        return show()
    except Unreadable as e:
        return "<unreadable at 0x%x>" % e.address
    except Exception as e:  # noqa: BLE001
        return "<kaldo: %s>" % e


class _HandlePrinter:
    """A kaldo.hpp handle: what `kaldo print` shows of its word."""

    def __init__(self, value):
        self.value = value

    def to_string(self):
        return _as_mark(lambda: "\n".join(
            containers.render(Runtime(), _word_of(self.value), containers.elements_limit())))


class _MemberPrinter:
    """A Member<T> handle: its T, shown by gdb's printer for T."""

    def __init__(self, value, t_type):
        self.value, self.t_type = value, t_type

    def to_string(self):
        return _as_mark(lambda: _member_value(Runtime(), _word_of(self.value), self.t_type))


class KaldoPrinter(gdb.printing.PrettyPrinter):
    """The printers of the kaldo.hpp handles (`info pretty-printer`: kaldo)."""

    def __init__(self):
        super().__init__("kaldo")

    def __call__(self, value):
        kind = _handle_kind(value.type)
        if kind is None:
            return None
        name, t = kind
        if name == "Member":
            try:
                return _MemberPrinter(value, t.template_argument(0))
            except (gdb.error, RuntimeError):
                pass
        return _HandlePrinter(value)


class _KaldoPrefix(gdb.Command):
    """Commands that show KALDO objects by reading memory alone.

kaldo print EXPR -- an object word or a kaldo.hpp handle, with its members
kaldo classes -- the classes built so far"""

    def __init__(self):
        super().__init__("kaldo", gdb.COMMAND_DATA, gdb.COMPLETE_NONE, True)


def _guarded(action):
    """Runs action; a failure is one line of gdb's, never a traceback."""
    try:
        action()
    except gdb.GdbError:
        raise
    except Unreadable as e:
        raise gdb.GdbError("kaldo: memory at 0x%x is unreadable" % e.address)
    except gdb.error as e:
        raise gdb.GdbError("kaldo: %s" % e)
    except Exception as e:  # noqa: BLE001 - an inferior in any state must not end in a traceback
        raise gdb.GdbError("kaldo: cannot show this (%s: %s)" % (type(e).__name__, e))


class _KaldoPrint(gdb.Command):
    """kaldo print EXPR -- show a KALDO object.

EXPR is an object word (a tevWord) or a kaldo.hpp handle. Shown: the class,
and for a container its count and its members in walk order (the key for a
dictionary's entries, the index for an Array's slots), for an Iterator the
container it walks and where it stands. `set print elements` bounds the
members shown. A released or foreign word prints as such."""

    def __init__(self):
        super().__init__("kaldo print", gdb.COMMAND_DATA, gdb.COMPLETE_EXPRESSION)

    def invoke(self, arg, from_tty):
        if not arg.strip():
            raise gdb.GdbError("kaldo print: an expression is needed")

        def show():
            value = gdb.parse_and_eval(arg)
            rt = Runtime()
            word = _word_of(value)
            lines = containers.render(rt, word, containers.elements_limit())
            kind = _handle_kind(value.type)
            if kind and kind[0] == "Member" and lines[0].startswith(containers.describe(rt, word)):
                try:
                    t = _member_value(rt, word, kind[1].template_argument(0))
                    if isinstance(t, gdb.Value):
                        lines[0] += " = " + t.format_string()
                except (gdb.error, RuntimeError):
                    pass
            gdb.write("\n".join(lines) + "\n")

        _guarded(show)


class _KaldoClasses(gdb.Command):
    """kaldo classes -- the classes built so far, in the order they were built.

Each with its parent, the bytes of instance data it introduces, the bytes of
a whole instance and the number of method slots it introduces."""

    def __init__(self):
        super().__init__("kaldo classes", gdb.COMMAND_DATA, gdb.COMPLETE_NONE)

    def invoke(self, arg, from_tty):
        def show():
            classes, problem = Runtime().built_classes()
            rows = [("class", "parent", "data", "instance", "methods")]
            for c in classes:
                parent = c.parent.name if c.parent else "-"
                rows.append((c.name, parent, str(c.data_size), str(c.instance_size), str(c.method_count)))
            if len(rows) == 1 and not problem:
                problem = "no class is built yet"
            widths = [max(len(r[i]) for r in rows) for i in range(5)]
            for r in rows:
                gdb.write("%-*s  %-*s  %*s  %*s  %*s\n" % (
                    widths[0], r[0], widths[1], r[1], widths[2], r[2], widths[3], r[3], widths[4], r[4]))
            if problem:
                gdb.write(problem + "\n")

        _guarded(show)


_registered = False


def register(objfile=None):
    """Adds the commands (once) and the pretty-printers (to objfile, the
    library that loaded this, or globally)."""
    global _registered
    if not _registered:
        _KaldoPrefix()
        _KaldoPrint()
        _KaldoClasses()
        _registered = True
    if objfile is not None and any(getattr(p, "name", "") == "kaldo" for p in objfile.pretty_printers):
        return
    gdb.printing.register_pretty_printer(objfile, KaldoPrinter(), replace=True)
