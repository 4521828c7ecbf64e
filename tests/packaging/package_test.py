#!/usr/bin/env python3
"""Checks of what the Debian packages and the install rules deliver.

    package_test.py build     BUILD_DIR CPACK     makes the packages, extracts them
    package_test.py contents  BUILD_DIR VERSION   files, links, fields, a run
    package_test.py install   BUILD_DIR VERSION   dpkg install, upgrade, removal, purge
    package_test.py desktop   BUILD_DIR           desktop entry and AppStream metainfo
    package_test.py units     BUILD_DIR           systemd-analyze verify and security
    package_test.py lintian   BUILD_DIR           no lintian error or warning
    package_test.py manpages  BUILD_DIR           render cleanly, name every option
    package_test.py completion SOURCE PROGRAM      completes what the program takes
    package_test.py wrapper   SOURCE              the helper the units run
    package_test.py kubernetes SOURCE PROGRAM      the example CronJob manifest

The packages go to BUILD_DIR/packaging-test/, each extracted into roots/NAME
and all of them into root/; the later steps read them from there. A step
whose tools are missing exits with 77 (skipped).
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
import xml.etree.ElementTree as ElementTree

SKIP = 77
RELEASE = "2"
# The one package "arkleto" that held everything, and the first version of
# the three packages.
SINGLE_VERSION = "1.0.0-1"
SPLIT_VERSION = "1.0.0-2"
CLI, DESKTOP, SIMULATOR = "arkleto-cli", "arkleto", "arkleto-simulator"
DESKTOP_ID = "io.github.arkleto.arkleto"
# The program settings file is a conffile of arkleto-cli; the program folder
# links to it.
SETTINGS_FILE = "/etc/arkleto/Arkleto.ini"
UNITS = ("arkleto-backup@.service", "arkleto-backup@.timer")
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)


def doc_files(package):
    return ["usr/share/doc/%s/copyright" % package, "usr/share/doc/%s/changelog.Debian.gz" % package]


# Every file (not folder) of each package. A file in the wrong package, or
# in none, shows here.
MANIFESTS = {
    CLI: [
        SETTINGS_FILE[1:],
        "usr/bin/arkleto-cli",
        "usr/lib/arkleto/Arkleto.ini",
        "usr/lib/arkleto/arkleto-backup",
        "usr/lib/arkleto/arkleto-cli",
        "usr/lib/arkleto/arkleto-sync",
        "usr/lib/arkleto/libarkocr.so",
        "usr/lib/arkleto/libarkres.so",
        "usr/lib/arkleto/libcifra.so",
        "usr/lib/systemd/system/arkleto-backup@.service",
        "usr/lib/systemd/system/arkleto-backup@.timer",
        "usr/lib/systemd/user/arkleto-backup@.service",
        "usr/lib/systemd/user/arkleto-backup@.timer",
        "usr/lib/systemd/user/arkleto-sync@.service",
        "usr/lib/sysusers.d/arkleto.conf",
        "usr/share/bash-completion/completions/arkleto-cli",
        "usr/share/doc/arkleto-cli/examples/arkleto-backup-cronjob.yaml",
        "usr/share/doc/arkleto-cli/examples/backup.conf",
        "usr/share/doc/arkleto-cli/examples/printers.ini",
        "usr/share/doc/arkleto-cli/examples/sync.conf",
        "usr/share/man/man1/arkleto-cli.1.gz",
    ] + doc_files(CLI),
    DESKTOP: [
        "usr/bin/arkleto",
        "usr/lib/arkleto/arkleto",
        "usr/lib/arkleto/libfoliant.so",
        "usr/lib/arkleto/libslimdoc.so",
        "usr/lib/arkleto/viewlet",
        "usr/share/applications/%s.desktop" % DESKTOP_ID,
        "usr/share/icons/hicolor/scalable/apps/arkleto.svg",
        "usr/share/lintian/overrides/arkleto",
        "usr/share/man/man1/arkleto.1.gz",
        "usr/share/metainfo/%s.metainfo.xml" % DESKTOP_ID,
    ] + ["usr/share/icons/hicolor/%dx%d/apps/arkleto.png" % (s, s) for s in ICON_SIZES]
      + doc_files(DESKTOP),
    SIMULATOR: [
        "usr/lib/arkleto/arkmfp",
        "usr/share/man/man1/arkmfp.1.gz",
    ] + doc_files(SIMULATOR),
}
# Programs in the program folder, which must be executable.
PROGRAMS = ("arkleto-cli", "arkleto-backup", "arkleto-sync", "arkleto", "viewlet", "arkmfp")
# What each package's Depends must and must not name (regular expressions
# over package names), besides the versioned C and C++ run-time libraries.
DEPENDS_RULES = {
    # The command line for servers and pods: no desktop libraries. ocr and
    # sync --ocr bring Tesseract, Poppler's C++ binding and qpdf.
    CLI: (["libssl3", "libtesseract5", "libpoppler-cpp0v5", "libqpdf29"],
          [r"libqt6.*", r"libpoppler-qt.*", r"arkleto.*", r"libjpeg.*", r"libtiff.*"]),
    # File > Make Searchable PDF... recognises in the program itself: the
    # same Tesseract arkleto-cli brings, whose Recommends bring the data.
    DESKTOP: ([r"arkleto-cli", r"libqt6widgets6", r"libpoppler-qt6-3", r"libtesseract5"],
              []),
    SIMULATOR: ([], [r"libqt6.*", r"libpoppler.*", r"libtesseract.*", r"libqpdf.*",
                     r"libssl.*", r"arkleto.*"]),
}
# The fields written by hand; Depends beyond these come from dpkg-shlibdeps.
TAKES_OVER = "arkleto (<< %s)" % SPLIT_VERSION
HAND_FIELDS = {
    CLI: {"Section": "utils", "Recommends": "tesseract-ocr-eng", "Replaces": TAKES_OVER,
          "Breaks": TAKES_OVER},
    DESKTOP: {"Section": "utils", "Recommends": "xdg-utils", "Suggests": SIMULATOR,
              "Replaces": None, "Breaks": None},
    SIMULATOR: {"Section": "devel", "Recommends": None, "Suggests": CLI,
                "Replaces": TAKES_OVER, "Breaks": TAKES_OVER},
}
HAND_DEPENDS = {DESKTOP: ["arkleto-cli"]}
CONFFILES = {CLI: [SETTINGS_FILE], DESKTOP: [], SIMULATOR: []}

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


def expected_packages(build_dir):
    """The desktop package exists only where the desktop program was built."""
    packages = [CLI, SIMULATOR]
    if os.path.exists(os.path.join(build_dir, "bin", "arkleto")):
        packages.insert(1, DESKTOP)
    return packages


def control_fields(deb):
    out = run(["dpkg-deb", "-f", deb]).stdout
    fields = {}
    for line in out.splitlines():
        match = re.match(r"^([A-Za-z-]+): ?(.*)$", line)
        if match:
            fields[match.group(1)] = match.group(2)
    return fields


def find_debs(build_dir):
    """Package name -> .deb path of the packages made."""
    folder = work_dir(build_dir)
    if not os.path.isdir(folder):
        return {}
    debs = {}
    for name in sorted(os.listdir(folder)):
        if name.endswith(".deb"):
            path = os.path.join(folder, name)
            debs[control_fields(path).get("Package", name)] = path
    return debs


def scratch_root(build_dir, package=None):
    if package is None:
        return os.path.join(work_dir(build_dir), "root")
    return os.path.join(work_dir(build_dir), "roots", package)


def need_packages(build_dir):
    debs = find_debs(build_dir)
    if sorted(debs) != sorted(expected_packages(build_dir)):
        return None
    if not all(os.path.isdir(scratch_root(build_dir, p)) for p in debs):
        return None
    return debs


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
    debs = find_debs(build_dir)
    if not check(sorted(debs) == sorted(expected_packages(build_dir)),
                 "cpack made %s, expected %s" % (sorted(debs), expected_packages(build_dir))):
        return finish()
    arch = run(["dpkg", "--print-architecture"]).stdout.strip()
    for package, deb in debs.items():
        print("package %s: %.0f KiB" % (os.path.basename(deb), os.path.getsize(deb) / 1024))
        check(os.path.basename(deb).startswith("%s_" % package) and deb.endswith("_%s.deb" % arch),
              "%s is not named NAME_VERSION_ARCH.deb" % deb)
        for root in (scratch_root(build_dir, package), scratch_root(build_dir)):
            os.makedirs(root, exist_ok=True)
            extracted = run(["dpkg", "-x", deb, root])
            check(extracted.returncode == 0, "dpkg -x %s failed: %s" % (deb, extracted.stderr))
    print("made in %.1f s" % seconds)
    return finish()


# --- contents ----------------------------------------------------------------

def depends_names(text):
    """Package names of a Depends field, alternatives included."""
    names = []
    for item in filter(None, (part.strip() for part in text.split(","))):
        for alternative in item.split("|"):
            names.append(re.match(r"^\s*([^\s(:]+)", alternative).group(1))
    return names


def check_fields(package, deb, version):
    fields = control_fields(deb)
    arch = run(["dpkg", "--print-architecture"]).stdout.strip()
    expected = {"Package": package, "Version": version + "-" + RELEASE, "Architecture": arch,
                "Priority": "optional", "Source": "arkleto"}
    expected.update(HAND_FIELDS[package])
    for name, value in expected.items():
        check(fields.get(name) == value,
              "%s: field %s is %r, expected %r" % (package, name, fields.get(name), value))
    depends = fields.get("Depends", "")
    names = depends_names(depends)
    # Computed from the programs' libraries, not written by hand.
    for library in ("libc6", "libstdc++6"):
        check(re.search(r"\b%s \(>= " % re.escape(library), depends),
              "%s: Depends lacks a versioned %s: %r" % (package, library, depends))
    wanted, unwanted = DEPENDS_RULES[package]
    for pattern in wanted:
        check(any(re.fullmatch(pattern, name) for name in names),
              "%s: Depends lacks %s: %r" % (package, pattern, depends))
    for pattern in unwanted:
        bad = [name for name in names if re.fullmatch(pattern, name)]
        check(not bad or set(bad) <= set(HAND_DEPENDS.get(package, [])),
              "%s: Depends names %s: %r" % (package, bad, depends))
    if package == DESKTOP:
        # Built from the same sources: the exact same version.
        check("%s (= %s-%s)" % (CLI, version, RELEASE) in depends.split(", "),
              "%s does not depend on %s of its own version: %r" % (package, CLI, depends))
    check(re.match(r"^.+ <[^@\s]+@[^@\s]+>$", fields.get("Maintainer", "")),
          "%s: Maintainer is not NAME <ADDRESS>: %r" % (package, fields.get("Maintainer")))
    with tempfile.TemporaryDirectory() as temp:
        run(["dpkg-deb", "-e", deb, temp])
        conffiles = os.path.join(temp, "conffiles")
        listed = open(conffiles).read().split() if os.path.exists(conffiles) else []
        check(listed == CONFFILES[package], "%s: conffiles lists %s" % (package, listed))


def check_member_modes(package, deb):
    listing = run(["dpkg-deb", "-c", deb]).stdout.splitlines()
    check(listing, "dpkg-deb -c %s lists nothing" % package)
    for line in listing:
        parts = line.split(None, 5)
        mode, owner, path = parts[0], parts[1], parts[5]
        check(owner == "root/root", "%s: %s is owned by %s" % (package, path, owner))
        if mode[0] == "l":
            continue  # a link's own mode means nothing
        check(mode[5] != "w" and mode[8] != "w",
              "%s: %s is writable by others: %s" % (package, path, mode))
        if mode[0] == "d":
            check(mode == "drwxr-xr-x", "%s: directory %s has mode %s" % (package, path, mode))


def package_files(root):
    files = []
    for folder, _, names in os.walk(root):
        for name in names:
            files.append(os.path.relpath(os.path.join(folder, name), root))
    return sorted(files)


def check_manifest(package, root):
    present = package_files(root)
    wanted = sorted(MANIFESTS[package])
    missing = [f for f in wanted if f not in present]
    extra = [f for f in present if f not in wanted]
    check(not missing, "%s lacks %s" % (package, missing))
    check(not extra, "%s holds files it should not: %s" % (package, extra))
    for relative in present:
        path = os.path.join(root, relative)
        if os.path.islink(path):
            continue
        mode = stat.S_IMODE(os.stat(path).st_mode)
        executable = os.path.basename(relative) in PROGRAMS and "/lib/arkleto/" in "/" + relative
        check(mode == (0o755 if executable else 0o644),
              "%s: /%s has mode %o" % (package, relative, mode))


def elf_files(root):
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            with open(path, "rb") as f:
                if f.read(4) == b"\x7fELF":
                    yield path


def needed_libraries(path):
    dynamic = run(["readelf", "-d", "-W", path]).stdout
    return re.findall(r"\(NEEDED\).*\[(.*)\]", dynamic)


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
        # The hardening lintian looks for: every relocation resolved at
        # start (bindnow) and then made read-only (relro), a position
        # independent program, checked buffer calls.
        check(re.search(r"\(FLAGS_1\).*\bNOW\b", dynamic) or re.search(r"\(BIND_NOW\)", dynamic),
              "%s is not linked with -z now" % relative)
        headers = run([readelf, "-l", "-W", path]).stdout
        check("GNU_RELRO" in headers, "%s has no read-only relocations" % relative)
        check("DYN" in run([readelf, "-h", path]).stdout, "%s is not position independent" % relative)


def check_no_desktop_libraries(package, root):
    """What a server installs links no Qt and no Poppler-Qt."""
    if not shutil.which("readelf"):
        return
    for path in elf_files(root):
        bad = [lib for lib in needed_libraries(path) if re.match(r"lib(Qt|poppler-qt)", lib)]
        check(not bad, "%s: /%s links %s" % (package, os.path.relpath(path, root), bad))


def check_depends_match_libraries(package, deb, root, build_dir):
    """Depends is what dpkg-shlibdeps finds for the package's own programs,
    plus only the packages written by hand."""
    shlibdeps = shutil.which("dpkg-shlibdeps")
    binaries = list(elf_files(root))
    if not shlibdeps or not binaries:
        return
    with tempfile.TemporaryDirectory() as temp:
        os.makedirs(os.path.join(temp, "debian"))
        open(os.path.join(temp, "debian", "control"), "w").close()
        result = run([shlibdeps, "-l" + os.path.join(build_dir, "bin"), "--ignore-missing-info",
                      "-O"] + binaries, cwd=temp)
    if not check(result.returncode == 0, "dpkg-shlibdeps on %s failed: %s" %
                 (package, result.stderr)):
        return
    match = re.search(r"^shlibs:Depends=(.*)$", result.stdout, re.M)
    computed = set(depends_names(match.group(1) if match else ""))
    declared = set(depends_names(control_fields(deb).get("Depends", "")))
    check(declared == computed | set(HAND_DEPENDS.get(package, [])),
          "%s: Depends %s, its libraries need %s" % (package, sorted(declared), sorted(computed)))


def check_gzip_made_with_9n(path, relative):
    with open(path, "rb") as f:
        header = f.read(10)
    check(header[:2] == b"\x1f\x8b", relative + " is not gzip")
    # gzip -n: no file name (flag bit 3) and no time stamp; -9: XFL 2.
    check(header[3] & 0x08 == 0, relative + " holds a file name (not gzip -n)")
    check(header[4:8] == b"\0\0\0\0", relative + " holds a time stamp (not gzip -n)")
    check(header[8] == 2, relative + " is not compressed with gzip -9")


def check_settings_link(root, build_dir):
    link = os.path.join(root, "usr/lib/arkleto/Arkleto.ini")
    check(os.path.islink(link) and os.readlink(link) == SETTINGS_FILE,
          "/usr/lib/arkleto/Arkleto.ini is not a link to " + SETTINGS_FILE)
    settings = os.path.join(root, SETTINGS_FILE[1:])
    if os.path.isfile(settings):
        check(open(settings).read() == open(os.path.join(build_dir, "bin/Arkleto.ini")).read(),
              SETTINGS_FILE + " differs from the built program settings file")


def check_links_and_pages(root, version):
    bin_dir = os.path.join(root, "usr/bin")
    for program in (os.listdir(bin_dir) if os.path.isdir(bin_dir) else []):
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
    for page in (sorted(os.listdir(man_dir)) if os.path.isdir(man_dir) else []):
        path = os.path.join(man_dir, page)
        check_gzip_made_with_9n(path, page)
        text = gzip.open(path, "rt").read()
        check(re.search(r'^\.TH \S+ 1 .*"Arkleto %s"' % re.escape(version), text, re.M),
              page + " does not carry the version " + version)
    # The simulator is off PATH; its page names the path it has instead.
    page = os.path.join(man_dir, "arkmfp.1.gz")
    if os.path.isfile(page):
        text = gzip.open(page, "rt").read()
        synopsis = re.search(r"^\.SH SYNOPSIS\n(.*?)^\.SH", text, re.M | re.S)
        check(synopsis and "/usr/lib/arkleto/arkmfp" in synopsis.group(1).replace("\\-", "-"),
              "arkmfp.1's synopsis does not name /usr/lib/arkleto/arkmfp")


def check_files(root, version):
    for package in (CLI, DESKTOP, SIMULATOR):
        changelog = os.path.join(root, "usr/share/doc/%s/changelog.Debian.gz" % package)
        if os.path.isfile(changelog):
            check_gzip_made_with_9n(changelog, package + "'s changelog.Debian.gz")
            entries = re.findall(r"^arkleto \((\S+)\) ", gzip.open(changelog, "rt").read(), re.M)
            check(entries[0] == "%s-%s" % (version, RELEASE) and SPLIT_VERSION in entries and
                  entries[-1] == SINGLE_VERSION,
                  "%s's changelog.Debian has the entries %s" % (package, entries))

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
    examples = os.path.join(root, "usr/share/doc", CLI, "examples")
    example = os.path.join(examples, "backup.conf")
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
    book = os.path.join(examples, "printers.ini")
    if os.path.isfile(book):
        text = open(book).read()
        count = re.search(r"^MFP\.Count=(\d+)$", text, re.M)
        check(count and int(count.group(1)) > 0, "the example book counts no printer")
        for n in range(int(count.group(1)) if count else 0):
            check(re.search(r"^MFP%d\.Name=\S" % n, text, re.M) and
                  re.search(r"^MFP%d\.IP=\S" % n, text, re.M),
                  "the example book lacks entry %d" % n)


def wait_for_file(path, process, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and process.poll() is None:
        if os.path.exists(path):
            return True
        time.sleep(0.05)
    return os.path.exists(path)


def check_installed_programs_run(root):
    """The packaged arkmfp serves two boxes; the packaged arkleto-cli lists
    them through its /usr/bin link, with the packaged settings and texts,
    and the units' helper backs the printer up as a timer would."""
    if not all(os.access(os.path.join(root, p), os.X_OK) for p in
               ("usr/lib/arkleto/arkmfp", "usr/bin/arkleto-cli", "usr/lib/arkleto/arkleto-backup")):
        return  # already reported as missing
    with tempfile.TemporaryDirectory() as temp:
        # A copy of the root whose settings link, absolute as installed,
        # stays inside it.
        root = shutil.copytree(root, os.path.join(temp, "root"), symlinks=True)
        link = os.path.join(root, "usr/lib/arkleto/Arkleto.ini")
        if os.path.islink(link):
            os.unlink(link)
            os.symlink("../../../" + SETTINGS_FILE[1:], link)
        server_path = os.path.join(root, "usr/lib/arkleto/arkmfp")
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
    debs = need_packages(build_dir)
    if debs is None:
        return skip("no packages (the build step was skipped)")
    for package, deb in debs.items():
        root = scratch_root(build_dir, package)
        check_fields(package, deb, version)
        check_member_modes(package, deb)
        check_manifest(package, root)
        check_depends_match_libraries(package, deb, root, build_dir)
        if package == CLI:
            check_no_desktop_libraries(package, root)
    root = scratch_root(build_dir)
    check_settings_link(root, build_dir)
    check_links_and_pages(root, version)
    check_files(root, version)
    check_elf_files(root, build_dir)
    check_installed_programs_run(root)
    return finish()


