#!/usr/bin/env python3
"""Checks of what the Debian package and the install rules deliver.

    package_test.py build     BUILD_DIR CPACK     makes the package, extracts it
    package_test.py contents  BUILD_DIR VERSION   files, links, fields, a run
    package_test.py units     BUILD_DIR           systemd-analyze verify
    package_test.py lintian   BUILD_DIR           no lintian error
    package_test.py manpages  BUILD_DIR           render cleanly, name every option
    package_test.py completion SOURCE PROGRAM      completes what the program takes
    package_test.py wrapper   SOURCE              the helper the units run
    package_test.py kubernetes SOURCE PROGRAM      the example CronJob manifest

The package goes to BUILD_DIR/packaging-test/; the later steps read it from
there. A step whose tools are missing exits with 77 (skipped).
"""

import gzip
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

SKIP = 77
PACKAGE = "arkleto"
# Every program reachable from /usr/bin has a manual page of the same name.
LINKED_PROGRAMS = ("arkleto-cli", "arkmfp")
OPTIONAL_LINKED_PROGRAMS = ("arkleto",)
# What the program folder always holds, and what it holds once built.
PROGRAM_FOLDER_FILES = ("arkleto-cli", "arkmfp", "arkleto-backup", "libarkres.so",
                        "libcifra.so")
# The program settings file is a conffile; the program folder links to it.
SETTINGS_FILE = "/etc/arkleto/Arkleto.ini"
OPTIONAL_PROGRAM_FOLDER_FILES = ("arkleto", "viewlet", "libfoliant.so", "libslimdoc.so")
UNITS = ("arkleto-backup@.service", "arkleto-backup@.timer")

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def finish():
    for message in failures:
        print("FAIL:", message)
    return 1 if failures else 0


def skip(why):
    print("SKIPPED:", why)
    return SKIP


def run(args, timeout=60, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, timeout=timeout, **kwargs)


def work_dir(build_dir):
    return os.path.join(build_dir, "packaging-test")


def find_deb(build_dir):
    folder = work_dir(build_dir)
    if not os.path.isdir(folder):
        return None
    debs = [f for f in os.listdir(folder) if f.endswith(".deb")]
    return os.path.join(folder, debs[0]) if len(debs) == 1 else None


def scratch_root(build_dir):
    return os.path.join(work_dir(build_dir), "root")


# --- build -------------------------------------------------------------------

def step_build(build_dir, cpack):
    for tool, package in (("dpkg-deb", "dpkg"), ("dpkg", "dpkg"), ("dpkg-shlibdeps", "dpkg-dev")):
        if not shutil.which(tool):
            return skip("%s is missing (Debian package %s)" % (tool, package))
    if not os.path.exists(cpack):
        return skip("cpack is missing")
    folder = work_dir(build_dir)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    started = time.monotonic()
    made = run([cpack, "-G", "DEB", "--config", os.path.join(build_dir, "CPackConfig.cmake"),
                "-B", folder], timeout=600, cwd=build_dir)
    seconds = time.monotonic() - started
    if not check(made.returncode == 0, "cpack failed:\n" + made.stdout + made.stderr):
        return finish()
    deb = find_deb(build_dir)
    if not check(deb is not None, "cpack made no single .deb in " + folder):
        return finish()
    print("package %s: %.0f KiB, made in %.1f s" % (os.path.basename(deb),
                                                    os.path.getsize(deb) / 1024, seconds))
    extracted = run(["dpkg", "-x", deb, scratch_root(build_dir)])
    check(extracted.returncode == 0, "dpkg -x failed: " + extracted.stderr)
    return finish()


def need_package(build_dir):
    deb = find_deb(build_dir)
    if deb is None or not os.path.isdir(scratch_root(build_dir)):
        return None
    return deb


# --- contents ----------------------------------------------------------------

def control_fields(deb):
    out = run(["dpkg-deb", "-f", deb]).stdout
    fields = {}
    for line in out.splitlines():
        match = re.match(r"^([A-Za-z-]+): ?(.*)$", line)
        if match:
            fields[match.group(1)] = match.group(2)
    return fields


