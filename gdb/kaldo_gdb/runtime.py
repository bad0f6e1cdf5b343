"""The runtime's records and the library's instance data, read from the
inferior's memory alone.

Nothing here calls a function of the program: a core file serves as well as
a live process, and so does a process stopped inside the allocator. Every
read may fail (gdb.MemoryError); the callers turn a failure into a mark.

Layouts come from the libraries' debug information, field by field and by
name, so a field added to a record moves nothing here. Without debug
information the offsets below are used: they follow the C++ declarations
in runtime/tevimpl.h and src/*_data.h for either word size.
"""

import struct

import gdb

# The library's classes with instance data of their own, and where it is.
# (name of the data struct, lookup scope, fields as word indices)
LIBRARY_DATA = {
    "Iterator": ("(anonymous namespace)::IteratorData", "IteratorNewClass", ("currentToken", "container")),
    "Array": ("kaldo::ArrayData", None, ("slots", "slotCount")),
    "contLink": ("kaldo::LinkData", None, ("current", "previous", "next")),
    "List": ("kaldo::ListData", None, ("headLink", "tailLink")),
    "Set": ("(anonymous namespace)::SetData", "SetNewClass", ("firstLink", "lastLink")),
    "dictKeyChar": ("kaldo::KeyCharData", None, ("charKey",)),
    "dictKeyInt": ("kaldo::KeyIntData", None, ("intKey",)),
    "dictObject": ("kaldo::EntryData", None, ("object", "key", "nextEntry")),
    "Dictionary": ("kaldo::DictData", None, ("a", "hashTableSize")),
}

# The runtime's records without debug information: (field, kind) in
# declaration order; kinds "p" pointer or size_t, "u4" uint32_t, "b" bool.
CLASS_REC_FIELDS = (
    ("header", "p"), ("name", "p"), ("parent", "p"), ("table", "p"),
    ("firstIndex", "u4"), ("rootInit", "b"), ("rootUninit", "b"), ("rootFree", "b"),
    ("dataOffset", "p"), ("instanceSize", "p"), ("classData", "p"), ("methodCount", "u4"),
    ("methods", "p"), ("depth", "u4"), ("ancestors", "p"),
)
METHOD_TABLE_FIELDS = (("owner", "p"), ("count", "u4"), ("kind", "u4"))
# The registry: a hash table of class records, mask + 1 slots.
NAME_INDEX_FIELDS = (("replaced", "p"), ("mask", "u4"), ("used", "u4"), ("slot", "p"))
# More slots than a sane registry has: a larger mask is a corrupted one.
MAX_REGISTRY_SLOTS = 1 << 22

# The checked build's released instances: a table whose owner is null,
# word 1 the class they had (runtime/checked.cpp).
RELEASED_CLASS_WORD = 1
# A contLink that its container unlinked under a walk: previous is this.
DEAD_LINK = 1


def declared_offsets(fields, word):
    """Offsets of the fields as a C++ compiler lays them out."""
    sizes = {"p": word, "u4": 4, "b": 1}
    offsets, at = {}, 0
    for name, kind in fields:
        size = sizes[kind]
        at = (at + size - 1) // size * size
        offsets[name] = at
        at += size
    return offsets


class Unreadable(Exception):
    """Memory at an address that the inferior (or the core) does not have."""

    def __init__(self, address):
        super().__init__("0x%x" % address)
        self.address = address


def _lookup_type(name, scope_symbol):
    """The type named name, searched from the compile unit that defines
    scope_symbol when given (a type in an anonymous namespace), or None."""
    try:
        if scope_symbol:
            sym = gdb.lookup_global_symbol(scope_symbol)
            if sym is None or sym.symtab is None:
                return None
            return gdb.lookup_type(name, sym.symtab.static_block())
        return gdb.lookup_type(name)
    except (gdb.error, RuntimeError):
        return None


