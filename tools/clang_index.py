"""A compiler's index of the program for tools/find-test-only --index.

Parses every unit of the program (not tests/, bench/ or fuzz/) that a build's
compile_commands.json lists, with libclang, and records
- every function and member function defined in the checkout, by its unique symbol name (USR),
  with its qualified name and parameters, so overloads stay apart;
- every reference to a function from the program's code: calls, addresses taken, and the
  functions a virtual member overrides.
A member is reached when it or any member it overrides is referenced (a call through the base
reaches every override); a member that overrides a function declared outside the checkout is
called by that library and counts as reached. A reference to an instantiation of a template counts
for the template; a member named through a template's parameter counts for every member of that
name. A function referenced only from its own body is not reached.

Needs libclang's Python binding: apt-get install python3-clang-14.
"""
import ctypes
import json
import multiprocessing
import os
import shlex
import sys

# Debian puts the binding beside the system's Python, not in a virtual environment's path.
sys.path.append("/usr/lib/python3/dist-packages")
from clang import cindex  # noqa: E402

TEST_DIRS = ("tests/", "bench/", "fuzz/")
FUNCTION_KINDS = {cindex.CursorKind.FUNCTION_DECL, cindex.CursorKind.CXX_METHOD,
                  cindex.CursorKind.FUNCTION_TEMPLATE, cindex.CursorKind.CONVERSION_FUNCTION,
                  cindex.CursorKind.CONSTRUCTOR, cindex.CursorKind.DESTRUCTOR}
CLASS_KINDS = {cindex.CursorKind.CLASS_DECL, cindex.CursorKind.STRUCT_DECL,
               cindex.CursorKind.CLASS_TEMPLATE, cindex.CursorKind.UNION_DECL,
               cindex.CursorKind.CLASS_TEMPLATE_PARTIAL_SPECIALIZATION}
REFERENCE_KINDS = {cindex.CursorKind.DECL_REF_EXPR, cindex.CursorKind.MEMBER_REF_EXPR,
                   cindex.CursorKind.CALL_EXPR, cindex.CursorKind.OVERLOADED_DECL_REF}


def _library():
    for name in ("libclang-14.so.1", "libclang.so.1"):
        for folder in ("/usr/lib/llvm-14/lib", "/usr/lib/x86_64-linux-gnu"):
            path = os.path.join(folder, name)
            if os.path.exists(path):
                return path
    return None


if not cindex.Config.loaded and _library():
    cindex.Config.set_library_file(_library())


def _overridden(cursor):
    """The members a virtual member overrides (one level)."""
    lib = cindex.conf.lib
    if not hasattr(_overridden, "ready"):
        lib.clang_getOverriddenCursors.argtypes = [
            cindex.Cursor, ctypes.POINTER(ctypes.POINTER(cindex.Cursor)),
            ctypes.POINTER(ctypes.c_uint)]
        lib.clang_disposeOverriddenCursors.argtypes = [ctypes.POINTER(cindex.Cursor)]
        _overridden.ready = True
    found = ctypes.POINTER(cindex.Cursor)()
    count = ctypes.c_uint()
    lib.clang_getOverriddenCursors(cursor, ctypes.byref(found), ctypes.byref(count))
    out = [found[i] for i in range(count.value)]
    for c in out:
        c._tu = cursor._tu  # keeps the unit alive while the cursor is read
    if count.value:
        lib.clang_disposeOverriddenCursors(found)
    return out


def _template_of(cursor):
    """The template a specialisation or an instantiated member comes from, or the cursor."""
    seen = set()
    while cursor is not None and cursor.get_usr() not in seen:
        seen.add(cursor.get_usr())
        pattern = cindex.conf.lib.clang_getSpecializedCursorTemplate(cursor)
        if pattern is None or pattern.kind.is_invalid() or pattern == cursor:
            break
        pattern._tu = cursor._tu
        cursor = pattern
    return cursor


def _arguments(entry, root):
    """The parser's arguments from a compile command: include paths, macros, the standard."""
    words = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    keep = []
    i = 1
    while i < len(words):
        word = words[i]
        if word in ("-isystem", "-iquote", "-I", "-D", "-include") and i + 1 < len(words):
            if not (word == "-include" and "cmake_pch" in words[i + 1]):
                keep += [word, words[i + 1]]
            i += 2
            continue
        if word.startswith(("-I", "-D", "-std=", "-isystem")):
            keep.append(word)
        i += 1
    return keep + ["-Wno-everything", "-ferror-limit=0"]


