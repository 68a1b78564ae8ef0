#!/usr/bin/env python3
"""The Windows installer under Wine, run the way deployment tools and the list of installed
programs run it: a silent install puts the program, the WebView2 loader and its licence, the
Start-menu shortcut and the uninstall entry in place; the silent uninstall that entry names
removes exactly those and keeps the learner's data, byte for byte.

The test makes a Wine prefix of its own under --work on every run (5 to 11 s of wineboot here):
the prefix the other Windows tests share holds the learner's data folders too, and its server is
kept running for the whole run, while the wait for the uninstaller below needs a server that ends
with the prefix's last process. The prefix stays after a failure, to be looked at, and is removed
after a pass (it takes about 700 MB).
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.sorvik.secure"
START_MENU = r"Microsoft\Windows\Start Menu\Programs"

# What the learner's runs leave behind, which no uninstall may touch: the device identity and
# the learning time in %APPDATA%\sorvik, the web view's profile in %LOCALAPPDATA%\sorvik, and the
# log file with an older one in %LOCALAPPDATA%\sorvik\logs (a learner may still have to send it).
LEARNER_DATA = [
    ("APPDATA", r"sorvik\device_id.txt", b"7f3c9e2a-51b4-4d8e-9a61-0c2f5b8d4e17\n"),
    ("APPDATA", r"sorvik\time_data.json",
     b'{"device_id":"7f3c9e2a-51b4-4d8e-9a61-0c2f5b8d4e17","sessions":[{"start_time":1765843200,'
     b'"end_time":1765846800,"duration":3600}],"last_sync":1765840000,"total_unsync_time":3600}'),
    ("APPDATA", r"sorvik\time_upload.json",
     b'{"sessions":[{"start_time":1765843200,"end_time":1765846800,"duration":3600}]}\r\n'),
    ("LOCALAPPDATA", r"sorvik\WebView2\Local State", b'{"profile":{"info_cache":{}}}'),
    ("LOCALAPPDATA", r"sorvik\logs\sorvik.log",
     b"2026-12-18T04:53:12.345Z WebView2 Runtime 131.0.2903.86\n"),
    ("LOCALAPPDATA", r"sorvik\logs\sorvik.1.log",
     b"2026-12-17T09:00:00.000Z Bulk time update successful\n"),
]

UNINSTALL_WAIT_S = 120


class Failed(Exception):
    """The installer did not do what a learner's machine needs; the message says what."""


class Wine:
    """wine64 in one prefix, with the settings of tools/test-windows."""

    def __init__(self, wine64, prefix, log):
        self.wine64 = wine64
        beside = Path(wine64).with_name("wineserver")
        self.wineserver = str(beside) if beside.exists() else shutil.which("wineserver")
        if not self.wineserver:
            raise Failed(f"no wineserver beside {wine64} or on PATH")
        self.prefix = prefix
        self.log = log
        overrides = os.environ.get("WINEDLLOVERRIDES", "mscoree,mshtml=")
        self.env = dict(os.environ, WINEPREFIX=str(prefix), WINEARCH="win64",
                        LANG=os.environ.get("LANG", "C.UTF-8"),
                        WINEDEBUG=os.environ.get("WINEDEBUG", "-all,err+module"),
                        # Otherwise Wine copies the installer's Start-menu shortcut into this
                        # machine's own application menu.
                        WINEDLLOVERRIDES=overrides + ";winemenubuilder.exe=d")

    def run(self, *args, timeout=120):
        """Runs wine64 with args; returns its exit status and its output. The output goes
        through a file, not a pipe: the background services Wine starts would inherit a pipe
        and keep it open long after the command has ended."""
        with tempfile.TemporaryFile() as out:
            try:
                status = subprocess.run([self.wine64, *args], env=self.env, stdin=subprocess.DEVNULL,
                                        stdout=out, stderr=subprocess.STDOUT, timeout=timeout).returncode
            except subprocess.TimeoutExpired:
                raise Failed(f"wine64 {' '.join(args)} was still running after {timeout} s") from None
            out.seek(0)
            text = out.read().decode("utf-8", "replace")
        with open(self.log, "a", encoding="utf-8") as log:
            log.write(f"$ wine64 {' '.join(args)}  -> {status}\n{text}\n")
        return status, text

    def server(self, *args, timeout=30):
        return subprocess.run([self.wineserver, *args], env=self.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=timeout).returncode

    def make_prefix(self):
        if self.prefix.exists():
            self.server("-k")
            shutil.rmtree(self.prefix)
        self.prefix.mkdir(parents=True)
        status, _ = self.run("wineboot", "-i")
        if status != 0:
            raise Failed(f"wineboot -i failed with status {status} (see {self.log})")
        # No display here: Wine's null graphics driver.
        self.run("reg", "add", r"HKCU\Software\Wine\Drivers", "/v", "Graphics", "/d", "null", "/f")

    def folder(self, variable):
        """The Windows path in a variable of the prefix's user profile (APPDATA...)."""
        _, out = self.run("cmd", "/c", "echo", f"%{variable}%")
        path = out.strip()
        if not re.fullmatch(r"C:\\.+", path):
            raise Failed(f"Wine gave {path!r} for %{variable}%")
        return path

    def host_path(self, windows_path):
        return self.prefix / "drive_c" / windows_path[3:].replace("\\", "/")

    def registry_key(self, key):
        """The values of a registry key as {name: (type, data)}, or None when there is no key."""
        status, out = self.run("reg", "query", key)
        if status != 0:
            return None
        values = {}
        for line in out.splitlines():
            fields = line.strip().split("    ")
            if len(fields) == 3 and fields[1].startswith("REG_"):
                values[fields[0]] = (fields[1], fields[2])
        return values


