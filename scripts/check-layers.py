#!/usr/bin/env python3
"""The include graph held to the layers: every #include of a source file
under a layer's folder that reaches a file of the tree must name a folder that
the layer may use. An include is resolved as the compiler does: a quoted one
beside the including file first, then (quoted or in angle brackets) from the
top of the tree; ".." steps are followed, so a relative include that climbs
out of its layer counts as the folder it lands in.

Layers, lowest first: Platform, CoreObjLib, Protocol, ClientBizObjLib,
Colvane; SimServer beside Colvane (neither includes the other). Inside
ClientBizObjLib each module uses only the modules below it (MODULES). Prints
every wrong include and exits 1 when there is one.

    scripts/check-layers.py [ROOT]
"""
import os
import pathlib
import re
import sys

# The folders each layer may include, itself included.
LAYERS = {
    "Platform": {"Platform"},
    "CoreObjLib": {"Platform", "CoreObjLib"},
    "Protocol": {"Platform", "CoreObjLib", "Protocol"},
    "ClientBizObjLib": {"Platform", "CoreObjLib", "Protocol", "ClientBizObjLib"},
    "Colvane": {"Platform", "CoreObjLib", "Protocol", "ClientBizObjLib", "Colvane", "Resources"},
    "SimServer": {"Platform", "CoreObjLib", "Protocol", "SimServer"},
}
# Narrow exceptions: a layer may include these folders of a higher layer and
# nothing else of it. SimServer's market prices its options with the
# program's own option price model.
EXTRA = {
    "SimServer": {"ClientBizObjLib/Pricing"},
}
# Folders a layer may not include although its layers allow them: the
# business-object framework knows nothing of the remote-call kit.
BARRED = {
    "CoreObjLib": {"Platform/Rpc"},
}

# Modules of ClientBizObjLib and the modules each may include besides itself:
# Instruments <- Execution <- Accounting <- Calculators <- OptionCharts <-
# OptionStrategies <- Desks (the accounts hand an account's orders and trades
# to the order processor and close positions through it; the strategies value
# their legs with the calculators' priced option and hand instances to the
# payoff chart). MarketDepth (the order book of an instrument, trading from
# it) stands on Execution and Accounting, OHLCChart (the price chart) on
# Instruments only. Pricing (the price model) and Schedule (the trading
# schedule) stand below every other module.
BASE = {"Pricing", "Schedule"}
_calculators_below = {"Instruments", "Accounting", "Execution"}
_strategies_below = _calculators_below | {"Calculators", "OptionCharts", "OptionStrategies"}
MODULES = {
    "Pricing": set(),
    "Schedule": set(),
    "Instruments": BASE,
    "Execution": BASE | {"Instruments"},
    "Accounting": BASE | {"Instruments", "Execution"},
    "Calculators": BASE | _calculators_below,
    "OptionCharts": BASE | _calculators_below | {"Calculators"},
    "OptionStrategies": BASE | _calculators_below | {"Calculators", "OptionCharts"},
    "Desks": BASE | _strategies_below,
    "MarketDepth": BASE | {"Instruments", "Execution", "Accounting"},
    "OHLCChart": BASE | {"Instruments"},
    "ExecStrategy": BASE | {"Instruments", "Execution", "Accounting"},
}
# Files at the top of ClientBizObjLib: DomainModule.h, which every module
# includes, and the list of modules, which includes them all.
MODULE_LIST_FILES = {"Modules.h", "Modules.cpp"}

INCLUDE = re.compile(r'^\s*(?:#|%:)\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".def", ".inc"}


def module_of(parts):
    """The module of a path below ClientBizObjLib, or None for its top files."""
    return parts[1] if len(parts) > 2 else None


def resolve(root, path, written, quoted):
    """The include's file as a path from the top of the tree, or None when it
    names no folder of the tree (a system or library header)."""
    if quoted:
        beside = os.path.normpath(os.path.join(path.parent, written))
        if os.path.isfile(beside):
            rel = os.path.relpath(beside, root)
            if rel != ".." and not rel.startswith(".." + os.sep):
                return pathlib.PurePosixPath(pathlib.Path(rel).as_posix())
    norm = os.path.normpath(written)
    if os.path.isabs(norm) or norm == ".." or norm.startswith(".." + os.sep):
        return None
    parts = pathlib.PurePosixPath(pathlib.Path(norm).as_posix()).parts
    if len(parts) < 2 or not (root / parts[0]).is_dir():
        return None
    return pathlib.PurePosixPath(*parts)


def check_file(root, path):
    rel = path.relative_to(root)
    layer = rel.parts[0]
    allowed = LAYERS[layer]
    errors = []
    for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
        m = INCLUDE.match(line)
        if not m:
            continue
        quoted = m.group(1) is not None
        written = m.group(1) if quoted else m.group(2)
        resolved = resolve(root, path, written, quoted)
        if resolved is None:
            continue  # a system or library header
        target = resolved.as_posix()
        target_parts = resolved.parts
        top = target_parts[0]
        shown = f'"{written}"' if quoted else f"<{written}>"
        where = f"{rel}:{number}: #include {shown}"
        if any(target.startswith(folder + "/") for folder in BARRED.get(layer, ())):
            errors.append(f"{where}: {layer} may not include {target.rsplit('/', 1)[0]}")
            continue
        if any(target.startswith(folder + "/") for folder in EXTRA.get(layer, ())):
            continue
        if top not in allowed:
            errors.append(f"{where}: {layer} may not include {top}")
            continue
        if layer == "ClientBizObjLib" and top == "ClientBizObjLib":
            source = module_of(rel.parts)
            wanted = module_of(target_parts)
            if source is None and rel.name in MODULE_LIST_FILES:
                continue
            if wanted is None:
                if target_parts[-1] != "DomainModule.h":
                    errors.append(f"{where}: a module includes only DomainModule.h of the top folder")
                continue
            if source is None:
                errors.append(f"{where}: only the list of modules includes a module")
            elif source not in MODULES:
                errors.append(f"{where}: {source} is not in the table of modules (scripts/check-layers.py)")
            elif wanted != source and wanted not in MODULES[source]:
                errors.append(f"{where}: module {source} may not include module {wanted}")
    return errors


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    errors = []
    for layer in LAYERS:
        folder = root / layer
        if not folder.is_dir():
            continue
        for path in sorted(folder.rglob("*")):
            if path.suffix in SUFFIXES and path.is_file():
                errors.extend(check_file(root, path))
    for error in errors:
        print(error)
    if errors:
        print(f"{len(errors)} include(s) against the layers", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