def check_fields(deb, version):
    fields = control_fields(deb)
    arch = run(["dpkg", "--print-architecture"]).stdout.strip()
    expected = {"Package": PACKAGE, "Version": version + "-1", "Architecture": arch,
                "Section": "utils", "Priority": "optional"}
    for name, value in expected.items():
        check(fields.get(name) == value,
              "field %s is %r, expected %r" % (name, fields.get(name), value))
    depends = fields.get("Depends", "")
    # Computed from the programs' libraries, not written by hand.
    for library in ("libc6", "libstdc++6"):
        check(re.search(r"\b%s \(>= " % re.escape(library), depends),
              "Depends lacks a versioned %s: %r" % (library, depends))
    for library in ("libtesseract5", "libpoppler-cpp0v5", "libqpdf29"):
        check(re.search(r"\b%s\b" % re.escape(library), depends),
              "Depends lacks %s: %r" % (library, depends))
    recommends = fields.get("Recommends", "")
    check("tesseract-ocr-eng" in recommends.split(", "),
          "Recommends lacks the English trained data: %r" % recommends)
    check(re.match(r"^.+ <[^@\s]+@[^@\s]+>$", fields.get("Maintainer", "")),
          "Maintainer is not NAME <ADDRESS>: %r" % fields.get("Maintainer"))
    with tempfile.TemporaryDirectory() as temp:
        run(["dpkg-deb", "-e", deb, temp])
        conffiles = os.path.join(temp, "conffiles")
        listed = open(conffiles).read().split() if os.path.exists(conffiles) else []
        check(listed == [SETTINGS_FILE], "conffiles lists %s" % listed)


def check_member_modes(deb):
    listing = run(["dpkg-deb", "-c", deb]).stdout.splitlines()
    check(listing, "dpkg-deb -c lists nothing")
    for line in listing:
        parts = line.split(None, 5)
        mode, owner, path = parts[0], parts[1], parts[5]
        check(owner == "root/root", "%s is owned by %s" % (path, owner))
        if mode[0] == "l":
            continue  # a link's own mode means nothing
        check(mode[5] != "w" and mode[8] != "w", "%s is writable by others: %s" % (path, mode))
        if mode[0] == "d":
            check(mode == "drwxr-xr-x", "directory %s has mode %s" % (path, mode))


def elf_files(root):
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            with open(path, "rb") as f:
                if f.read(4) == b"\x7fELF":
                    yield path


def check_elf_files(root, build_dir):
    readelf = shutil.which("readelf")
    build_bytes = os.path.realpath(build_dir).encode()
    for path in elf_files(root):
        relative = os.path.relpath(path, root)
        with open(path, "rb") as f:
            check(build_bytes not in f.read(), "%s names the build folder" % relative)
        if not readelf:
            continue
        sections = run([readelf, "-S", "-W", path]).stdout
        check(".debug_info" not in sections, "%s is not stripped" % relative)
        dynamic = run([readelf, "-d", "-W", path]).stdout
        for match in re.finditer(r"\((?:RUNPATH|RPATH)\).*\[(.*)\]", dynamic):
            check(match.group(1) == "$ORIGIN",
                  "%s searches libraries in %s" % (relative, match.group(1)))


def check_gzip_made_with_9n(path, relative):
    with open(path, "rb") as f:
        header = f.read(10)
    check(header[:2] == b"\x1f\x8b", relative + " is not gzip")
    # gzip -n: no file name (flag bit 3) and no time stamp; -9: XFL 2.
    check(header[3] & 0x08 == 0, relative + " holds a file name (not gzip -n)")
    check(header[4:8] == b"\0\0\0\0", relative + " holds a time stamp (not gzip -n)")
    check(header[8] == 2, relative + " is not compressed with gzip -9")


def check_program_folder(root, build_dir):
    folder = os.path.join(root, "usr/lib/arkleto")
    built = os.path.join(build_dir, "bin")
    wanted = list(PROGRAM_FOLDER_FILES)
    wanted += [f for f in OPTIONAL_PROGRAM_FOLDER_FILES if os.path.exists(os.path.join(built, f))]
    for name in wanted:
        path = os.path.join(folder, name)
        if not check(os.path.isfile(path) and not os.path.islink(path),
                     "/usr/lib/arkleto/%s is missing" % name):
            continue
        if not name.startswith("lib"):
            mode = stat.S_IMODE(os.stat(path).st_mode)
            check(mode == 0o755, "/usr/lib/arkleto/%s has mode %o" % (name, mode))

    link = os.path.join(folder, "Arkleto.ini")
    check(os.path.islink(link) and os.readlink(link) == SETTINGS_FILE,
          "/usr/lib/arkleto/Arkleto.ini is not a link to " + SETTINGS_FILE)
    settings = os.path.join(root, SETTINGS_FILE[1:])
    if check(os.path.isfile(settings) and not os.path.islink(settings),
             SETTINGS_FILE + " is missing"):
        check(stat.S_IMODE(os.stat(settings).st_mode) == 0o644, SETTINGS_FILE + " is not 644")
        check(open(settings).read() == open(os.path.join(built, "Arkleto.ini")).read(),
              SETTINGS_FILE + " differs from the built program settings file")