# --- install -------------------------------------------------------------------

class Dpkg:
    """dpkg on a scratch root of its own. The root's database holds the
    host's entries of the packages ours depend on (the host has them: it
    built the programs), so dependencies are checked for real; maintainer
    scripts run outside the root with DPKG_ROOT naming it."""

    def __init__(self, root, debs):
        self.root = root
        admin = os.path.join(root, "var/lib/dpkg")
        for folder in ("info", "updates", "triggers"):
            os.makedirs(os.path.join(admin, folder))
        open(os.path.join(admin, "available"), "w").close()
        wanted = set()
        for deb in debs:
            wanted.update(depends_names(control_fields(deb).get("Depends", "")))
        stanzas = []
        for stanza in open("/var/lib/dpkg/status").read().split("\n\n"):
            name = re.search(r"^Package: (\S+)$", stanza, re.M)
            provides = re.search(r"^Provides: (.*)$", stanza, re.M)
            names = {name.group(1)} if name else set()
            if provides:
                names.update(depends_names(provides.group(1)))
            if names & wanted and re.search(r"^Status: install ok installed$", stanza, re.M):
                stanzas.append(stanza.strip("\n"))
                multi_arch = re.search(r"^Multi-Arch: same$", stanza, re.M)
                arch = re.search(r"^Architecture: (\S+)$", stanza, re.M).group(1)
                list_name = name.group(1) + (":" + arch if multi_arch else "")
                open(os.path.join(admin, "info", list_name + ".list"), "w").close()
        with open(os.path.join(admin, "status"), "w") as f:
            f.write("\n\n".join(stanzas) + "\n")
        self.options = ["--root=" + root, "--force-script-chrootless", "--log=/dev/null"]
        if os.geteuid() != 0:
            self.options.append("--force-not-root")
        self.env = self.guard_host(os.path.join(root + ".tools"))

    def guard_host(self, tools):
        """The scripts run on this machine: what they may call outside the
        root goes through stand-ins that refuse to touch the host, and
        leave a mark when asked to."""
        os.makedirs(tools)
        self.marks = os.path.join(tools, "host-calls")
        stand_ins = {
            "ldconfig": "exit 0",  # the libraries are private: nothing to do
            "systemctl": 'echo "systemctl $*" >> "%s"; exit 1' % self.marks,
            "systemd-sysusers": 'case " $* " in *" --root=%s "*) exec %s "$@" ;; esac\n'
                                'echo "systemd-sysusers $*" >> "%s"; exit 1' %
                                (self.root, shutil.which("systemd-sysusers") or "false",
                                 self.marks),
        }
        for name, body in stand_ins.items():
            path = os.path.join(tools, name)
            with open(path, "w") as f:
                f.write("#!/bin/sh\n" + body + "\n")
            os.chmod(path, 0o755)
        return dict(os.environ, PATH=tools + ":/usr/sbin:/usr/bin:/sbin:/bin")

    def __call__(self, *args):
        result = run(["dpkg"] + self.options + list(args), timeout=300, stdin=subprocess.DEVNULL,
                     env=self.env)
        check(not os.path.exists(self.marks), "a maintainer script reached for the host: " +
              (open(self.marks).read() if os.path.exists(self.marks) else ""))
        return result

    def query(self, *args):
        return run(["dpkg-query", "--admindir=" + os.path.join(self.root, "var/lib/dpkg")]
                   + list(args))

    def installed(self):
        out = self.query("-W", "-f", "${Package} ${Version} ${db:Status-Abbrev}\n").stdout
        return {line.split()[0]: line.split()[1] for line in out.splitlines()
                if line.startswith("arkleto") and line.split()[2:] == ["ii"]}

    def owner(self, path):
        out = self.query("-S", path).stdout.strip()
        return out.split(":")[0] if out else None

    def path(self, relative):
        return os.path.join(self.root, relative.lstrip("/"))


