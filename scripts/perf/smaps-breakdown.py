#!/usr/bin/env python3
"""Proportional set size of a process by mapping, largest first, from a copy of its
/proc/PID/smaps: anonymous memory (heap, thread stacks, other anonymous maps) apart from
file-backed pages, which are grouped by file.
    smaps-breakdown.py <smaps file> [top N]"""
import collections
import re
import sys

def breakdown(path):
    sizes = collections.Counter()
    anon_of_files = 0
    name = None
    header = re.compile(r"^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \d+\s*(.*)$")
    with open(path) as f:
        for line in f:
            m = header.match(line)
            if m:
                name = m.group(1).strip() or "[anonymous]"
                continue
            if line.startswith("Pss:") and name is not None:
                sizes[name] += int(line.split()[1])
            elif line.startswith("Anonymous:") and name is not None and name.startswith("/"):
                # copy-on-write pages of a file mapping (relocations, .data): private memory
                anon_of_files += int(line.split()[1])
    return sizes, anon_of_files

def main():
    sizes, cow = breakdown(sys.argv[1])
    top = int(sys.argv[2]) if len(sys.argv) > 2 else 25
    total = sum(sizes.values())
    groups = collections.Counter()
    for name, kb in sizes.items():
        if name.startswith("/") and ".so" in name:
            groups["shared libraries"] += kb
        elif name.startswith("/usr/share/fonts"):
            groups["font files"] += kb
        elif name.startswith("/"):
            groups["other files"] += kb
        else:
            groups["anonymous (heap, stacks)"] += kb
    print(f"total PSS {total / 1024:.1f} MB")
    for g, kb in groups.most_common():
        print(f"  {g:<28} {kb / 1024:8.1f} MB")
    print(f"  (of the files: {cow / 1024:.1f} MB written copies, counted with them)")
    for name, kb in sizes.most_common(top):
        print(f"{kb / 1024:8.1f} MB  {name}")

if __name__ == "__main__":
    main()
