"""The library's containers as their walks see them, and their rendering.

Each walk reads the container's own instance data and follows it in the
order of the class's doNext: an Array's slots by index, a List's nodes from
its head end node, a Set's chain from the newest member, a dictionary's
buckets from 0 and each chain from its head. Nodes and entries that a
container unlinked under a walk (dead ones) are passed over, as the walk
passes over them. A walk ends with a cut-off mark instead of going on when
it meets memory it cannot read, a node it has met already (a cycle), an
object that is not a node, or, in the checked build, a node whose tag names
another container.
"""

from . import runtime as rt_

# The library's containers, by the class whose data their walk reads.
WALKED = ("Array", "List", "Set", "Dictionary")
LIBRARY_CLASSES = frozenset((
    "kupContainer", "contObject", "Iterator", "Sequence", "Array", "contLink", "List",
    "SortedList", "Set", "dictKey", "dictKeyChar", "dictKeyInt", "dictObject", "Dictionary",
    "CharDictionary", "IntDictionary", "IdentityDict", "ICharDictionary", "IIntDictionary",
))
# Steps of one walk at most, printed or counted: a bound on a corrupted
# container that has no cycle a walk can see (a chain through fresh memory).
MAX_STEPS = 1 << 20


class Cut(Exception):
    """A walk that cannot go on; the message is its mark."""


class Step:
    """One position of a walk: its token, its member word, and for a
    dictionary its key object; index for an Array slot."""

    __slots__ = ("token", "member", "key", "index")

    def __init__(self, token, member, key=None, index=None):
        self.token, self.member, self.key, self.index = token, member, key, index


def walked_as(view):
    """The library class whose data a walk of view's container reads, or
    None for a container the library does not know (a client's)."""
    for c in view.cls.chain():
        if c.name in WALKED:
            return c.name
    return None


def _node(rt, container, word, kind, owner=None):
    """The node or entry at word, checked for what it must be; in the
    checked build its tag names its owner (the container, or for an entry
    the bucket array it was filed in)."""
    owner = container.word if owner is None else owner
    v = rt.examine(word)
    if v.state == "released":
        raise Cut("<released %s 0x%x: cut off>" % (kind, word))
    if not v.alive or v.cls.ancestor(kind) is None:
        raise Cut("<not a %s: 0x%x: cut off>" % (kind, word))
    if rt.checked and v.tag() != owner:
        raise Cut("<%s 0x%x belongs to 0x%x: cut off>" % (kind, word, v.tag()))
    return v


def _chain(rt, container, first, stop):
    """contLink nodes from first through their next until stop."""
    seen = set()
    n = first
    while n != stop:
        if n == 0:
            raise Cut("<chain ends without its end node: cut off>")
        if n in seen:
            raise Cut("<cycle at node 0x%x: cut off>" % n)
        seen.add(n)
        node = _node(rt, container, n, "contLink")
        nxt = node.field("contLink", "next")
        if node.field("contLink", "previous") != rt_.DEAD_LINK:
            yield Step(n, node.field("contLink", "current"))
        n = nxt


def _array(rt, view):
    slots = view.field("Array", "slots")
    n = view.long_field("Array", "slotCount")
    if n < 0 or (n and not slots):
        raise Cut("<slots 0x%x, slot count %d: not an Array's>" % (slots, n))
    chunk = 256
    for start in range(0, n, chunk):
        words = rt.read_words(slots + start * rt.word, min(chunk, n - start))
        for i, m in enumerate(words):
            yield Step(slots + (start + i) * rt.word, m, index=start + i)


def _list(rt, view):
    head = view.field("List", "headLink")
    tail = view.field("List", "tailLink")
    if not head or not tail:
        raise Cut("<no end nodes: not a List's data>")
    first = _node(rt, view, head, "contLink").field("contLink", "next")
    return _chain(rt, view, first, tail)


def _set(rt, view):
    return _chain(rt, view, view.field("Set", "firstLink"), 0)


