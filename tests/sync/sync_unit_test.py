#!/usr/bin/env python3
"""The folder sync's systemd user unit and the helper it runs.

Usage: sync_unit_test.py verify SOURCE_DIR   systemd-analyze --user verify (77: no systemd-analyze)
       sync_unit_test.py helper SOURCE_DIR   the options the helper builds from a configuration
"""

import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
PREFIX_DIR = "@CMAKE_INSTALL_PREFIX@/lib/arkleto/"


def step_verify(source):
    analyze = shutil.which("systemd-analyze")
    if analyze is None:
        print("SKIPPED: systemd-analyze is missing (Debian package systemd)")
        return SKIP
    unit = open(os.path.join(source, "packaging/systemd/user/arkleto-sync@.service")).read()
    with tempfile.TemporaryDirectory() as temp:
        # The helper from the source tree stands in for the installed one,
        # the source manual page for the packaged one.
        text = unit.replace(PREFIX_DIR, os.path.join(source, "packaging/systemd") + "/")
        copy = os.path.join(temp, "arkleto-sync@office.service")
        with open(copy, "w") as f:
            f.write(text)
        man1 = os.path.join(temp, "man", "man1")
        os.makedirs(man1)
        shutil.copy(os.path.join(source, "packaging/man/arkleto-cli.1"), man1)
        runtime = os.path.join(temp, "runtime")
        os.mkdir(runtime, 0o700)
        env = dict(os.environ, MANPATH=os.path.join(temp, "man"), XDG_RUNTIME_DIR=runtime)
        result = subprocess.run([analyze, "--user", "verify", copy], capture_output=True,
                                text=True, timeout=60, env=env, cwd=temp)
        output = (result.stdout + result.stderr).strip()
        if result.returncode != 0 or output:
            print("FAIL: systemd-analyze --user verify:", output or result.returncode)
            return 1
    return 0


# (configuration, expected arguments or None for a refusal with exit 2)
HELPER_CASES = [
    ({"PRINTER": "10.0.0.5:2121", "BOX": "SCAN01", "FOLDER": "/srv/in box"},
     ["sync", "10.0.0.5:2121", "SCAN01", "--to", "/srv/in box", "--watch"]),
    ({"PRINTER": "p", "BOX": "B", "FOLDER": "/f", "INTERVAL": "30", "REMOVE_AFTER_COPY": "yes",
      "PASSWORD_FILE": "/home/me/pw file"},
     ["--password-file", "/home/me/pw file", "sync", "p", "B", "--to", "/f", "--watch",
      "--interval", "30", "--remove-after-copy"]),
    ({"PRINTER": "p", "BOX": "B", "FOLDER": "/f", "INTERVAL": "", "REMOVE_AFTER_COPY": "no"},
     ["sync", "p", "B", "--to", "/f", "--watch"]),
    ({"PRINTER": "p", "BOX": "$(touch x)", "FOLDER": "/f"},
     ["sync", "p", "$(touch x)", "--to", "/f", "--watch"]),
    ({"PRINTER": "p", "BOX": "B"}, None),
    ({"PRINTER": "p", "BOX": "B", "FOLDER": "/f", "REMOVE_AFTER_COPY": "yes",
      "REMOVE_VERIFY": "yes"},
     ["sync", "p", "B", "--to", "/f", "--watch", "--remove-after-copy", "--remove-verify"]),
    ({"PRINTER": "p", "BOX": "B", "FOLDER": "/f", "REMOVE_AFTER_COPY": "maybe"}, None),
    ({"PRINTER": "p", "BOX": "B", "FOLDER": "/f", "REMOVE_VERIFY": "perhaps"}, None),
    ({"PRINTER": "p", "BOX": "B", "FOLDER": "/f", "OCR": "yes", "OCR_LANG": "eng+deu"},
     ["sync", "p", "B", "--to", "/f", "--watch", "--ocr", "--ocr-lang", "eng+deu"]),
    ({"PRINTER": "p", "BOX": "B", "FOLDER": "/f", "OCR": "no", "OCR_LANG": ""},
     ["sync", "p", "B", "--to", "/f", "--watch"]),
    ({"PRINTER": "p", "BOX": "B", "FOLDER": "/f", "OCR": "sometimes"}, None),
    ({"PRINTER": "p", "BOX": "B", "FOLDER": "/f", "OCR_LANG": "deu"}, None),
]


def step_helper(source):
    failures = 0
    with tempfile.TemporaryDirectory() as temp:
        helper = os.path.join(temp, "arkleto-sync")
        shutil.copy(os.path.join(source, "packaging/systemd/arkleto-sync"), helper)
        fake = os.path.join(temp, "arkleto-cli")
        with open(fake, "w") as f:
            f.write('#!/bin/sh\nfor a in "$@"; do printf "%s\\n" "$a"; done\n')
        os.chmod(fake, 0o755)
        for config, expected in HELPER_CASES:
            env = {"PATH": "/usr/bin:/bin"}
            env.update(config)
            result = subprocess.run([helper], capture_output=True, text=True, env=env,
                                    timeout=30, cwd=temp)
            if expected is None:
                ok = result.returncode == 2 and result.stderr
            else:
                ok = result.returncode == 0 and result.stdout.splitlines() == expected
            if not ok:
                failures += 1
                print("FAIL:", config, "->", result.returncode, result.stdout, result.stderr)
        if os.path.exists(os.path.join(temp, "x")):
            failures += 1
            print("FAIL: a configuration value ran as a command")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("verify", "helper"):
        print(__doc__)
        sys.exit(2)
    source_dir = os.path.abspath(sys.argv[2])
    sys.exit(step_verify(source_dir) if sys.argv[1] == "verify" else step_helper(source_dir))
