#!/usr/bin/env python3
"""arkmfp serves stock FTP clients: Python's ftplib and, when installed, lftp
list the boxes and files and download and upload a document."""

import ftplib
import os
import shutil
import subprocess
import sys
import tempfile
import time


def encode(password, key):
    return "".join("%02X" % (ord(c) ^ ord(key[i % len(key)])) for i, c in enumerate(password))


def start(arkmfp, root, work):
    port_file = os.path.join(work, "port")
    server = subprocess.Popen([arkmfp, "--root", root, "--listen", "127.0.0.1:0",
                               "--port-file", port_file, "--max-seconds", "60",
                               "--ini", os.path.join(work, "none.ini")],
                              stdout=subprocess.DEVNULL)
    for _ in range(200):
        if os.path.exists(port_file):
            return server, int(open(port_file).read())
        time.sleep(0.025)
    server.kill()
    raise SystemExit("arkmfp did not start")


def check_ftplib(port, password, payload):
    ftp = ftplib.FTP()
    ftp.connect("127.0.0.1", port, timeout=10)
    ftp.login("ADMIN", password)
    lines = []
    ftp.retrlines("LIST", lines.append)
    assert any(line.endswith(" SCAN01") and "<DIR>" in line for line in lines), lines
    ftp.cwd("/SCAN01")
    got = bytearray()
    ftp.retrbinary("RETR page one.jpg", got.extend)
    assert bytes(got) == payload
    ftp.storbinary("STOR upload.pdf", __import__("io").BytesIO(payload))
    names = []
    ftp.retrlines("LIST", names.append)
    assert any(line.endswith(" upload.pdf") for line in names), names
    ftp.quit()


def check_lftp(port, password, payload, work):
    if not shutil.which("lftp"):
        print("lftp not installed: skipped")
        return
    target = os.path.join(work, "lftp.jpg")
    script = ("set ftp:passive-mode on; set ftp:prefer-epsv no; set ftp:ssl-allow no; "
              "set cmd:fail-exit yes; set net:max-retries 1; set net:timeout 10; "
              "cls -1 /; cd SCAN01; cls -1; get 'page one.jpg' -o %s; quit" % target)
    out = subprocess.run(["lftp", "-u", "ADMIN," + password, "-p", str(port), "127.0.0.1",
                          "-e", script], capture_output=True, text=True, timeout=30)
    assert out.returncode == 0, out.stderr
    assert "SCAN01" in out.stdout and "page one.jpg" in out.stdout, out.stdout
    assert open(target, "rb").read() == payload


def main():
    arkmfp, key = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="arkstock-")
    try:
        root = os.path.join(work, "root")
        os.makedirs(os.path.join(root, "SCAN01"))
        os.makedirs(os.path.join(root, "PUBLIC"))
        payload = bytes(range(256)) * 40
        with open(os.path.join(root, "SCAN01", "page one.jpg"), "wb") as f:
            f.write(payload)
        server, port = start(arkmfp, root, work)
        try:
            password = encode("admin", key)
            check_ftplib(port, password, payload)
            check_lftp(port, password, payload, work)
        finally:
            server.terminate()
            server.wait(timeout=10)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("stock clients: ok")


if __name__ == "__main__":
    main()