def make_single_package(debs, folder):
    """The one package "arkleto" of 1.0.0-1: every file of the three, the
    simulator on PATH, the examples in arkleto's documentation folder, the
    desktop entry under the program's name and no metainfo."""
    tree = os.path.join(folder, "single")
    for deb in debs.values():
        run(["dpkg-deb", "-x", deb, tree])
    os.symlink("../lib/arkleto/arkmfp", os.path.join(tree, "usr/bin/arkmfp"))
    doc = os.path.join(tree, "usr/share/doc")
    os.makedirs(os.path.join(doc, DESKTOP), exist_ok=True)
    for package in (CLI, SIMULATOR):
        for name in ("copyright", "changelog.Debian.gz", "examples"):
            source = os.path.join(doc, package, name)
            if os.path.exists(source) and not os.path.exists(os.path.join(doc, DESKTOP, name)):
                os.rename(source, os.path.join(doc, DESKTOP, name))
        shutil.rmtree(os.path.join(doc, package))
    entry = os.path.join(tree, "usr/share/applications/%s.desktop" % DESKTOP_ID)
    if os.path.exists(entry):
        os.rename(entry, os.path.join(tree, "usr/share/applications/arkleto.desktop"))
    shutil.rmtree(os.path.join(tree, "usr/share/metainfo"), ignore_errors=True)
    control = os.path.join(tree, "DEBIAN")
    run(["dpkg-deb", "-e", debs[CLI], control])
    fields = control_fields(debs[CLI])
    with open(os.path.join(control, "control"), "w") as f:
        f.write("Package: arkleto\nVersion: %s\nArchitecture: %s\nMaintainer: %s\n"
                "Description: everything in one package\n" %
                (SINGLE_VERSION, fields["Architecture"], fields["Maintainer"]))
    deb = os.path.join(folder, "arkleto_%s.deb" % SINGLE_VERSION)
    made = run(["dpkg-deb", "--root-owner-group", "-b", tree, deb], timeout=120)
    check(made.returncode == 0, "the release-1 package was not made: " + made.stderr)
    return deb


