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

    tools/hot_functions.py BUILD > ORDER              print the list of this machine
    tools/hot_functions.py BUILD --update ORDER       rewrite ORDER, keeping the names
                                                      that other CPUs pick
    tools/hot_functions.py BUILD --check ORDER        exit 1 if ORDER is stale

BUILD is a build directory of revori (with lld, not sanitized); the peer answering the run is
BUILD's build of bench/startup/peer.c, bench/startup/startup_peer (-DREVORI_BENCH=ON) or else
tests/hot_path/hot_path_peer (a build with the tests), unless --peer names another. The
program's own functions (C++ names: ours and the C++ runtime's) must be exactly those of the
order. glibc's C functions depend on the CPU: those of this run must all be in the order, which
may also hold the other CPUs' choices of the same functions. Exit status 77 (with a message)
when this machine cannot trace a run: not x86-64, or ptrace refused.
"""
import argparse
import bisect
import ctypes
import os
import re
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
            if not addresses:
                os.kill(child, 9)
                os.waitpid(child, 0)
                raise OSError(ctypes.get_errno(), "ptrace refused: " + os.strerror(ctypes.get_errno()))
            break
        addresses.add(registers.rip)
        libc.ptrace(PTRACE_SINGLESTEP, child, None, None)
        _, status = os.waitpid(child, 0)
        if os.WIFEXITED(status) or os.WIFSIGNALED(status):
            return addresses
    os.kill(child, 9)
    os.waitpid(child, 0)
    sys.exit("the traced run did not end")


def functions_run(build, peer_program):
    """The functions of one run of the build's revori against the peer."""
    binary = os.path.join(build, "src", "revori")
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "kiv.sock")
        peer = subprocess.Popen([peer_program, path])
        try:
            # Up to 30 s for the peer to listen: a busy machine may take seconds to start it.
            for _ in range(1500):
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


# glibc's choices by CPU: a string function's variants (__memchr_evex, __memchr_avx2, ...) and
# the vendor probes with what only they call.
CPU_VARIANT = re.compile(
    r"^(__\w+?)_(sse2|sse4|ssse3|avx|evex|erms|unaligned|aligned|rtm)\w*$")
VENDOR_HELPER = re.compile(
    r"^(handle_(amd|intel|zhaoxin)|intel_check_word|get_common_cache_info)(\.constprop\.\d+)?$")


def is_program_function(name):
    """Ours and the C++ runtime's: C++ names and static constructors, the same on every CPU."""
    return name.startswith(("_Z", "_GLOBAL__"))


def cpu_family(name):
    """The function that a CPU-dependent name is a variant of, or None."""
    if VENDOR_HELPER.match(name):
        return "vendor"
    match = CPU_VARIANT.match(name)
    return match.group(1) if match else None


def other_cpu_names(order, run, known):
    """Names of `order` that other CPUs would run in place of this run's: variants of the same
    string functions and the vendor probes, still defined by the build."""
    families = {cpu_family(name) for name in run} | {"vendor"}
    return {name for name in order
            if name not in run and name in known and cpu_family(name) in families}


def read_order(path):
    with open(path) as f:
        return {line.strip() for line in f if line.strip()}


def default_peer(build):
    """The build's peer: the benchmarks' if it has them, else the tests'."""
    bench_peer = os.path.join(build, "bench", "startup", "startup_peer")
    if os.path.exists(bench_peer):
        return bench_peer
    return os.path.join(build, "tests", "hot_path", "hot_path_peer")


def can_trace():
    return os.uname().machine == "x86_64"


def main():
    parser = argparse.ArgumentParser(description="The functions one run of revori executes.")
    parser.add_argument("build")
    parser.add_argument("--peer", help="the peer program (default: BUILD's build of peer.c)")
    action = parser.add_mutually_exclusive_group()
    action.add_argument("--check", metavar="ORDER", help="exit 1 if ORDER is stale")
    action.add_argument("--update", metavar="ORDER", help="rewrite ORDER")
    arguments = parser.parse_args()
    peer = arguments.peer or default_peer(arguments.build)
    if not can_trace():
        print(f"skipped: the tracer reads x86-64 registers, this is {os.uname().machine}")
        sys.exit(77)
    try:
        run, known = functions_run(arguments.build, peer)
    except OSError as error:
        print(f"skipped: cannot trace a run here: {error}")
        sys.exit(77)
    run.update(name for name in VENDOR_PROBES if name in known)

    if arguments.check:
        order = read_order(arguments.check)
        problems = []
        # A CPU other than the one the order was made on picks other variants of glibc's string
        # functions: the order is stale only when it holds no variant of such a function at all.
        order_families = {cpu_family(name) for name in order} - {None}
        for name in sorted(run - order):
            if cpu_family(name) in order_families:
                print(f"note: this CPU runs {name}, another variant than the order's")
                continue
            problems.append(f"  runs but is not in the order: {name}")
        for name in sorted(order - run - other_cpu_names(order, run, known)):
            problems.append(f"  in the order but not run: {name}")
        if problems:
            print(f"{arguments.check} is stale:")
            print("\n".join(problems))
            peer = f" --peer {arguments.peer}" if arguments.peer else ""
            print(f"regenerate it: tools/hot_functions.py {arguments.build}{peer} "
                  f"--update {arguments.check}")
            sys.exit(1)
        print(f"{arguments.check} lists the {len(run)} functions of a run")
        return
    if arguments.update:
        run |= other_cpu_names(read_order(arguments.update), run, known)
        with open(arguments.update, "w") as f:
            f.write("\n".join(sorted(run)) + "\n")
        return
    # By name, so that the file changes little from one build to the next.
    print("\n".join(sorted(run)))


if __name__ == "__main__":
    main()
