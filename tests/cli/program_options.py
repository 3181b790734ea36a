#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The kavrolen-cli program itself: the options before the command, every
command's --help, and the exit codes of wrong combinations.

    program_options.py PROGRAM
"""
import os
import subprocess
import sys
import tempfile


def run(program, *args, stdin=None):
    done = subprocess.run([program, *args], capture_output=True, text=True, check=False,
                          input=stdin)
    return done.returncode, done.stdout, done.stderr


def main():
    program = sys.argv[1]
    failures = []

    def expect(condition, what):
        if not condition:
            failures.append(what)

    # Every command's help: its usage, its options and at least one example.
    commands = ("list", "tree", "report", "capture", "decode", "check", "watch", "diff")
    for command in commands:
        code, out, err = run(program, command, "--help")
        expect(code == 0 and out.startswith(f"Usage: kavrolen-cli") and command in out.split("\n")[0],
               f"{command} --help: exit {code}, {out[:80]!r}, stderr {err[:200]!r}")
        expect("Examples:" in out, f"{command} --help has no examples")
    # The documents the help texts name are the installed copies of docs/ (the
    # packages carry no source tree): each one's source is there, and no help
    # text points into docs/ itself.
    installed = "/usr/share/doc/kavrolen-cli/"
    sources = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs")
    for command in ("",) + commands:
        _, out, _ = run(program, *([command] if command else []), "--help")
        expect("docs/" not in out, f"{command} --help names a file of the source tree")
        for word in out.replace("(", " ").replace(")", " ").split():
            if not word.startswith(installed):
                continue
            named = word[len(installed):].rstrip(".,")
            source = named.removesuffix(".gz").replace("examples/", "samples/", 1)
            expect(os.path.isfile(os.path.join(sources, source)),
                   f"{command} --help names {word}, but docs/ holds no {source}")

    # The usage at the top of a command's help names every selector the command
    # takes (a usage error shows the same lines).
    selectors = ("-s", "-d", "--serial", "--name", "--class")
    for command in ("list", "tree", "report", "capture", "check"):
        _, out, _ = run(program, command, "--help")
        usage = out.split("\n\n")[0].replace("[", " ").replace("]", " ").split()
        missing = [option for option in selectors if option not in usage]
        expect(not missing, f"{command} --help: the usage names no {', '.join(missing)}")
    code, out, _ = run(program, "--help")
    expect(code == 0 and all(c in out for c in ("list", "tree", "report", "capture", "decode")),
           "--help does not name every command")

    # Wrong combinations: one message naming the fault, the usage, exit 2.
    usage_errors = [
        (("--demo", "--simulate", "x.json", "list"), "choose one stack"),
        (("--simulate", "x.json", "--demo", "list"), "choose one stack"),
        (("--demo", "--demo", "list"), "choose one stack"),
        (("--demo", "report", "1", "-o", "-"), "-o needs a file name"),
        (("--demo", "report", "1", "--lf", "-o", "r.txt"), "--lf and --crlf are for stdout"),
        (("decode", "--lf", "--crlf"), "--lf and --crlf exclude each other"),
        (("--demo", "frobnicate"), "unknown command 'frobnicate'"),
        (("diff", "--decode", "a.hex"), "--decode needs two files"),
        (("--demo", "diff", "--capture", "a.json", "b.json"), "--simulate and --demo choose"),
    ]
    for args, message in usage_errors:
        code, out, err = run(program, *args)
        expect(code == 2 and message in err and "Usage: kavrolen-cli" in err and out == "",
               f"{' '.join(args)}: exit {code}, stderr {err[:120]!r}")

    # An empty file name names no file, and an option that takes one value
    # takes it once: a usage error before anything is read or written.
    # Standard input holds a device descriptor, so a command that read it
    # would write its report.
    with tempfile.TemporaryDirectory() as folder:
        first, second = os.path.join(folder, "a"), os.path.join(folder, "b")
        refused = [
            (("decode", ""), "an empty file name"),
            (("decode", "--lf", ""), "an empty file name"),
            (("check", "--decode", ""), "--decode needs a file"),
            (("check", "--decode", "", "--json"), "--decode needs a file"),
            (("--simulate", "", "list"), "--simulate needs a fixture file"),
            (("--simulate=", "list"), "--simulate needs a fixture file"),
            (("--demo", "report", "1", "-o", first, "-o", second), "-o is given twice"),
            (("--demo", "report", "1", "--output", first, "-o", second), "-o is given twice"),
            (("check", "--decode", "-", "--speed", "high", "--speed", "low"),
             "--speed is given twice"),
            (("check", "--decode", "-", "--decode", "-"), "--decode is given twice"),
            (("--demo", "list", "-s", "1:", "-s", "2:"), "-s is given twice"),
            (("--demo", "tree", "-d", "5a17:", "--id=5a17:"), "-d is given twice"),
            (("--demo", "check", "all", "-d", "5a17:", "-d", ":0001"), "-d is given twice"),
            (("decode", "-", "--ihex", "--at", "0", "--at", "0x10", "--length", "4"),
             "--at is given twice"),
            (("check", "--decode", "-", "--srec", "--at", "0", "--length", "4", "--length", "8"),
             "--length is given twice"),
        ]
        for args, message in refused:
            code, out, err = run(program, *args, stdin="12 01 00 02 00 00 00 40 56 4B 01 00 "
                                 "00 01 01 02 03 01\n")
            expect(code == 2 and message in err and "Usage: kavrolen-cli" in err and out == "",
                   f"{' '.join(args)!r}: exit {code}, stdout {out[:60]!r}, stderr {err[:120]!r}")
        expect(os.listdir(folder) == [], f"files written: {os.listdir(folder)}")

    # Nothing matching: one line naming what was asked for, exit 1.
    code, out, err = run(program, "--demo", "report", "-d", ":ffff")
    expect(code == 1 and err == "kavrolen-cli: report: nothing matches -d :ffff (11 devices found)\n"
           and out == "", f"report -d :ffff: exit {code}, {err!r}")

    # On a pipe, as `kavrolen-cli --demo report 1 | grep 'idVendor$'` reads it:
    # lines end in LF; --crlf gives the report's own CR LF.
    for args, ending in ((("report", "1"), b"\tidVendor\n"), (("report", "1", "--crlf"), b"\tidVendor\r\n"),
                         (("report", "1", "--lf"), b"\tidVendor\n")):
        done = subprocess.run([program, "--demo", *args], capture_output=True, check=False)
        plain = ending == b"\tidVendor\n"
        expect(done.returncode == 0 and ending in done.stdout and (b"\r" not in done.stdout) == plain,
               f"{' '.join(args)}: exit {done.returncode}, line ends {done.stdout[:60]!r}")

    for failure in failures:
        print("FAILED:", failure)
    print(f"{len(failures)} failed" if failures else "all passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
