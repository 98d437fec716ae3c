#!/usr/bin/env bash
# Applies the house style (.clang-format) to every C++ file of the tree.
# clang-format takes a lone `ar & field;` for a reference declaration and
# writes `ar& field;`; the archive statements get their spaces back afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.h' '*.cpp')
clang-format -i "${files[@]}"
python3 - "${files[@]}" <<'PY'
import re, sys
start = re.compile(r'^(\s*(?:case [\w:]+: )?)(ar|in|out|archive|call\.out\(\)|call\.in\(\))& ')
tok = re.compile(r'(?<=[\w\]\)])& ')
for name in sys.argv[1:]:
    with open(name) as f:
        text = f.read()
    out, cont = [], False
    for line in text.split('\n'):
        m = start.match(line)
        if m:
            line = m.group(1) + tok.sub(' & ', line[len(m.group(1)):])
            cont = line.rstrip().endswith('&')
        elif cont:
            line = tok.sub(' & ', line)
            cont = line.rstrip().endswith('&')
        out.append(line)
    new = '\n'.join(out)
    if new != text:
        with open(name, 'w') as f:
            f.write(new)
PY