def check_upgrade_from_single_package(dpkg, debs, version, old):
    result = dpkg("-i", old)
    if not check(result.returncode == 0, "installing release 1 failed: " + result.stderr):
        return
    settings = dpkg.path(SETTINGS_FILE)
    with open(settings, "a") as f:
        f.write("; a site's edit\n")
    edited = open(settings).read()

    # All three at once, as apt does (which lets dpkg deconfigure what a new
    # package breaks until it is upgraded too); arkleto-cli takes over the
    # files of release 1 that are now its own, the settings file among them.
    result = dpkg("--auto-deconfigure", "-i", *debs.values())
    if not check(result.returncode == 0, "upgrading to the three packages failed: " +
                 result.stdout + result.stderr):
        return
    new = "%s-%s" % (version, RELEASE)
    check(dpkg.installed() == {p: new for p in debs},
          "after the upgrade dpkg has %s" % dpkg.installed())
    owners = {"/usr/lib/arkleto/arkleto-cli": CLI, SETTINGS_FILE: CLI,
              "/usr/lib/arkleto/libcifra.so": CLI, "/usr/lib/arkleto/arkmfp": SIMULATOR,
              "/usr/lib/arkleto/arkleto": DESKTOP}
    for path, package in owners.items():
        if package in debs:
            check(dpkg.owner(path) == package,
                  "%s belongs to %s, expected %s" % (path, dpkg.owner(path), package))
    for gone in ("/usr/bin/arkmfp", "/usr/share/doc/arkleto/examples",
                 "/usr/share/applications/arkleto.desktop"):
        check(not os.path.lexists(dpkg.path(gone)), gone + " outlived the single package")
    check(os.path.isfile(dpkg.path("/usr/share/doc/arkleto-cli/examples/backup.conf")),
          "the upgrade lost the example configuration")
    check(open(settings).read() == edited, "the upgrade lost the site's edit of " + SETTINGS_FILE)
    status = dpkg.query("-s", CLI).stdout
    check(re.search(r"^ %s [0-9a-f]{32}$" % re.escape(SETTINGS_FILE), status, re.M),
          "%s does not hold the conffile %s" % (CLI, SETTINGS_FILE))
    for package in (DESKTOP, SIMULATOR):
        check("Conffiles:" not in dpkg.query("-s", package).stdout,
              "%s holds conffiles" % package)