def _field_offsets(type_):
    return {f.name: f.bitpos // 8 for f in type_.strip_typedefs().fields() if hasattr(f, "bitpos")}


def _symbol_address(name, scope_symbol=None):
    """The address of a data symbol of the libraries, or None. A static one
    is looked up from the compile unit that defines scope_symbol, so that a
    name of the program's own is never taken for it."""
    sym = None
    try:
        if scope_symbol:
            scope = gdb.lookup_global_symbol(scope_symbol)
            if scope is not None and scope.symtab is not None:
                sym = gdb.lookup_symbol(name, scope.symtab.static_block())[0]
        else:
            sym = gdb.lookup_global_symbol(name)
    except (gdb.error, RuntimeError):
        sym = None
    if sym is not None:
        try:
            return int(sym.value().address)
        except gdb.error:
            pass
    try:  # no debug information: the linker's symbol
        return int(gdb.parse_and_eval("(unsigned long) &'%s'" % name))
    except gdb.error:
        return None


class Runtime:
    """One reading of the inferior: made afresh for each command or printed
    value, since memory changes between stops. Class records are kept for
    the reading's length."""

    def __init__(self):
        self.inferior = gdb.selected_inferior()
        self.word = gdb.lookup_type("void").pointer().sizeof
        endian = gdb.execute("show endian", to_string=True)
        self.order = ">" if "big endian" in endian else "<"
        self._wordfmt = self.order + ("Q" if self.word == 8 else "I")
        self.rec = self._offsets("tev::ClassRec", "tevBuildClass", CLASS_REC_FIELDS)
        self.table = self._offsets("tev::MethodTable", "tevBuildClass", METHOD_TABLE_FIELDS)
        self.index = self._offsets("(anonymous namespace)::NameIndex", "tevBuildClass", NAME_INDEX_FIELDS)
        # Only the checked build has the table of released instances.
        self.checked = _symbol_address("(anonymous namespace)::releasedTable", "tev::holdBack") is not None
        self._classes = {}
        self._data = {}
        self.tev_class_table = 0
        tev_class_data = _symbol_address("TEVClassClassData")
        if tev_class_data:
            try:
                tev_class = self.read_word(tev_class_data)
                if tev_class:
                    self.tev_class_table = self.read_word(tev_class + self.rec["table"])
            except Unreadable:
                pass

    def _offsets(self, type_name, scope, fields):
        t = _lookup_type(type_name, scope)
        if t is not None:
            found = _field_offsets(t)
            if all(name in found for name, _ in fields):
                return found
        return declared_offsets(fields, self.word)

    # ---- Memory ------------------------------------------------------------

    def read(self, address, size):
        try:
            return bytes(self.inferior.read_memory(address, size))
        except (gdb.MemoryError, gdb.error, ValueError, OverflowError):
            raise Unreadable(address)

    def read_word(self, address):
        return struct.unpack(self._wordfmt, self.read(address, self.word))[0]

    def read_words(self, address, count):
        fmt = self.order + ("Q" if self.word == 8 else "I") * count
        return list(struct.unpack(fmt, self.read(address, self.word * count)))

    def read_u32(self, address):
        return struct.unpack(self.order + "I", self.read(address, 4))[0]

    def read_long(self, address):
        """A long kept in a word: its low 32 bits, signed."""
        w = self.read_word(address) & 0xFFFFFFFF
        return w - (1 << 32) if w & 0x80000000 else w

    def read_string(self, address, limit=200):
        """The zero-terminated string at address, cut at limit bytes."""
        out = bytearray()
        while len(out) < limit:
            at = address + len(out)
            try:  # up to the end of the 64-byte line: never across a page
                chunk = self.read(at, 64 - at % 64)
            except Unreadable:
                chunk = self.read(at, 1)
            end = chunk.find(b"\0")
            if end >= 0:
                out += chunk[:end]
                return out[:limit].decode("utf-8", "replace"), len(out) > limit
            out += chunk
        return out[:limit].decode("utf-8", "replace"), True

    # ---- Classes -----------------------------------------------------------

    def class_at(self, address):
        """The class record at address, or None when there is none there."""
        if not address:
            return None
        if address in self._classes:
            return self._classes[address]
        cls = None
        try:
            header = self.read_word(address + self.rec["header"])
            table = self.read_word(address + self.rec["table"])
            owner = self.read_word(table + self.table["owner"]) if table else 0
            # A class object is an instance of TEVClass whose table names it.
            if owner == address and (header == self.tev_class_table or not self.tev_class_table):
                cls = ClassInfo(self, address, table)
        except Unreadable:
            cls = None
        self._classes[address] = cls
        return cls

    def built_classes(self):
        """The classes built so far, in build order (a class's slots take
        the table indices after its parent's); a problem ends the list."""
        at = _symbol_address("(anonymous namespace)::registry", "tevBuildClass")
        if at is None:
            return [], "the runtime's registry is not found (is libtev loaded?)"
        classes, problem = [], None
        try:
            index = self.read_word(at)  # a std::atomic of a pointer: the pointer
            if not index:
                return [], None
            mask = self.read_u32(index + self.index["mask"])
            if mask + 1 > MAX_REGISTRY_SLOTS or (mask + 1) & mask:
                return [], "<the registry at 0x%x is corrupted>" % index
            slots = self.read_words(index + self.index["slot"], mask + 1)
        except Unreadable:
            return [], "the runtime's registry is unreadable"
        for c in slots:
            if not c:
                continue
            info = self.class_at(c)
            if info is None:
                problem = "<not a class: 0x%x>" % c
                continue
            classes.append(info)
        classes.sort(key=lambda c: (c.first_index, c.depth))
        return classes, problem

    def find_class(self, name):
        for c in self.built_classes()[0]:
            if c.name == name:
                return c
        return None

    # ---- Objects -----------------------------------------------------------

    def examine(self, word):
        """What the word is: an ObjectView with its state."""
        return ObjectView(self, word)

    def data_layout(self, library_class):
        """Field offsets of the library class's instance data, from its
        start."""
        if library_class not in self._data:
            type_name, scope, fields = LIBRARY_DATA[library_class]
            t = _lookup_type(type_name, scope)
            found = _field_offsets(t) if t is not None else {}
            if not all(f in found for f in fields):
                found = {f: i * self.word for i, f in enumerate(fields)}
            self._data[library_class] = found
        return self._data[library_class]


class ClassInfo:
    """A class record as read: its name, parent, sizes and method count."""

    def __init__(self, rt, address, table):
        r = rt.rec
        self.address = address
        self.table = table
        name_at = rt.read_word(address + r["name"])
        self.name = rt.read_string(name_at, 400)[0] if name_at else "?"
        self.parent_address = rt.read_word(address + r["parent"])
        self.first_index = rt.read_u32(address + r["firstIndex"])
        self.data_offset = rt.read_word(address + r["dataOffset"])
        self.instance_size = rt.read_word(address + r["instanceSize"])
        self.method_count = rt.read_u32(address + r["methodCount"])
        self.depth = rt.read_u32(address + r["depth"])
        self._rt = rt

    @property
    def parent(self):
        return self._rt.class_at(self.parent_address)

    @property
    def data_size(self):
        """Bytes of instance data that the class introduces."""
        return self.instance_size - self.data_offset

    def chain(self):
        """The class and its ancestors, nearest first (bounded by depth)."""
        c, out = self, []
        while c is not None and len(out) <= self.depth:
            out.append(c)
            c = c.parent
        return out

    def ancestor(self, name):
        for c in self.chain():
            if c.name == name:
                return c
        return None


class ObjectView:
    """An object word and what it is.

    state: "null" (word 0), "object" (a live instance of cls), "class" (a
    class object, cls its record), "released" (a released instance, of cls
    when known) or "foreign" (no object: unreadable or not made by the
    runtime)."""

    def __init__(self, rt, word):
        self.rt = rt
        self.word = word
        self.cls = None
        self.why = ""
        if word == 0:
            self.state = "null"
            return
        try:
            table = rt.read_word(word)
            owner = rt.read_word(table + rt.table["owner"]) if table else None
        except Unreadable as e:
            self.state, self.why = "foreign", "unreadable" if e.address == word else "header 0x%x" % table
            return
        if owner == 0:  # the checked build's released instances
            was = rt.read_word(word + RELEASED_CLASS_WORD * rt.word) if rt.checked else 0
            self.state = "released" if rt.checked else "foreign"
            self.cls = rt.class_at(was)
            return
        cls = rt.class_at(owner) if owner else None
        if cls is None or cls.table != table:
            self.state = "foreign"
            return
        if cls.name == "TEVClass" and rt.class_at(word) is not None:
            self.state, self.cls = "class", rt.class_at(word)
            return
        self.state, self.cls = "object", cls

    @property
    def alive(self):
        return self.state == "object"

    def data(self, library_class):
        """Address of the instance data that library_class introduced."""
        c = self.cls.ancestor(library_class)
        return self.word + c.data_offset if c else None

    def field(self, library_class, name):
        at = self.data(library_class)
        return self.rt.read_word(at + self.rt.data_layout(library_class)[name])

    def long_field(self, library_class, name):
        at = self.data(library_class)
        return self.rt.read_long(at + self.rt.data_layout(library_class)[name])

    def tag(self):
        """The checked build's tag word: the container that made the object."""
        return self.rt.read_word(self.word + self.cls.instance_size)


def fallback_mismatches():
    """Where the offsets used without debug information differ from the
    debug information's (empty when they agree or there is none): they
    must follow every change of the records' declarations."""
    rt = Runtime()
    out = []
    records = [("tev::ClassRec", "tevBuildClass", declared_offsets(CLASS_REC_FIELDS, rt.word)),
               ("tev::MethodTable", "tevBuildClass", declared_offsets(METHOD_TABLE_FIELDS, rt.word)),
               ("(anonymous namespace)::NameIndex", "tevBuildClass", declared_offsets(NAME_INDEX_FIELDS, rt.word))]
    for type_name, scope, fields in LIBRARY_DATA.values():
        records.append((type_name, scope, {f: i * rt.word for i, f in enumerate(fields)}))
    for type_name, scope, declared in records:
        t = _lookup_type(type_name, scope)
        if t is None:
            continue
        found = _field_offsets(t)
        for name, offset in declared.items():
            if found.get(name) != offset:
                out.append("%s.%s: debug information %s, declared %d" % (type_name, name, found.get(name), offset))
    return out