def linked_programs(build_dir):
    programs = list(LINKED_PROGRAMS)
    programs += [p for p in OPTIONAL_LINKED_PROGRAMS
                 if os.path.exists(os.path.join(build_dir, "bin", p))]
    return programs


def check_links_and_pages(root, build_dir, version):
    programs = linked_programs(build_dir)
    bin_dir = os.path.join(root, "usr/bin")
    present = sorted(os.listdir(bin_dir)) if os.path.isdir(bin_dir) else []
    check(present == sorted(programs), "/usr/bin holds %s, expected %s" % (present, sorted(programs)))
    for program in programs:
        link = os.path.join(bin_dir, program)
        if not check(os.path.islink(link), "/usr/bin/%s is not a link" % program):
            continue
        target = os.readlink(link)
        check(target == "../lib/arkleto/" + program,
              "/usr/bin/%s points to %s" % (program, target))
        resolved = os.path.realpath(link)
        check(resolved.startswith(os.path.realpath(root) + os.sep) and
              os.access(resolved, os.X_OK), "/usr/bin/%s does not reach a program" % program)

    man_dir = os.path.join(root, "usr/share/man/man1")
    pages = sorted(os.listdir(man_dir)) if os.path.isdir(man_dir) else []
    check(pages == sorted(p + ".1.gz" for p in programs),
          "manual pages %s do not match the programs %s" % (pages, programs))
    for page in pages:
        path = os.path.join(man_dir, page)
        check_gzip_made_with_9n(path, page)
        text = gzip.open(path, "rt").read()
        check(re.search(r'^\.TH \S+ 1 .*"Arkleto %s"' % re.escape(version), text, re.M),
              page + " does not carry the version " + version)


def check_files(root, version):
    expected = [
        "usr/share/bash-completion/completions/arkleto-cli",
        "usr/share/doc/arkleto/copyright",
        "usr/share/doc/arkleto/changelog.Debian.gz",
        "usr/share/doc/arkleto/examples/backup.conf",
        "usr/share/doc/arkleto/examples/printers.ini",
        "usr/share/doc/arkleto/examples/arkleto-backup-cronjob.yaml",
        "usr/lib/sysusers.d/arkleto.conf",
    ]
    for flavour in ("system", "user"):
        expected += ["usr/lib/systemd/%s/%s" % (flavour, unit) for unit in UNITS]
    for relative in expected:
        path = os.path.join(root, relative)
        if check(os.path.isfile(path), "/%s is missing" % relative):
            check(stat.S_IMODE(os.stat(path).st_mode) == 0o644,
                  "/%s is not mode 644" % relative)

    changelog = os.path.join(root, "usr/share/doc/arkleto/changelog.Debian.gz")
    if os.path.isfile(changelog):
        check_gzip_made_with_9n(changelog, "changelog.Debian.gz")
        first = gzip.open(changelog, "rt").readline()
        check(first.startswith("%s (%s-1) " % (PACKAGE, version)),
              "changelog.Debian starts with %r" % first)

    for flavour in ("system", "user"):
        path = os.path.join(root, "usr/lib/systemd", flavour, UNITS[0])
        if not os.path.isfile(path):
            continue
        text = open(path).read()
        check("@CMAKE" not in text, "%s service keeps a placeholder" % flavour)
        starts = re.findall(r"^ExecStart=(\S+)", text, re.M)
        check(starts == ["/usr/lib/arkleto/arkleto-backup"],
              "%s service starts %s" % (flavour, starts))
        # A permanent warning must not fail the unit every night.
        check(re.search(r"^SuccessExitStatus=3$", text, re.M),
              "%s service does not take exit code 3 as success" % flavour)

    # The shipped example runs as installed: its BASEDIR is made by the
    # system service, its BOOK's folder is in the package, and the example
    # book beside it names every printer it counts.
    example = os.path.join(root, "usr/share/doc/arkleto/examples/backup.conf")
    unit = os.path.join(root, "usr/lib/systemd/system", UNITS[0])
    if os.path.isfile(example) and os.path.isfile(unit):
        conf = dict(re.findall(r"^([A-Z_]+)=(.*)$", open(example).read(), re.M))
        folders = re.findall(r"^StateDirectory=(.*)$", open(unit).read(), re.M)
        made = ["/var/lib/" + word for line in folders for word in line.split()]
        check(conf.get("BASEDIR") in made,
              "the example's BASEDIR %s is not made by %s" % (conf.get("BASEDIR"), made))
        book = conf.get("BOOK", "")
        check(os.path.isdir(os.path.join(root, os.path.dirname(book).lstrip("/"))),
              "the package holds no %s for the example's BOOK" % os.path.dirname(book))
    book = os.path.join(root, "usr/share/doc/arkleto/examples/printers.ini")
    if os.path.isfile(book):
        text = open(book).read()
        count = re.search(r"^MFP\.Count=(\d+)$", text, re.M)
        check(count and int(count.group(1)) > 0, "the example book counts no printer")
        for n in range(int(count.group(1)) if count else 0):
            check(re.search(r"^MFP%d\.Name=\S" % n, text, re.M) and
                  re.search(r"^MFP%d\.IP=\S" % n, text, re.M),
                  "the example book lacks entry %d" % n)