def check_removal_and_purge(dpkg, debs):
    if DESKTOP in debs:
        result = dpkg("-r", DESKTOP)
        check(result.returncode == 0, "removing %s failed: %s" % (DESKTOP, result.stderr))
        check(not os.path.exists(dpkg.path("/usr/lib/arkleto/arkleto")),
              "the desktop program outlived its package")
    # What stays for the command line alone links no desktop library.
    check_no_desktop_libraries(CLI + " installed alone", dpkg.root)
    cli = dpkg.path("/usr/lib/arkleto/arkleto-cli")
    if os.path.exists(cli):
        shown = run([cli, "--version"], env={"PATH": "/usr/bin:/bin", "HOME": dpkg.root})
        check(shown.returncode == 0 and shown.stdout.startswith("arkleto-cli "),
              "arkleto-cli alone does not run: %r %s" % (shown.stdout, shown.stderr))
    # The simulator's own folder entry must not take the command line's
    # program folder with it.
    result = dpkg("--purge", SIMULATOR)
    check(result.returncode == 0, "purging %s failed: %s" % (SIMULATOR, result.stderr))
    check(os.path.exists(cli), "purging the simulator removed arkleto-cli")
    result = dpkg("--purge", CLI)
    check(result.returncode == 0, "purging %s failed: %s" % (CLI, result.stderr))
    check(dpkg.installed() == {}, "after the purge dpkg has %s" % dpkg.installed())
    # Only dpkg's database and the account stay (its backup sets may remain).
    left = [f for f in package_files(dpkg.root)
            if not f.startswith("var/lib/dpkg/") and not re.match(r"etc/(g?shadow|group|passwd)-?$|etc/\.pwd\.lock$", f)]
    check(not left, "the purge left %s" % left)
    check(not os.path.exists(dpkg.path("/etc/arkleto")), "the purge left /etc/arkleto")