def _dictionary(rt, view):
    buckets = view.field("Dictionary", "a")
    size = view.long_field("Dictionary", "hashTableSize")
    if size < 0 or (size and not buckets):
        raise Cut("<buckets 0x%x, size %d: not a Dictionary's>" % (buckets, size))
    seen = set()
    chunk = 256
    for start in range(0, size, chunk):
        if start > MAX_STEPS:
            raise Cut("<more than %d buckets: cut off>" % MAX_STEPS)
        for e in rt.read_words(buckets + start * rt.word, min(chunk, size - start)):
            yield from _bucket(rt, view, e, seen, buckets)


def _bucket(rt, view, e, seen, buckets):
    """The live entries of one bucket's chain, from its head."""
    while e:
        if e in seen:
            raise Cut("<cycle at entry 0x%x: cut off>" % e)
        seen.add(e)
        entry = _node(rt, view, e, "dictObject", buckets)
        nxt = entry.field("dictObject", "nextEntry")
        if not nxt & 1:  # a dead entry's next has its low bit set
            yield Step(e, entry.field("dictObject", "object"), key=entry.field("dictObject", "key"))
        e = nxt & ~1


WALKS = {"Array": _array, "List": _list, "Set": _set, "Dictionary": _dictionary}


def walk(rt, view):
    """The steps of view's container in walk order; may raise Cut or
    runtime.Unreadable part way."""
    return WALKS[walked_as(view)](rt, view)


# ---- Rendering -------------------------------------------------------------

def key_text(rt, key):
    """A key object as its value when it is one of the library's keys."""
    v = rt.examine(key)
    if not v.alive:
        return describe(rt, key)
    try:
        if v.cls.ancestor("dictKeyChar"):
            s = v.field("dictKeyChar", "charKey")
            return quote(rt, s) if s else '""'
        if v.cls.ancestor("dictKeyInt"):
            return str(v.long_field("dictKeyInt", "intKey"))
        if v.cls.ancestor(STRING_KEY):
            return string_key_text(rt, v)
    except rt_.Unreadable as e:
        return "<key unreadable at 0x%x>" % e.address
    return describe(rt, key)


# kaldo.hpp's key class, one per process, of a fixed layout: a 32-bit
# length and hash, then 16 bytes that hold the text when it fits, else the
# address of its block in their first word.
STRING_KEY = "kaldo::StringKey"


def string_key_text(rt, v):
    at = v.data(STRING_KEY)
    length = rt.read_u32(at)
    if not length:
        return '""'
    text = at + 8 if length <= 16 else rt.read_word(at + 8)
    limit = 200  # as read_string's
    return quoted(rt.read(text, min(length, limit)).decode("utf-8", "replace"), length > limit)


def quoted(s, cut):
    return '"%s"%s' % (s.replace("\\", "\\\\").replace('"', '\\"'), "..." if cut else "")


def quote(rt, address):
    try:
        s, cut = rt.read_string(address)
    except rt_.Unreadable:
        return "<string unreadable at 0x%x>" % address
    return quoted(s, cut)


def describe(rt, word):
    """One object word on one line: its class and address, a key's value,
    or what it is when it is no live object."""
    v = rt.examine(word)
    if v.state == "null":
        return "0"
    if v.state == "released":
        return "<released%s 0x%x>" % (" " + v.cls.name if v.cls else "", word)
    if v.state == "foreign":
        return "<not an object: 0x%x>" % word
    if v.state == "class":
        return "class %s 0x%x" % (v.cls.name, word)
    text = "%s 0x%x" % (v.cls.name, word)
    if v.cls.ancestor("dictKeyChar") or v.cls.ancestor("dictKeyInt") or v.cls.ancestor(STRING_KEY):
        text += " " + key_text(rt, word)
    return text


def elements_limit():
    import gdb
    try:
        limit = gdb.parameter("print elements")
    except (gdb.error, RuntimeError):
        return 200
    return None if limit in (None, 0) or limit < 0 else limit