def check_desktop_files(root):
    folder = os.path.join(root, "usr/share/applications")
    if not os.path.isdir(folder):
        return
    validate = shutil.which("desktop-file-validate")
    for name in os.listdir(folder):
        if name.endswith(".desktop") and validate:
            result = run([validate, os.path.join(folder, name)])
            check(result.returncode == 0 and not result.stdout.strip(),
                  "desktop-file-validate %s: %s" % (name, result.stdout + result.stderr))


def wait_for_file(path, process, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and process.poll() is None:
        if os.path.exists(path):
            return True
        time.sleep(0.05)
    return os.path.exists(path)


def check_installed_programs_run(root):
    """The packaged arkmfp serves two boxes; the packaged arkleto-cli lists
    them through the /usr/bin links, with the packaged settings and texts,
    and the units' helper backs the printer up as a timer would."""
    if not all(os.access(os.path.join(root, p), os.X_OK) for p in
               ("usr/bin/arkmfp", "usr/bin/arkleto-cli", "usr/lib/arkleto/arkleto-backup")):
        return  # already reported as missing
    with tempfile.TemporaryDirectory() as temp:
        # A copy of the root whose settings link, absolute as installed,
        # stays inside it.
        root = shutil.copytree(root, os.path.join(temp, "root"), symlinks=True)
        link = os.path.join(root, "usr/lib/arkleto/Arkleto.ini")
        if os.path.islink(link):
            os.unlink(link)
            os.symlink("../../../" + SETTINGS_FILE[1:], link)
        server_path = os.path.join(root, "usr/bin/arkmfp")
        cli_path = os.path.join(root, "usr/bin/arkleto-cli")
        helper = os.path.join(root, "usr/lib/arkleto/arkleto-backup")
        printer = os.path.join(temp, "printer")
        for box in ("PUBLIC", "SCAN01"):
            os.makedirs(os.path.join(printer, box))
        with open(os.path.join(printer, "SCAN01", "page.jpg"), "wb") as f:
            f.write(b"\xff\xd8" + bytes(range(256)) * 64)
        env = {"PATH": "/usr/bin:/bin", "HOME": temp, "TMPDIR": temp, "LANG": "C.UTF-8"}
        port_file = os.path.join(temp, "port")
        server = subprocess.Popen(
            [server_path, "--root", printer, "--listen", "127.0.0.1:0", "--port-file", port_file,
             "--max-seconds", "60", "--admin-password", "secret"],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
        try:
            if not check(wait_for_file(port_file, server, 10),
                         "the packaged arkmfp did not start: " +
                         (server.stderr.read().decode() if server.poll() is not None else "")):
                return
            address = "127.0.0.1:" + open(port_file).read().strip()
            listed = run([cli_path, "--timeout", "5", "boxes", address], timeout=30, env=env)
            check(listed.returncode == 0 and listed.stdout.split() == ["PUBLIC", "SCAN01"],
                  "the packaged arkleto-cli listed %r (exit %d): %s" %
                  (listed.stdout, listed.returncode, listed.stderr))

            # A configuration as the units read it.
            book = os.path.join(temp, "printers.ini")
            with open(book, "w") as f:
                f.write("[MFP]\nMFP.Count=1\nMFP0.Name=FRONT\nMFP0.IP=%s\n" % address)
            passwords = os.path.join(temp, "passwords")
            os.mkdir(passwords, 0o700)
            with open(os.open(os.path.join(passwords, "FRONT"),
                              os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
                f.write("secret\n")
            base = os.path.join(temp, "sets")
            logs = os.path.join(temp, "logs")
            os.mkdir(base)
            os.mkdir(logs)
            config = {"BASEDIR": base, "BOOK": book, "JOBS": "", "KEEP": "2", "LOG_DIR": logs,
                      "PASSWORD_DIR": passwords}
            backed = run([helper], timeout=60, env=dict(env, **config))
            sets = sorted(os.listdir(base))
            check(backed.returncode == 0 and len(sets) == 1 and sets[0].startswith("FRONT_"),
                  "the units' helper made %s (exit %d): %s%s" %
                  (sets, backed.returncode, backed.stdout, backed.stderr))
            check(os.path.isfile(os.path.join(logs, "FRONT.log")),
                  "the units' helper wrote no log to LOG_DIR")
            if sets:
                verified = run([cli_path, "verify", os.path.join(base, sets[0])], env=env)
                check(verified.returncode == 0, "the set does not verify: " +
                      verified.stdout + verified.stderr)
        finally:
            server.send_signal(signal.SIGTERM)
            try:
                server.wait(timeout=10)
            except subprocess.TimeoutExpired:
                server.kill()
                server.wait()


def step_contents(build_dir, version):
    deb = need_package(build_dir)
    if deb is None:
        return skip("no package (the build step was skipped)")
    root = scratch_root(build_dir)
    check_fields(deb, version)
    check_member_modes(deb)
    check_program_folder(root, build_dir)
    check_links_and_pages(root, build_dir, version)
    check_files(root, version)
    check_elf_files(root, build_dir)
    check_desktop_files(root)
    check_installed_programs_run(root)
    return finish()


# --- units -------------------------------------------------------------------

def step_units(build_dir):
    analyze = shutil.which("systemd-analyze")
    if analyze is None:
        return skip("systemd-analyze is missing (Debian package systemd)")
    deb = need_package(build_dir)
    if deb is None:
        return skip("no package (the build step was skipped)")
    root = scratch_root(build_dir)
    program_dir = "/usr/lib/arkleto/"
    for flavour, scope in (("system", []), ("user", ["--user"])):
        folder = os.path.join(root, "usr/lib/systemd", flavour)
        with tempfile.TemporaryDirectory() as temp:
            # An instance of each unit, whose program is the packaged one in
            # the scratch root and whose manual page is the packaged one.
            copies = []
            for unit in UNITS:
                text = open(os.path.join(folder, unit)).read()
                copy = os.path.join(temp, unit.replace("@.", "@office."))
                with open(copy, "w") as f:
                    f.write(text.replace(program_dir, os.path.join(root, program_dir[1:])))
                copies.append(copy)
            runtime = os.path.join(temp, "runtime")
            os.mkdir(runtime, 0o700)
            env = dict(os.environ, MANPATH=os.path.join(root, "usr/share/man"),
                       XDG_RUNTIME_DIR=runtime)
            result = run([analyze] + scope + ["verify"] + copies, timeout=60, env=env, cwd=temp)
            output = (result.stdout + result.stderr).strip()
            check(result.returncode == 0 and not output,
                  "systemd-analyze %s verify: %s" % (flavour, output))
    return finish()


# --- lintian -----------------------------------------------------------------

def step_lintian(build_dir):
    lintian = shutil.which("lintian")
    if lintian is None:
        return skip("lintian is missing (Debian package lintian)")
    deb = need_package(build_dir)
    if deb is None:
        return skip("no package (the build step was skipped)")
    result = run([lintian, "--allow-root", "--display-info", deb], timeout=600)
    print(result.stdout, end="")
    errors = [line for line in result.stdout.splitlines() if line.startswith("E:")]
    check(not errors, "lintian reports errors:\n" + "\n".join(errors))
    check(errors or result.returncode == 0,
          "lintian failed (exit %d): %s" % (result.returncode, result.stderr))
    return finish()


# --- manual pages ------------------------------------------------------------

def help_options(program, *command):
    """Options a CLI11 help text lists, and its subcommands."""
    text = run([program] + list(command) + ["--help"]).stdout
    options, commands, section = set(), [], None
    for line in text.splitlines():
        if re.match(r"^\S.*:$", line):
            section = line[:-1]
            continue
        match = re.match(r"^  (\S+)", line)
        if not match:
            continue
        if section == "Options":
            options.update(match.group(1).split(","))
        elif section == "Subcommands":
            commands.append(match.group(1))
    return options, commands


def man_text(page):
    """The page's words without roff's font changes and dash escapes."""
    text = re.sub(r"\\f(?:[BIRP]|\(..|\[[^]]*\])", "", open(page).read())
    return re.sub(r"\\[%&]", "", text).replace("\\-", "-")


def step_manpages(build_dir):
    groff = shutil.which("groff")
    if groff is None:
        return skip("groff is missing (Debian package groff-base)")
    folder = os.path.join(build_dir, "packaging/man")
    pages = sorted(f for f in os.listdir(folder) if f.endswith(".1")) if os.path.isdir(folder) else []
    check(pages, "no configured manual pages in " + folder)
    man = shutil.which("man")
    for page in pages:
        path = os.path.join(folder, page)
        result = run([groff, "-man", "-ww", "-z", path])
        check(result.returncode == 0 and not result.stderr,
              "groff warns about %s: %s" % (page, result.stderr))
        if man:
            result = run([man, "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", path],
                         env=dict(os.environ, MANWIDTH="80"))
            check(result.returncode == 0 and not result.stderr,
                  "man warns about %s: %s" % (page, result.stderr))
        name = re.search(r"^\.SH NAME\n(.*)$", open(path).read(), re.M)
        check(name and re.match(r"^%s \\- \S" % re.escape(page[:-2].replace("-", "\\-")),
                                name.group(1)),
              "%s: the NAME line is not 'program \\- summary'" % page)

    # Every option the programs take is documented.
    bin_dir = os.path.join(build_dir, "bin")
    for program in ("arkleto-cli", "arkmfp"):
        page = os.path.join(folder, program + ".1")
        executable = os.path.join(bin_dir, program)
        if not os.path.exists(page) or not os.path.exists(executable):
            continue
        text = man_text(page)
        options, commands = help_options(executable)
        for command in commands:
            check(re.search(r"^\.(?:B|BI|BR|TP)?\s*%s\b" % re.escape(command), text, re.M),
                  "%s.1 does not describe the command %s" % (program, command))
            options |= help_options(executable, command)[0]
        for option in sorted(options):
            check(re.search(r"(?<![\w-])%s(?![\w-])" % re.escape(option), text),
                  "%s.1 does not name the option %s" % (program, option))
    return finish()


# --- completion --------------------------------------------------------------

COMPLETION_DRIVER = r"""
source /usr/share/bash-completion/bash_completion
source "$1"
shift
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
COMP_LINE="$*"
COMP_POINT=${#COMP_LINE}
COMPREPLY=()
_arkleto_cli
printf '%s\n' "${COMPREPLY[@]}"
"""


def complete(script, home, *words):
    result = run(["bash", "--norc", "--noprofile", "-c", COMPLETION_DRIVER, "complete", script,
                  "arkleto-cli"] + list(words),
                 env={"HOME": home, "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                      "USER": os.environ.get("USER", "")})
    check(result.returncode == 0, "completion of %s failed: %s" % (words, result.stderr))
    return [line for line in result.stdout.splitlines() if line]


def step_completion(source_dir, program):
    if not os.path.isfile("/usr/share/bash-completion/bash_completion"):
        return skip("bash-completion is missing (Debian package bash-completion)")
    script = os.path.join(source_dir, "packaging/completion/arkleto-cli")
    with tempfile.TemporaryDirectory() as home:
        # What the program takes is what the completion offers, both ways.
        global_options, commands = help_options(program)
        offered = complete(script, home, "")
        check(sorted(offered) == sorted(commands),
              "commands offered %s, the program has %s" % (sorted(offered), sorted(commands)))
        offered = complete(script, home, "-")
        check(sorted(offered) == sorted(global_options),
              "global options offered %s, the program has %s" %
              (sorted(offered), sorted(global_options)))
        for command in commands:
            options = help_options(program, command)[0]
            offered = complete(script, home, "--quiet", command, "-")
            check(sorted(offered) == sorted(options), "options of %s offered %s, the program has %s"
                  % (command, sorted(offered), sorted(options)))

        # Printers come from the user's address book, which is data: a name
        # that looks like shell code is offered quoted, never run.
        account = run(["id", "-un"]).stdout.strip()
        config = os.path.join(home, ".config/arkleto")
        os.makedirs(config)
        marker = os.path.join(home, "ran")
        with open(os.path.join(config, account + ".ini"), "w") as book:
            book.write("[Other]\nMFP9.IP=elsewhere\n[mfp]\nMFP.Count=3\n"
                       "mfp0.name=MFP1\nMFP0.IP=192.168.1.20\t; front desk\n"
                       "MFP1.Name=$(touch %s)\nMFP1.IP=printer2:2121\r\n"
                       "MFP2.Name=Lab\nMFP2.IP=10.0.0.5\n" % marker)
        cases = [
            (("backup", ""), ["192.168.1.20", "printer2:2121", "10.0.0.5"]),
            (("--timeout", "5", "files", "1"), ["192.168.1.20", "10.0.0.5"]),
            (("restore", "--name", "M"), ["MFP1"]),
            (("backup", "--to", "/tmp", "--name", ""),
             ["MFP1", "\\$\\(touch\\ %s\\)" % marker, "Lab"]),
            (("files", "192.168.1.20", ""), []),
            (("backup-all", "--jobs", ""), []),
        ]
        for words, expected in cases:
            offered = complete(script, home, *words)
            check(offered == expected, "completing %s offered %s, expected %s" %
                  (words, offered, expected))
        check(not os.path.exists(marker), "completion ran a printer name as a command")
    return finish()


# --- the units' helper ---------------------------------------------------------

def step_wrapper(source_dir):
    with tempfile.TemporaryDirectory() as temp:
        helper = os.path.join(temp, "arkleto-backup")
        shutil.copy(os.path.join(source_dir, "packaging/systemd/arkleto-backup"), helper)
        os.chmod(helper, 0o755)
        # A stand-in for the program beside it: one argument a line.
        fake = os.path.join(temp, "arkleto-cli")
        with open(fake, "w") as f:
            f.write('#!/bin/sh\nprintf "%s\\n" "$@"\nprintf "password=%s\\n" '
                    '"${ARKLETO_PASSWORD-unset}"\nexit 3\n')
        os.chmod(fake, 0o755)
        # A link to the helper elsewhere still finds the program beside it.
        link = os.path.join(temp, "elsewhere")
        os.makedirs(link)
        os.symlink(helper, os.path.join(link, "arkleto-backup"))
        base = {"PATH": "/usr/bin:/bin"}
        cases = [
            ({"BASEDIR": "/srv/backups"}, ["backup-all", "--to", "/srv/backups"], 3),
            ({"BASEDIR": "/srv/my backups", "BOOK": "/etc/a b.ini", "JOBS": "4", "KEEP": "7",
              "LOG_DIR": "/var/log/x", "PASSWORD_DIR": "/etc/pw"},
             ["backup-all", "--to", "/srv/my backups", "--book", "/etc/a b.ini", "--jobs", "4",
              "--keep", "7", "--log-dir", "/var/log/x", "--password-dir", "/etc/pw"], 3),
            # Empty entries leave their options out instead of passing "".
            ({"BASEDIR": "/b", "BOOK": "", "JOBS": "", "KEEP": "", "LOG_DIR": "",
              "PASSWORD_DIR": ""}, ["backup-all", "--to", "/b"], 3),
            ({"BASEDIR": "/b", "SHARD": "1/3", "INCREMENTAL": "yes", "FULL": "no",
              "VERIFY_LINKED": "2"},
             ["backup-all", "--to", "/b", "--shard", "1/3", "--incremental", "--verify-linked",
              "2"], 3),
            ({"BASEDIR": "/b", "INCREMENTAL": "true", "FULL": "1", "SHARD": ""},
             ["backup-all", "--to", "/b", "--incremental", "--full"], 3),
            ({"BASEDIR": "/b", "STATUS_FILE": "/var/lib/a/s.json",
              "METRICS_FILE": "/var/lib/a/m.prom"},
             ["backup-all", "--to", "/b", "--status-file", "/var/lib/a/s.json", "--metrics",
              "/var/lib/a/m.prom"], 3),
            ({"BASEDIR": "/b", "ALLOW_NETWORK_FOLDER": "yes"},
             ["backup-all", "--to", "/b", "--allow-network-folder"], 3),
            ({"BASEDIR": "/b", "RETRIES": "4", "RETRY_WAIT": "10"},
             ["backup-all", "--to", "/b", "--retries", "4", "--retry-wait", "10"], 3),
            ({"BASEDIR": "/b", "STATUS_FILE": "", "METRICS_FILE": ""},
             ["backup-all", "--to", "/b"], 3),
            ({"BASEDIR": "/b", "INCREMENTAL": "maybe"}, None, 2),
            # Values are data, never shell code.
            ({"BASEDIR": "/b", "BOOK": "$(id) `id` *"},
             ["backup-all", "--to", "/b", "--book", "$(id) `id` *"], 3),
            ({}, None, 2),
            ({"BASEDIR": ""}, None, 2),
        ]
        for entries, expected_args, expected_code in cases:
            for path in (helper, os.path.join(link, "arkleto-backup")):
                result = run([path], env=dict(base, ARKLETO_PASSWORD="pw", **entries), cwd=temp)
                check(result.returncode == expected_code, "%s: exit %d, expected %d (%s)" %
                      (entries, result.returncode, expected_code, result.stderr))
                if expected_args is None:
                    check(("BASEDIR" in result.stderr or "must be yes or no" in result.stderr)
                          and not result.stdout,
                          "%s: ran the program or gave no reason" % entries)
                    continue
                lines = result.stdout.split("\n")[:-1]
                check(lines == expected_args + ["password=pw"],
                      "%s: ran with %s" % (entries, lines))
    return finish()


# --- the Kubernetes example ---------------------------------------------------

def step_kubernetes(source_dir, program):
    try:
        import yaml
    except ImportError:
        return skip("PyYAML is missing (Debian package python3-yaml)")
    path = os.path.join(source_dir, "packaging/kubernetes/arkleto-backup-cronjob.yaml")
    documents = [d for d in yaml.safe_load_all(open(path)) if d is not None]
    check(len(documents) == 1, "expected one document, found %d" % len(documents))
    cron = documents[0]
    check(cron.get("apiVersion") == "batch/v1" and cron.get("kind") == "CronJob",
          "not a batch/v1 CronJob")
    job = cron["spec"]["jobTemplate"]["spec"]
    pod = job["template"]["spec"]
    check(cron["spec"].get("concurrencyPolicy") == "Forbid",
          "two nights' runs would back up the same printers at once")
    check(job.get("completionMode") == "Indexed", "the job is not Indexed")
    containers = {c["name"]: c for c in pod["containers"]}
    check(list(containers) == ["backup"], "expected one container 'backup'")
    backup = containers["backup"]
    command = backup["command"]
    check(all(isinstance(word, str) for word in command),
          "every word of the command must be a string: %s" % command)
    check(command[0] == "arkleto-cli" and "backup-all" in command, "does not run backup-all")
    after = command[command.index("backup-all") + 1:]

    def value(option):
        check(option in after, "backup-all lacks %s" % option)
        return after[after.index(option) + 1] if option in after else ""

    # The shard count is the number of pods, all running at once.
    shard = re.match(r"^auto/(\d+)$", value("--shard"))
    check(shard, "--shard is not auto/N: %s" % value("--shard"))
    if shard:
        count = int(shard.group(1))
        check(job.get("completions") == count and job.get("parallelism") == count,
              "completions %s and parallelism %s differ from the %d shards" %
              (job.get("completions"), job.get("parallelism"), count))
    # Every option it passes is one the program takes.
    options = help_options(program, "backup-all")[0] | help_options(program)[0]
    for word in command[1:]:
        if word.startswith("-"):
            check(word in options, "the program has no option %s" % word)
    # Book and passwords come from secrets, read only; the sets from a claim.
    volumes = {v["name"]: v for v in pod["volumes"]}
    mounts = {m["mountPath"]: m for m in backup["volumeMounts"]}

    def source_of(folder):
        mount = mounts.get(folder)
        check(mount is not None, "nothing is mounted at %s" % folder)
        return (mount or {}), volumes.get((mount or {}).get("name"), {})

    mount, volume = source_of(os.path.dirname(value("--book")))
    check("secret" in volume and mount.get("readOnly"), "the book is not a read-only secret")
    check(value("--book").endswith(".ini"), "the book is not a settings file")
    mount, volume = source_of(value("--password-dir"))
    check(mount.get("readOnly"), "the password folder is writable by the backup")
    secret_names = [v["secret"]["secretName"] for v in pod["volumes"] if "secret" in v]
    check(any("password" in name for name in secret_names), "no password secret")
    mount, volume = source_of(value("--to"))
    check("persistentVolumeClaim" in volume, "the sets are not on a shared claim")
    # Never root: the printers' answers are untrusted network input.
    security = pod.get("securityContext", {})
    check(security.get("runAsNonRoot") is True and security.get("runAsUser", 0) != 0,
          "the pod may run as root")
    for container in pod.get("initContainers", []) + pod["containers"]:
        context = container.get("securityContext", {})
        check(context.get("allowPrivilegeEscalation") is False,
              "%s may gain privileges" % container["name"])
    check(pod.get("restartPolicy") == "Never", "a failed shard must not rerun in the same pod")
    return finish()


def main(argv):
    steps = {
        "kubernetes": (step_kubernetes, 2),
        "build": (step_build, 2), "contents": (step_contents, 2), "units": (step_units, 1),
        "lintian": (step_lintian, 1), "manpages": (step_manpages, 1),
        "completion": (step_completion, 2), "wrapper": (step_wrapper, 1),
    }
    if len(argv) < 2 or argv[1] not in steps or len(argv) - 2 != steps[argv[1]][1]:
        print(__doc__)
        return 2
    return steps[argv[1]][0](*argv[2:])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