def step_install(build_dir, version):
    debs = need_packages(build_dir)
    if debs is None:
        return skip("no packages (the build step was skipped)")
    if not shutil.which("dpkg-query"):
        return skip("dpkg-query is missing (Debian package dpkg)")
    with tempfile.TemporaryDirectory(dir=work_dir(build_dir)) as temp:
        # The desktop program needs the command line of its own version.
        if DESKTOP in debs:
            alone = Dpkg(os.path.join(temp, "alone"), debs.values())
            result = alone("-i", debs[DESKTOP])
            check(result.returncode != 0 and CLI in result.stderr,
                  "%s installed without %s: %s" % (DESKTOP, CLI, result.stderr))

        dpkg = Dpkg(os.path.join(temp, "root"), debs.values())
        old = make_single_package(debs, temp)
        check_upgrade_from_single_package(dpkg, debs, version, old)
        passwd = dpkg.path("/etc/passwd")
        check(os.path.isfile(passwd) and
              re.search(r"^arkleto:x:\d+:\d+:[^:]*:/var/lib/arkleto:", open(passwd).read(), re.M),
              "the package made no account arkleto in its root")
        check_removal_and_purge(dpkg, debs)
    return finish()


# --- desktop entry and metainfo -------------------------------------------------

def step_desktop(build_dir):
    debs = need_packages(build_dir)
    if debs is None:
        return skip("no packages (the build step was skipped)")
    if DESKTOP not in debs:
        return skip("the desktop program was not built")
    validate = shutil.which("desktop-file-validate")
    appstream = shutil.which("appstreamcli")
    if not validate or not appstream:
        return skip("desktop-file-validate or appstreamcli is missing "
                    "(Debian packages desktop-file-utils, appstream)")
    root = scratch_root(build_dir, DESKTOP)
    entry = os.path.join(root, "usr/share/applications", DESKTOP_ID + ".desktop")
    metainfo = os.path.join(root, "usr/share/metainfo", DESKTOP_ID + ".metainfo.xml")
    if not check(os.path.isfile(entry) and os.path.isfile(metainfo),
                 "the desktop entry or the metainfo is missing"):
        return finish()
    result = run([validate, entry])
    check(result.returncode == 0 and not (result.stdout + result.stderr).strip(),
          "desktop-file-validate: " + result.stdout + result.stderr)
    result = run([appstream, "validate", "--no-net", "--pedantic", metainfo], timeout=120)
    check(result.returncode == 0 and "infos" not in result.stdout and
          "pedantic" not in result.stdout,
          "appstreamcli validate: " + result.stdout + result.stderr)

    # The metainfo names the entry, the program and the version packaged.
    component = ElementTree.parse(metainfo).getroot()
    check(component.findtext("id") == DESKTOP_ID, "metainfo id is %r" % component.findtext("id"))
    check(component.findtext("launchable") == DESKTOP_ID + ".desktop",
          "metainfo launches %r" % component.findtext("launchable"))
    check([b.text for b in component.iter("binary")] == ["arkleto"],
          "metainfo does not provide the program arkleto")
    version = control_fields(debs[DESKTOP])["Version"].split("-")[0]
    releases = [r.get("version") for r in component.iter("release")]
    check(releases[:1] == [version], "metainfo's newest release is %s, not %s" % (releases, version))
    text = open(entry).read()
    exec_line = re.search(r"^Exec=(\S+)", text, re.M)
    check(exec_line and os.path.lexists(os.path.join(root, "usr/bin", exec_line.group(1))),
          "the desktop entry starts %s, which is not in /usr/bin" % (exec_line and exec_line.group(1)))
    icon = re.search(r"^Icon=(\S+)$", text, re.M)
    check(icon and os.path.isfile(os.path.join(
        root, "usr/share/icons/hicolor/scalable/apps/%s.svg" % icon.group(1))),
          "the desktop entry's icon is not in the package")
    # The window says which entry it belongs to (Wayland's app id).
    program = open(os.path.join(root, "usr/lib/arkleto/arkleto"), "rb").read()
    check(DESKTOP_ID.encode("utf-16-le") in program,
          "the desktop program does not name " + DESKTOP_ID)
    return finish()


