#!/usr/bin/env python3
"""Runs the README's examples against a real corvaned serving the sample data.

usage: readme_examples.py CORVANED SOURCE_DIR

A ```sh block after a line <!-- checked --> is run with bash in a folder
whose demo-data holds the sample inventory, in README order; a ```text block
right after it is the output it must give, line for line, where * stands for
any text. A ```text block after <!-- checked file NAME --> is written to
demo-data/NAME, and the people it names are let in or refused as it says.
"""
import fnmatch
import os
import socket
import subprocess
import sys
import tempfile
import time


def blocks(readme):
    """(marker, language, text) for each fenced block after a checked marker."""
    lines = readme.split("\n")
    out = []
    i = 0
    while i < len(lines):
        line = lines[i].strip()
        if line.startswith("<!-- checked") and line.endswith("-->"):
            marker = line[len("<!-- checked"):-3].strip()
            i += 1
            chunk = []
            while i < len(lines):
                fence = lines[i]
                lang = fence[3:].strip()
                body = []
                i += 1
                while i < len(lines) and lines[i] != "```":
                    body.append(lines[i])
                    i += 1
                i += 1
                chunk.append((lang, "\n".join(body) + "\n"))
                # An expected output follows its command at once.
                if lang == "sh" and i < len(lines) and lines[i] == "```text":
                    continue
                break
            out.append((marker, chunk))
        else:
            i += 1
    return out


def session_roles(sock, name):
    """What HELLO on the session socket says to a person, as the SSH helper would open it."""
    s = socket.socket(socket.AF_UNIX)
    s.settimeout(20)
    s.connect(sock)
    s.sendall(f"SESSION\t{name}\nHELLO\t1\nBYE\n".encode())
    data = b""
    while True:
        chunk = s.recv(4096)
        if not chunk:
            break
        data += chunk
    s.close()
    return data.decode().split("\n")


def main():
    corvaned, source = sys.argv[1], sys.argv[2]
    with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    found = blocks(readme)
    if not any(m == "" for m, _ in found):
        print("README.md: no checked examples found")
        return 1
    failures = 0
    with tempfile.TemporaryDirectory(prefix="cv-readme-", dir="/tmp") as work:
        data = os.path.join(work, "demo-data")
        os.mkdir(data, 0o700)
        sample = os.path.join(source, "examples", "inventory.csv")
        subprocess.run([corvaned, "-d", data, "-i", sample], check=True, capture_output=True)
        server = subprocess.Popen([corvaned, "-d", data], stderr=subprocess.PIPE)
        try:
            for _ in range(200):
                if os.path.exists(os.path.join(data, "corvaned-session.sock")):
                    break
                time.sleep(0.05)
            for marker, chunk in found:
                if marker == "":
                    command = chunk[0][1]
                    ran = subprocess.run(["bash", "-euo", "pipefail", "-c", command], cwd=work,
                                         capture_output=True, text=True, timeout=60)
                    got = ran.stdout.rstrip("\n").split("\n")
                    ok = ran.returncode == 0
                    if len(chunk) > 1:
                        want = chunk[1][1].rstrip("\n").split("\n")
                        ok = ok and len(got) == len(want) and all(
                            fnmatch.fnmatchcase(g, w) for g, w in zip(got, want))
                    else:
                        want = []
                    if not ok:
                        failures += 1
                        print("FAILED:\n" + command + "gave (status %d):\n%s%s\nwanted:\n%s\n"
                              % (ran.returncode, ran.stdout, ran.stderr, "\n".join(want)))
                elif marker.startswith("file "):
                    name = marker[len("file "):]
                    path = os.path.join(data, name)
                    with open(path, "w", encoding="utf-8") as f:
                        f.write(chunk[0][1])
                    os.chmod(path, 0o644)
                else:
                    failures += 1
                    print("unknown marker: " + marker)
            # The people of the users example, as the server sees them.
            sock = os.path.join(data, "corvaned-session.sock")
            for name, want in (("maria", "OK\tcorvaned\t*\tviewer,editor\tmaria"),
                               ("tomas", "OK\tcorvaned\t*\tviewer,editor,admin\ttomas"),
                               ("olek", "ERR\t*olek is disabled*")):
                lines = session_roles(sock, name)
                if len(lines) < 2 or not fnmatch.fnmatchcase(lines[1], want):
                    failures += 1
                    print("FAILED: %s came in as %r, wanted %r" % (name, lines, want))
        finally:
            server.terminate()
            server.wait(timeout=20)
    print("README examples: %s" % ("all ran as shown" if failures == 0 else "%d failed" % failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