def read_shortcut(data):
    """The target and the icon file of a shell link (.lnk, as [MS-SHLLINK] lays it out)."""
    def u16(at):
        return int.from_bytes(data[at:at + 2], "little")

    def u32(at):
        return int.from_bytes(data[at:at + 4], "little")

    def c_string(at):
        return data[at:data.index(b"\0", at)].decode("latin-1")

    flags = u32(0x14)
    has_id_list, has_link_info, is_unicode = flags & 0x1, flags & 0x2, flags & 0x80
    at = 0x4C
    if has_id_list:
        at += 2 + u16(at)
    target = None
    if has_link_info:
        target = c_string(at + u32(at + 16))  # LocalBasePath
        at += u32(at)
    icon = None
    # Then the strings the flags announce, in this order: name, relative path, working folder,
    # arguments, icon location.
    for bit in (0x04, 0x08, 0x10, 0x20, 0x40):
        if flags & bit:
            count = u16(at)
            size = count * 2 if is_unicode else count
            text = data[at + 2:at + 2 + size].decode("utf-16-le" if is_unicode else "latin-1")
            if bit == 0x40:
                icon = text.rstrip("\0")  # the count here takes in the closing null
            at += 2 + size
    return target, icon


def check(problems, what):
    if problems:
        raise Failed(what + ":\n  " + "\n  ".join(problems))


def check_installed(wine, args, install_dir, shortcut):
    problems = []
    expected_files = {
        "sorvik.exe": args.program.read_bytes(),
        "WebView2Loader.dll": args.loader.read_bytes(),
        "WebView2Loader-LICENSE.txt": args.loader_licence.read_bytes(),
        "uninstall.exe": None,  # made by the installer: it only has to be there
    }
    folder = wine.host_path(install_dir)
    present = sorted(p.name for p in folder.iterdir()) if folder.is_dir() else []
    if present != sorted(expected_files):
        problems.append(f"{install_dir} holds {present}, expected {sorted(expected_files)}")
    for name, content in expected_files.items():
        path = folder / name
        if content is not None and path.is_file() and path.read_bytes() != content:
            problems.append(f"{install_dir}\\{name} differs from the file the build made")

    link = wine.host_path(shortcut)
    program = install_dir + r"\sorvik.exe"
    if not link.is_file():
        problems.append(f"no Start-menu shortcut {shortcut}")
    else:
        target, icon = read_shortcut(link.read_bytes())
        if (target, icon) != (program, program):
            problems.append(f"the shortcut {shortcut} opens {target} with the icon of {icon}, "
                            f"expected {program} for both")

    entry = wine.registry_key(UNINSTALL_KEY)
    if entry is None:
        problems.append(f"no uninstall entry {UNINSTALL_KEY}")
    else:
        expected_values = {
            "DisplayName": ("REG_SZ", "Sorvik"),
            "DisplayVersion": ("REG_SZ", args.version),
            "Publisher": ("REG_SZ", "Sorvik Team"),
            "DisplayIcon": ("REG_SZ", program + ",0"),
            "InstallLocation": ("REG_SZ", install_dir),
            "UninstallString": ("REG_SZ", f'"{install_dir}\\uninstall.exe"'),
            "QuietUninstallString": ("REG_SZ", f'"{install_dir}\\uninstall.exe" /S'),
            "NoModify": ("REG_DWORD", "0x1"),
            "NoRepair": ("REG_DWORD", "0x1"),
        }
        for name, value in expected_values.items():
            if entry.get(name) != value:
                problems.append(f"uninstall entry: {name} is {entry.get(name)}, expected {value}")
        # In KB: the installed files' size, give or take a KB a file for rounding.
        installed_kb = sum(len(c) for c in expected_files.values() if c is not None) / 1024
        kind, size = entry.get("EstimatedSize", (None, None))
        if kind != "REG_DWORD" or abs(int(size, 16) - installed_kb) > 3:
            problems.append(f"uninstall entry: EstimatedSize is {kind} {size}, expected about "
                            f"{installed_kb:.0f} (KB)")
        unknown = sorted(set(entry) - set(expected_values) - {"EstimatedSize"})
        if unknown:
            problems.append(f"uninstall entry: unexpected values {unknown}")
    check(problems, "after the silent install")
    return entry


