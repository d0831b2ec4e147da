#!/usr/bin/env python3
"""Reads the machine code of the processor workloads and fails where it is not the written work.

--scalar OBJECT...     no function of these objects may use packed SIMD: a loop that the
                       compiler turned into 16- or 32-byte vector operations no longer does
                       one load and one store per step.
--dhrystone OBJECT...  every Dhrystone procedure and function is a function of its own and is
                       called, not inlined or cloned, by each caller the benchmark gives it.
"""
import re
import subprocess
import sys

# Callers and the procedures each calls, as in the benchmark's source.
DHRYSTONE_CALLS = {
    "DhrystoneTest": ["Proc5", "Proc4", "Func2", "Proc7", "Proc8", "Proc1", "Func1", "Proc6", "Proc2"],
    "Proc1": ["Proc3", "Proc6", "Proc7"],
    "Proc3": ["Proc7"],
    "Proc6": ["Func3"],
    "Func2": ["Func1"],
}
DHRYSTONE_NAMESPACE = "dhrystone::"

VECTOR_REGISTER = re.compile(r"%(?:[xyz]mm\d+|mm\d|k\d)\b")
# Scalar floating-point work on the low element of an xmm register: ...ss and ...sd forms
# (packed integer forms start with p: pminsd, pabsd), the conversions to and from integers, and
# the moves of one 32- or 64-bit value.
SCALAR = re.compile(r"^v?(?:(?!p)(?!.*broadcast)[a-z0-9]*s[sd][lq]?|cvtt?s[sd]2si[lq]?|movd|movq)$")
ZEROING = {"pxor", "xorps", "xorpd", "vpxor", "vxorps", "vxorpd", "vpxord", "vpxorq"}
# A copy from one register to another moves whatever the register holds, a scalar included;
# packed work would show in packed loads, stores and arithmetic.
REGISTER_COPY = re.compile(r"^v?mov(?:aps|apd|ups|upd|dqa|dqu|dqa32|dqa64|dqu8|dqu16|dqu32|dqu64)$")

FUNCTION = re.compile(r"^[0-9a-f]+ <(.+)>:$")
INSTRUCTION = re.compile(r"^\s*([0-9a-f]+):\t(.*)$")
RELOCATION = re.compile(r"^\s*([0-9a-f]+): R_\S+\t(.+?)(?:[-+]0x[0-9a-f]+)?$")
CALL_TARGET = re.compile(r"<([^>+]+)>$")


def disassemble(path):
    """Functions of the object as {label: [(address, instruction, relocation target or None)]}."""
    text = subprocess.run(["objdump", "-dr", "-C", "--no-show-raw-insn", path], check=True,
                          capture_output=True, text=True).stdout
    functions = {}
    current = None
    for line in text.splitlines():
        if m := FUNCTION.match(line):
            current = functions.setdefault(m.group(1), [])
        elif current is None:
            continue
        elif m := RELOCATION.match(line):
            if current:
                address, instruction, _ = current[-1]
                current[-1] = (address, instruction, m.group(2))
        elif m := INSTRUCTION.match(line):
            current.append((int(m.group(1), 16), m.group(2).strip(), None))
    return functions


def split(instruction):
    """Mnemonic and operands, prefixes such as rep or lock dropped."""
    words = instruction.split(None, 1)
    while len(words) == 2 and words[0] in ("rep", "repz", "repnz", "lock", "notrack", "bnd", "data16"):
        words = words[1].split(None, 1)
    mnemonic = words[0] if words else ""
    operands = words[1].split("#")[0].strip() if len(words) == 2 else ""
    return mnemonic, operands


def operand_list(operands):
    """Operands split at the commas outside parentheses."""
    parts, depth, start = [], 0, 0
    for i, c in enumerate(operands):
        depth += c == "("
        depth -= c == ")"
        if c == "," and depth == 0:
            parts.append(operands[start:i].strip())
            start = i + 1
    if operands:
        parts.append(operands[start:].strip())
    return parts


def packed(instruction):
    mnemonic, operands = split(instruction)
    if not VECTOR_REGISTER.search(operands):
        return False
    if SCALAR.match(mnemonic):
        return False
    ops = operand_list(operands)
    if mnemonic in ZEROING and len(set(ops)) == 1:
        return False
    if REGISTER_COPY.match(mnemonic) and all(VECTOR_REGISTER.fullmatch(op) for op in ops):
        return False
    return True


def check_scalar(paths):
    faults = []
    for path in paths:
        functions = disassemble(path)
        if not functions:
            faults.append(f"{path}: no functions found")
        for name, body in functions.items():
            found = [(address, instruction) for address, instruction, _ in body if packed(instruction)]
            for address, instruction in found[:4]:
                faults.append(f"{path}: {name} at {address:#x}: packed instruction: {instruction}")
            if len(found) > 4:
                faults.append(f"{path}: {name}: {len(found) - 4} more packed instructions")
    return faults


def base_name(label):
    """dhrystone::Proc1 of 'dhrystone::Proc1(dhrystone::Record*)'; None for a clone."""
    if "[clone" in label or "." in label.split("(")[0]:
        return None
    name = label.split("(")[0]
    return name[len(DHRYSTONE_NAMESPACE):] if name.startswith(DHRYSTONE_NAMESPACE) else name


def check_calls(paths):
    defined = {}
    for path in paths:
        for label, body in disassemble(path).items():
            name = base_name(label)
            if name is not None:
                defined[name] = body
    faults = []
    procedures = set(DHRYSTONE_CALLS) | {c for callees in DHRYSTONE_CALLS.values() for c in callees}
    for name in sorted(procedures - set(defined)):
        faults.append(f"{name} is not a function of its own in {' '.join(paths)}")
    for caller, callees in DHRYSTONE_CALLS.items():
        if caller not in defined:
            continue
        called = set()
        for _, instruction, target in defined[caller]:
            mnemonic, operands = split(instruction)
            if mnemonic not in ("call", "callq", "jmp"):
                continue
            if target is None and (m := CALL_TARGET.search(operands)):
                target = m.group(1)
            if target is not None and (name := base_name(target)) is not None:
                called.add(name)
        for callee in callees:
            if callee not in called:
                faults.append(f"{caller} does not call {callee}: the call was inlined, cloned or removed")
    return faults


def main(argv):
    groups = {"--scalar": [], "--dhrystone": []}
    group = None
    for arg in argv:
        if arg in groups:
            group = groups[arg]
        elif group is None:
            sys.exit(f"usage: {sys.argv[0]} --scalar OBJECT... --dhrystone OBJECT...")
        elif arg:
            group.append(arg)
    faults = check_scalar(groups["--scalar"])
    if groups["--dhrystone"]:
        faults += check_calls(groups["--dhrystone"])
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"{len(groups['--scalar'])} objects without packed SIMD, "
          f"{len(groups['--dhrystone'])} Dhrystone objects with every call in place")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