class _Unit:
    def __init__(self, root):
        self.root = root
        self.defs = {}        # usr -> record
        self.refs = set()     # (usr referenced, usr of the function the reference is in)
        self.outside = set()  # usrs of members overriding a function declared outside the checkout

    def relative(self, cursor):
        location = cursor.location
        if location.file is None:
            return None
        path = os.path.realpath(location.file.name)
        if not path.startswith(self.root + os.sep):
            return None
        return os.path.relpath(path, self.root)

    def walk(self, cursor, inside):
        kind = cursor.kind
        if kind in FUNCTION_KINDS:
            usr = _template_of(cursor).get_usr()
            path = self.relative(cursor)
            if cursor.is_definition() and path and not path.startswith(TEST_DIRS):
                self.record(cursor, usr, path)
            if kind == cindex.CursorKind.CXX_METHOD and cursor.is_virtual_method():
                for base in _overridden(cursor):
                    base_usr = _template_of(base).get_usr()
                    self.refs.add((base_usr, "override:" + usr))
                    if self.relative(base) is None:
                        self.outside.add(usr)
            inside = usr
        elif kind in REFERENCE_KINDS:
            target = cursor.referenced
            if target is not None and target.kind in FUNCTION_KINDS:
                self.refs.add((_template_of(target).get_usr(), inside))
            elif target is None and kind == cindex.CursorKind.MEMBER_REF_EXPR:
                # A member named through a template's parameter is resolved only when the
                # template is instantiated, which the index does not see: the name stands for
                # every member so named.
                names = [t.spelling for t in cursor.get_tokens()
                         if t.kind == cindex.TokenKind.IDENTIFIER]
                if names:
                    self.refs.add(("name:" + names[-1], inside))
            elif kind == cindex.CursorKind.OVERLOADED_DECL_REF:
                lib = cindex.conf.lib
                for i in range(lib.clang_getNumOverloadedDecls(cursor)):
                    decl = lib.clang_getOverloadedDecl(cursor, i)
                    decl._tu = cursor._tu
                    self.refs.add((_template_of(decl).get_usr(), inside))
        for child in cursor.get_children():
            self.walk(child, inside)

    def record(self, cursor, usr, path):
        if usr in self.defs:
            return
        parent = cursor.semantic_parent
        scope = []
        while parent is not None and parent.kind in CLASS_KINDS:
            scope.append(parent.spelling)
            parent = parent.semantic_parent
        self.defs[usr] = {
            "name": cursor.spelling,
            "display": cursor.displayname,
            "scope": "::".join(reversed(scope)),
            "path": path,
            "line": cursor.extent.start.line,
            "end": cursor.extent.end.line,
            "kind": cursor.kind.name,
            "virtual": cursor.kind == cindex.CursorKind.CXX_METHOD and cursor.is_virtual_method(),
            "const": cursor.kind == cindex.CursorKind.CXX_METHOD and cursor.is_const_method(),
        }


# The top-level declarations of headers this worker has walked already.
_walked_tops = set()


def _index_unit(job):
    root, entry = job
    unit = _Unit(root)
    path = entry["file"]
    try:
        tu = cindex.Index.create().parse(path, args=_arguments(entry, root))
    except cindex.TranslationUnitLoadError as error:
        return {"file": path, "error": str(error)}
    own = os.path.relpath(os.path.realpath(path), root)
    for top in tu.cursor.get_children():
        rel = unit.relative(top)
        if rel is None:
            continue
        key = (rel, top.location.line, top.location.column, top.kind.name)
        # A header's declarations are the same in every unit that includes it; only the unit's own
        # file and the templates it instantiates differ, and those are walked where they are used.
        if rel != own:
            if key in _walked_tops:
                continue
            _walked_tops.add(key)
        unit.walk(top, None)
    return {"file": path, "defs": unit.defs, "refs": list(unit.refs),
            "outside": list(unit.outside)}


def index(build_dir, root, jobs):
    """Returns (definitions by usr, {usr: set of referencing usrs}, usrs overriding outside code,
    units that failed to parse)."""
    root = os.path.realpath(root)
    with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    units = {}
    for entry in entries:
        path = os.path.realpath(os.path.join(entry.get("directory", ""), entry["file"]))
        rel = os.path.relpath(path, root)
        if rel.startswith("..") or rel.startswith(TEST_DIRS) or not rel.endswith((".cpp", ".cc")):
            continue
        units[path] = dict(entry, file=path)
    defs, refs, outside, failed = {}, {}, set(), []
    with multiprocessing.Pool(jobs) as pool:
        jobs_in = ((root, entry) for entry in sorted(units.values(), key=lambda e: e["file"]))
        for result in pool.imap_unordered(_index_unit, jobs_in, chunksize=4):
            if "error" in result:
                failed.append(result["file"])
                continue
            for usr, record in result["defs"].items():
                defs.setdefault(usr, record)
            for target, source in result["refs"]:
                refs.setdefault(target, set()).add(source)
            outside.update(result["outside"])
    return defs, refs, outside, failed
