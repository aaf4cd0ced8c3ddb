#!/usr/bin/env python3
"""Lists the functions that one run of `revori focus left` executes, for the linker to place
side by side (src/hot-path.order).

A run of revori executes few instructions, but they lie in many places of a static binary: our
code, the C++ runtime's, and glibc's start-up and string functions. Every 64 KiB of text that a
run enters costs it a page fault, and page faults, not instructions, are most of what a run
costs. Gathered at the start of the text, the functions of a run fit in a few such windows.

The run is traced one instruction at a time (ptrace), on this machine's CPU, so the list holds
the string functions glibc picks for it; glibc's probes of the other CPU vendors are added, so
that the list does not depend on where it was made more than it must.

    bench/startup/hot_functions.py BUILD > src/hot-path.order     (BUILD with -DREVORI_BENCH=ON)
"""
import bisect
import ctypes
import os
import subprocess
import sys
import tempfile
import time

REQUEST_ARGS = ["focus", "left"]
# glibc's start-up asks the CPU about itself through the probe of its vendor.
VENDOR_PROBES = ["handle_amd", "handle_intel", "handle_zhaoxin"]
# A bound on the traced run: revori takes about 50,000 instructions; a runaway takes no more.
STEP_LIMIT = 5_000_000

PTRACE_TRACEME = 0
PTRACE_SINGLESTEP = 9
PTRACE_GETREGS = 12


class Registers(ctypes.Structure):
    """struct user_regs_struct of x86-64."""
    _fields_ = [(name, ctypes.c_ulonglong) for name in (
        "r15 r14 r13 r12 rbp rbx r11 r10 r9 r8 rax rcx rdx rsi rdi orig_rax rip cs eflags rsp "
        "ss fs_base gs_base ds es fs gs").split()]


def function_symbols(binary):
    """(start, end, name) of every function symbol with a size, by address."""
    out = subprocess.run(["nm", "--defined-only", "--print-size", "--numeric-sort", binary],
                         capture_output=True, text=True, check=True).stdout
    functions = []
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 4 and parts[2] in "tTiW":
            start, size = int(parts[0], 16), int(parts[1], 16)
            functions.append((start, start + size, parts[3]))
    return functions


def traced_addresses(argv, env):
    """Every instruction address the program executes, stepping it with ptrace."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.ptrace.restype = ctypes.c_long
    libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
    child = os.fork()
    if child == 0:
        libc.ptrace(PTRACE_TRACEME, 0, None, None)
        os.execve(argv[0], argv, env)
    os.waitpid(child, 0)
    registers = Registers()
    addresses = set()
    for _ in range(STEP_LIMIT):
        if libc.ptrace(PTRACE_GETREGS, child, None, ctypes.byref(registers)) != 0:
            break
        addresses.add(registers.rip)
        libc.ptrace(PTRACE_SINGLESTEP, child, None, None)
        _, status = os.waitpid(child, 0)
        if os.WIFEXITED(status) or os.WIFSIGNALED(status):
            return addresses
    os.kill(child, 9)
    os.waitpid(child, 0)
    sys.exit("the traced run did not end")


def functions_run(build):
    """The functions of one run of the build's revori against the build's startup_peer."""
    binary = os.path.join(build, "src", "revori")
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "kiv.sock")
        peer = subprocess.Popen([os.path.join(build, "bench", "startup", "startup_peer"), path])
        try:
            for _ in range(100):
                if os.path.exists(path):
                    break
                time.sleep(0.02)
            addresses = traced_addresses([binary, *REQUEST_ARGS], {"XDG_RUNTIME_DIR": directory})
        finally:
            peer.kill()
            peer.wait()
    functions = function_symbols(binary)
    starts = [start for start, _, _ in functions]
    run = set()
    for address in addresses:
        index = bisect.bisect_right(starts, address) - 1
        if index >= 0 and address < functions[index][1]:
            run.add(functions[index][2])
    return run, {name for _, _, name in functions}


def main():
    run, known = functions_run(sys.argv[1])
    run.update(name for name in VENDOR_PROBES if name in known)
    # By name, so that the file changes little from one build to the next.
    print("\n".join(sorted(run)))


if __name__ == "__main__":
    main()
