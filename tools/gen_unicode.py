#!/usr/bin/env python3
"""Writes src/text/unicode_tables.cpp from the Unicode Character Database.

Development-time only: run it again when the Unicode version moves on, and
commit the result. Usage:

    tools/gen_unicode.py [UCD_DIR] > src/text/unicode_tables.cpp

UCD_DIR defaults to /usr/share/unicode (Debian's unicode-data package). It
reads UnicodeData.txt, SpecialCasing.txt, PropList.txt and
DerivedCoreProperties.txt.
"""

import os
import re
import sys


def read_lines(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                yield line


def file_version(path):
    with open(path, encoding="utf-8") as f:
        first = f.readline()
    m = re.search(r"-(\d+\.\d+\.\d+)\.txt", first)
    return m.group(1) if m else None


def parse_range(text):
    if ".." in text:
        a, b = text.split("..")
        return int(a, 16), int(b, 16)
    v = int(text, 16)
    return v, v


def unicode_data(path):
    """Yields (code point, fields) for every assigned code point, ranges
    written as First/Last pairs expanded."""
    first = None
    for line in read_lines(path):
        fields = line.split(";")
        cp = int(fields[0], 16)
        name = fields[1]
        if name.endswith(", First>"):
            first = cp
            continue
        if name.endswith(", Last>"):
            for c in range(first, cp + 1):
                yield c, fields
            first = None
            continue
        yield cp, fields


def property_ranges(path, name):
    out = []
    for line in read_lines(path):
        cps, prop = [x.strip() for x in line.split(";")[:2]]
        if prop == name:
            out.append(parse_range(cps))
    return out


def merge(points_or_ranges):
    """Sorted, merged, non-overlapping ranges."""
    rs = sorted(points_or_ranges)
    out = []
    for a, b in rs:
        if out and a <= out[-1][1] + 1:
            out[-1] = (out[-1][0], max(out[-1][1], b))
        else:
            out.append((a, b))
    return out


def ranges_of(points):
    return merge((p, p) for p in points)


def lower_runs(single):
    """Packs single-character mappings {cp: lower} into runs of
    (first, last, delta, step): every step-th code point from first to last
    maps to itself plus delta; with step 2 the ones between map to
    themselves."""
    cps = sorted(single)
    runs = []
    i = 0
    while i < len(cps):
        first = cps[i]
        delta = single[first] - first
        last = first
        step = 1
        j = i + 1
        if j < len(cps) and single[cps[j]] - cps[j] == delta:
            gap = cps[j] - first
            if gap in (1, 2):
                step = gap
                while (j < len(cps) and cps[j] == last + step
                       and single[cps[j]] - cps[j] == delta):
                    last = cps[j]
                    j += 1
        runs.append((first, last, delta, step))
        i = j if last != first else i + 1
    # A step-2 run must not hide a mapped code point between its members.
    for first, last, delta, step in runs:
        if step == 2:
            for c in range(first + 1, last, 2):
                assert c not in single, hex(c)
    return runs


def emit_ranges(out, name, ranges, comment):
    out.append(f"// {comment}")
    out.append(f"constexpr Range k{name}[] = {{")
    line = " "
    for a, b in ranges:
        item = f" {{0x{a:X}, 0x{b:X}}},"
        if len(line) + len(item) > 79:
            out.append(line)
            line = " "
        line += item
    if line.strip():
        out.append(line)
    out.append("};")
    out.append("")


def main():
    ucd = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode"
    files = {n: os.path.join(ucd, n + ".txt") for n in
             ("UnicodeData", "SpecialCasing", "PropList",
              "DerivedCoreProperties")}
    versions = {file_version(p) for n, p in files.items() if n != "UnicodeData"}
    versions.discard(None)
    if len(versions) != 1:
        sys.exit(f"mixed or unknown Unicode versions: {versions}")
    version = versions.pop()

    single = {}
    printable = []
    marks = []
    numeric = []
    for cp, f in unicode_data(files["UnicodeData"]):
        gc = f[2]
        if f[13]:
            lower = int(f[13], 16)
            if lower != cp:
                single[cp] = lower
        if gc[0] in "LMNPS" or cp == 0x20:
            printable.append(cp)
        if gc[0] == "M":
            marks.append(cp)
        if gc[0] == "N":
            numeric.append(cp)

    special = {}
    for line in read_lines(files["SpecialCasing"]):
        fields = [x.strip() for x in line.split(";")]
        if len(fields) > 4 and fields[4]:
            continue  # language or context rules are not used
        cp = int(fields[0], 16)
        lower = [int(x, 16) for x in fields[1].split()]
        if lower == [cp]:
            continue
        if len(lower) == 1:
            single[cp] = lower[0]
        else:
            assert len(lower) <= 3
            special[cp] = lower
            single.pop(cp, None)

    alphanumeric = merge(
        property_ranges(files["DerivedCoreProperties"], "Alphabetic")
        + [(c, c) for c in numeric])
    white = merge(property_ranges(files["PropList"], "White_Space"))

    out = []
    out.append(f"// Unicode {version} tables for the text rules, generated by "
               "tools/gen_unicode.py")
    out.append("// from UnicodeData.txt, SpecialCasing.txt, PropList.txt and "
               "DerivedCoreProperties.txt.")
    out.append("// Do not edit; run the generator again instead.")
    out.append("")
    out.append('#include "text/unicode.h"')
    out.append("")
    out.append("namespace text::unicode {")
    out.append("")
    out.append("namespace {")
    out.append("")
    out.append("// Single-character lower-case mappings as runs (first, last, "
               "delta, step).")
    out.append("constexpr LowerRun kLowerRuns[] = {")
    for a, b, d, s in lower_runs(single):
        out.append(f"    {{0x{a:X}, 0x{b:X}, {d}, {s}}},")
    out.append("};")
    out.append("")
    out.append("// Lower-case mappings of more than one character "
               "(unconditional ones only).")
    out.append("constexpr LowerSpecial kLowerSpecial[] = {")
    for cp in sorted(special):
        cps = special[cp] + [0] * (3 - len(special[cp]))
        body = ", ".join(f"0x{c:X}" for c in cps)
        out.append(f"    {{0x{cp:X}, {len(special[cp])}, {{{body}}}}},")
    out.append("};")
    out.append("")
    emit_ranges(out, "WhiteSpace", white, "White_Space.")
    emit_ranges(out, "Alphanumeric", alphanumeric,
                "Alphabetic, and the numbers (Nd, Nl, No).")
    emit_ranges(out, "Printable", ranges_of(printable),
                "Letters, marks, numbers, punctuation, symbols and the space.")
    emit_ranges(out, "CombiningMark", ranges_of(marks), "Marks (Mn, Mc, Me).")
    out.append("}  // namespace")
    out.append("")
    out.append(f'const char kVersion[] = "{version}";')
    out.append("")
    out.append("std::span<const LowerRun> lower_runs() { return kLowerRuns; }")
    out.append("std::span<const LowerSpecial> lower_specials() "
               "{ return kLowerSpecial; }")
    out.append("std::span<const Range> white_space_ranges() "
               "{ return kWhiteSpace; }")
    out.append("std::span<const Range> alphanumeric_ranges() "
               "{ return kAlphanumeric; }")
    out.append("std::span<const Range> printable_ranges() "
               "{ return kPrintable; }")
    out.append("std::span<const Range> combining_mark_ranges() "
               "{ return kCombiningMark; }")
    out.append("")
    out.append("}  // namespace text::unicode")
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
