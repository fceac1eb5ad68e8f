#!/usr/bin/env python3
"""Checks a built JxLPRSDK against the export table (jxlprsdk/exports.tsv).

Windows (--pe): reads the DLL's export directory itself and requires every
export marked "built" under its name at its ordinal, no other export, no
unnamed ordinal, and every ordinal of the table unique. With --implib it also
checks that the import library gives callers the symbol they reference
(decorated Name@N on i686) and imports the undecorated name.

Native (--elf): the shared library's dynamic symbol table exports exactly the
C names marked "built".
"""
import argparse
import re
import struct
import subprocess
import sys


def read_table(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            ordinal, name, alias, family, state = line.rstrip("\n").split("\t")
            rows.append((int(ordinal), name, alias, family, state))
    return rows


def check_table(rows, errors):
    ords = [r[0] for r in rows]
    names = [r[1] for r in rows]
    if len(set(ords)) != len(ords):
        errors.append("duplicate ordinals in the table")
    if len(set(names)) != len(names):
        errors.append("duplicate names in the table")
    expected = set(range(1, 269)) - {47, 48, 49, 255}
    if set(ords) != expected:
        errors.append("table ordinals differ from 1..268 without 47, 48, 49, 255: missing %s extra %s"
                      % (sorted(expected - set(ords)), sorted(set(ords) - expected)))
    by_name = {r[1]: r for r in rows}
    for r in rows:
        if r[2] != "-" and r[2] not in by_name:
            errors.append("%s is an alias of unknown %s" % (r[1], r[2]))
        if r[2] != "-" and r[4] != by_name.get(r[2], r)[4]:
            errors.append("alias %s and its target %s differ in state" % (r[1], r[2]))


def pe_exports(path):
    data = open(path, "rb").read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise SystemExit("%s is not a PE file" % path)
    nsections, = struct.unpack_from("<H", data, pe + 6)
    opt_size, = struct.unpack_from("<H", data, pe + 20)
    opt = pe + 24
    magic, = struct.unpack_from("<H", data, opt)
    dirs = opt + (96 if magic == 0x10B else 112)
    export_rva, export_size = struct.unpack_from("<II", data, dirs)
    sections = []
    sec = opt + opt_size
    for i in range(nsections):
        vsize, vaddr, rawsize, rawptr = struct.unpack_from("<IIII", data, sec + 40 * i + 8)
        sections.append((vaddr, max(vsize, rawsize), rawptr))

    def off(rva):
        for vaddr, size, rawptr in sections:
            if vaddr <= rva < vaddr + size:
                return rva - vaddr + rawptr
        raise SystemExit("RVA %x outside every section" % rva)

    def cstr(rva):
        o = off(rva)
        return data[o:data.index(b"\0", o)].decode("ascii")

    if export_rva == 0:
        return "", {}, 0
    d = off(export_rva)
    (_, _, _, _, name_rva, base, nfunc, nnames, funcs, names, ordinals) = struct.unpack_from("<IIHHIIIIIII", data, d)
    result = {}
    for i in range(nnames):
        name = cstr(struct.unpack_from("<I", data, off(names) + 4 * i)[0])
        index = struct.unpack_from("<H", data, off(ordinals) + 2 * i)[0]
        result[name] = base + index
    used = sum(1 for i in range(nfunc) if struct.unpack_from("<I", data, off(funcs) + 4 * i)[0] != 0)
    return cstr(name_rva), result, used


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--table", required=True)
    ap.add_argument("--pe")
    ap.add_argument("--elf")
    ap.add_argument("--implib")
    ap.add_argument("--nm", default="nm")
    ap.add_argument("--objdump")
    ap.add_argument("--arch", default="x86_64")
    args = ap.parse_args()

    rows = read_table(args.table)
    errors = []
    check_table(rows, errors)
    built = {r[1]: r[0] for r in rows if r[4] == "built"}
    absent = {r[1] for r in rows if r[4] != "built"}

    if args.pe:
        dll_name, exports, used = pe_exports(args.pe)
        if dll_name.lower() != "jxlprsdk.dll":
            errors.append("DLL names itself %r" % dll_name)
        for name, ordinal in sorted(built.items(), key=lambda x: x[1]):
            if name not in exports:
                errors.append("missing export %s (ordinal %d)" % (name, ordinal))
            elif exports[name] != ordinal:
                errors.append("%s exported at ordinal %d, table says %d" % (name, exports[name], ordinal))
        for name in sorted(set(exports) - set(built)):
            errors.append("unexpected export %s%s" % (name, " (not built yet)" if name in absent else ""))
        if used != len(exports):
            errors.append("%d ordinals exported but only %d have names" % (used, len(exports)))
        if args.implib:
            lib = open(args.implib, "rb").read()
            syms = subprocess.run([args.nm, args.implib], capture_output=True, text=True, check=True).stdout
            for name in built:
                if args.arch == "i686":
                    pattern = r" T _%s@\d+$" % re.escape(name)
                else:
                    pattern = r" T %s$" % re.escape(name)
                if not re.search(pattern, syms, re.M):
                    errors.append("import library lacks the caller symbol of %s" % name)
                # The import object names the DLL's entry: the plain name
                # behind its two-byte hint, terminated by a zero.
                if not re.search(rb"[^_A-Za-z0-9@]" + re.escape(name.encode()) + rb"\0", lib):
                    errors.append("import library does not import %s by its plain name" % name)
        print("%s: %d exports checked" % (args.pe, len(exports)))
    if args.elf:
        out = subprocess.run([args.nm, "-D", "--defined-only", args.elf], capture_output=True, text=True,
                             check=True).stdout
        exported = {l.split()[-1] for l in out.splitlines() if re.search(r" T ", l)}
        ours = {n for n in exported if n.startswith(("JxLPR", "RestoreFactorySettings", "ParameterRestore"))}
        for name in sorted(set(built) - exported):
            errors.append("missing export %s" % name)
        for name in sorted(ours - set(built)):
            errors.append("unexpected export %s" % name)
        stray = sorted(n for n in exported - ours if not n.startswith("_"))
        if stray:
            errors.append("internal symbols exported: %s" % ", ".join(stray[:10]))
        print("%s: %d exports checked" % (args.elf, len(ours)))

    for e in errors:
        print("error:", e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