def render(rt, word, limit, indent="  "):
    """The lines that show the object word: a header, and for a container
    its members in walk order (at most limit of them)."""
    v = rt.examine(word)
    head = describe(rt, word)
    if not v.alive:
        return [head]
    if v.cls.ancestor("Iterator"):
        return [head + " " + iterator_text(rt, v)]
    if not v.cls.ancestor("kupContainer"):
        return [head + part_text(rt, v)]
    kind = walked_as(v)
    if kind is None:
        return [head + ": a container whose walk is its own class's code (not read here)"]
    if v.cls.name not in LIBRARY_CLASSES:
        head += " (walked as %s)" % kind
    lines, shown, counted, steps, mark = [], 0, 0, 0, None
    ended = False  # a dictionary's walks end at member 0
    try:
        for step in walk(rt, v):
            steps += 1
            if steps > MAX_STEPS:
                mark = "<more than %d steps: cut off>" % MAX_STEPS
                break
            if kind == "Dictionary":
                ended = ended or step.member == 0
                counted += not ended
            else:
                counted += step.member != 0
            if limit is not None and shown >= limit:
                continue
            shown += 1
            member = describe(rt, step.member) if step.member else (
                "<empty>" if kind == "Array" else "0")
            if kind == "Array":
                lines.append("%s[%d] %s" % (indent, step.index, member))
            elif kind == "Dictionary":
                key = key_text(rt, step.key) if step.key else "<no key>"
                lines.append("%s[%s] %s" % (indent, key, member))
            else:
                lines.append("%s[%d] %s" % (indent, shown - 1, member))
    except Cut as c:
        mark = str(c)
    except rt_.Unreadable as e:
        mark = "<unreadable at 0x%x: cut off>" % e.address
    if limit is not None and steps > shown and mark is None:
        lines.append(indent + "...")
    if mark:
        lines.append(indent + mark)
    summary = "count %s%d" % ("at least " if mark else "", counted)
    if kind == "Array":
        summary = "%d slots, %s" % (steps, summary)
    elif kind == "Dictionary":
        try:
            summary += ", %d buckets" % v.long_field("Dictionary", "hashTableSize")
        except rt_.Unreadable:
            pass
    return ["%s: %s" % (head, summary)] + lines


def part_text(rt, v):
    """What a node or an entry holds (a token of a List, Set or dictionary)."""
    try:
        if v.cls.ancestor("dictObject"):
            nxt = v.field("dictObject", "nextEntry")
            return ": key %s, member %s%s" % (
                key_text(rt, v.field("dictObject", "key")), describe(rt, v.field("dictObject", "object")),
                " (dead: taken out under a walk)" if nxt & 1 else "")
        if v.cls.ancestor("contLink"):
            dead = v.field("contLink", "previous") == rt_.DEAD_LINK
            return ": member %s%s" % (describe(rt, v.field("contLink", "current")),
                                      " (dead: taken out under a walk)" if dead else "")
    except rt_.Unreadable as e:
        return ": <unreadable at 0x%x>" % e.address
    return ""


def iterator_text(rt, v):
    """Where an Iterator stands: its container and its position."""
    try:
        token = v.field("Iterator", "currentToken")
        container = v.field("Iterator", "container")
    except rt_.Unreadable as e:
        return "<unreadable at 0x%x>" % e.address
    if not container:
        return "over nothing (not associated)"
    text = "over " + describe(rt, container)
    c = rt.examine(container)
    if token == 0:
        return text + ", at position 0 (before the first member)"
    if not c.alive or not c.cls.ancestor("kupContainer") or walked_as(c) is None:
        return text + ", at token 0x%x" % token
    try:
        for i, step in enumerate(walk(rt, c)):
            if i >= MAX_STEPS:
                break
            if step.token == token:
                return text + ", at member %d (token 0x%x): %s" % (i, token, describe(rt, step.member))
    except (Cut, rt_.Unreadable):
        pass
    return text + ", at token 0x%x: %s" % (token, lost_token(rt, token))


def lost_token(rt, token):
    """What a token that the container's walk does not meet is."""
    t = rt.examine(token)
    if t.state == "released":
        return "<released: taken out of the container>"
    try:
        if t.alive and t.cls.ancestor("contLink") and t.field("contLink", "previous") == rt_.DEAD_LINK:
            return "<a dead contLink: taken out under a walk still running>"
        if t.alive and t.cls.ancestor("dictObject") and t.field("dictObject", "nextEntry") & 1:
            return "<a dead dictObject: taken out under a walk still running>"
    except rt_.Unreadable:
        pass
    return "<not a position of its container>"