# --- units -------------------------------------------------------------------

def step_units(build_dir):
    analyze = shutil.which("systemd-analyze")
    if analyze is None:
        return skip("systemd-analyze is missing (Debian package systemd)")
    if need_packages(build_dir) is None:
        return skip("no packages (the build step was skipped)")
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
            if flavour == "system":
                # The system service reads untrusted network input as its
                # own account: its sandbox must stay tight (1.2 when made).
                result = run([analyze, "security", "--offline=true", "--threshold=15",
                              copies[0]], timeout=60, env=env, cwd=temp)
                exposure = re.search(r"Overall exposure level for \S+: (\S+)", result.stdout)
                print("system service exposure:", exposure.group(1) if exposure else "?")
                check(result.returncode == 0 and exposure,
                      "the system service's exposure is over 1.5: " +
                      result.stdout[-2000:] + result.stderr)
    return finish()


# --- lintian -----------------------------------------------------------------

def step_lintian(build_dir):
    lintian = shutil.which("lintian")
    if lintian is None:
        return skip("lintian is missing (Debian package lintian)")
    debs = need_packages(build_dir)
    if debs is None:
        return skip("no packages (the build step was skipped)")
    result = run([lintian, "--allow-root", "--display-info"] + list(debs.values()), timeout=600)
    print(result.stdout, end="")
    complaints = [line for line in result.stdout.splitlines() if line[:2] in ("E:", "W:")]
    check(not complaints, "lintian reports errors or warnings:\n" + "\n".join(complaints))
    check(complaints or result.returncode == 0,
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
        "build": (step_build, 2), "contents": (step_contents, 2), "install": (step_install, 2),
        "desktop": (step_desktop, 1), "units": (step_units, 1), "lintian": (step_lintian, 1),
        "manpages": (step_manpages, 1), "completion": (step_completion, 2),
        "wrapper": (step_wrapper, 1),
    }
    if len(argv) < 2 or argv[1] not in steps or len(argv) - 2 != steps[argv[1]][1]:
        print(__doc__)
        return 2
    # Steps change folders; paths stay valid only when absolute.
    return steps[argv[1]][0](*[os.path.abspath(a) if os.path.exists(a) else a for a in argv[2:]])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