def uninstall(wine, entry):
    """Runs the entry's QuietUninstallString and waits for the uninstaller to end. The
    uninstaller copies itself to the temporary folder, starts that copy and returns at once, so
    its exit says nothing: the prefix's server ends when the last Windows process of the prefix
    has, and `wineserver -w` waits for that."""
    command = entry["QuietUninstallString"][1]
    match = re.fullmatch(r'"([^"]+)" (.*)', command)
    if not match:
        raise Failed(f"QuietUninstallString {command!r} is not a quoted program and its options")
    status, _ = wine.run(match[1], *match[2].split())
    if status != 0:
        raise Failed(f"{command} failed with status {status}")
    try:
        wine.server("-w", timeout=UNINSTALL_WAIT_S)
    except subprocess.TimeoutExpired:
        raise Failed(f"the uninstaller was still running {UNINSTALL_WAIT_S} s after {command}") from None


def check_uninstalled(wine, install_dir, shortcut, data):
    problems = []
    folder = wine.host_path(install_dir)
    if folder.exists():
        left = sorted(p.name for p in folder.iterdir()) if folder.is_dir() else []
        problems.append(f"{install_dir} is still there, holding {left}")
    if wine.host_path(shortcut).exists():
        problems.append(f"the Start-menu shortcut {shortcut} is still there")
    if wine.registry_key(UNINSTALL_KEY) is not None:
        problems.append(f"the uninstall entry {UNINSTALL_KEY} is still there")
    for path, content in data:
        if not wine.host_path(path).is_file():
            problems.append(f"the learner's {path} is gone")
        elif wine.host_path(path).read_bytes() != content:
            problems.append(f"the learner's {path} was changed")
    check(problems, "after the silent uninstall")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--wine", required=True, help="wine64")
    parser.add_argument("--installer", required=True, type=Path, help="sorvik-setup-<version>.exe")
    parser.add_argument("--version", required=True, help="the release the installer is of")
    parser.add_argument("--program", required=True, type=Path, help="the sorvik.exe it holds")
    parser.add_argument("--loader", required=True, type=Path, help="the WebView2Loader.dll it holds")
    parser.add_argument("--loader-licence", required=True, type=Path, help="the loader's licence")
    parser.add_argument("--work", required=True, type=Path, help="a folder for the test's prefix")
    args = parser.parse_args()

    args.work.mkdir(parents=True, exist_ok=True)
    log = args.work / "wine.log"
    log.unlink(missing_ok=True)
    started = time.monotonic()
    wine = None
    try:
        wine = Wine(args.wine, args.work / "wineprefix", log)
        wine.make_prefix()
        print(f"prefix made in {time.monotonic() - started:.1f} s")
        appdata, localappdata = wine.folder("APPDATA"), wine.folder("LOCALAPPDATA")
        install_dir = localappdata + r"\Programs\Sorvik"
        shortcut = appdata + "\\" + START_MENU + r"\Sorvik.lnk"

        began = time.monotonic()
        status, _ = wine.run(str(args.installer.resolve()), "/S")
        if status != 0:
            raise Failed(f"{args.installer.name} /S failed with status {status}")
        print(f"silent install: {time.monotonic() - began:.1f} s")
        entry = check_installed(wine, args, install_dir, shortcut)

        folders = {"APPDATA": appdata, "LOCALAPPDATA": localappdata}
        data = [(folders[base] + "\\" + name, content) for base, name, content in LEARNER_DATA]
        for path, content in data:
            wine.host_path(path).parent.mkdir(parents=True, exist_ok=True)
            wine.host_path(path).write_bytes(content)

        began = time.monotonic()
        uninstall(wine, entry)
        print(f"silent uninstall, to the last process's end: {time.monotonic() - began:.1f} s")
        check_uninstalled(wine, install_dir, shortcut, data)
    except Failed as failure:
        if wine:
            wine.server("-k")
        print(f"FAILED {failure}\n(Wine's prefix and log stay in {args.work})", file=sys.stderr)
        return 1
    wine.server("-k")
    shutil.rmtree(wine.prefix)
    print(f"passed in {time.monotonic() - started:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
