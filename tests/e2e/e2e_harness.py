"""What every end-to-end scenario runs in: a fresh copy of the template wine
prefix (which make_template boots once per test run), an Xvfb of its own and
a locale; setup.exe started there and driven by kdriver.exe scripts
(driver/), whose records come back parsed; the checks that failed, counted.
Nothing here knows the wizard's pages or the product (e2e_product.py does).

Only processes started here are stopped, by pid or by `wineserver -k` of the
scenario's own prefix.
"""
import json
import os
import shutil
import subprocess
import time

WINE_ENV = {
    "WINEDEBUG": "-all",
    "WINEDLLOVERRIDES": "winemenubuilder.exe=d;mscoree=;mshtml=",
    "WINEARCH": "win32",
}

ENGLISH_LOCALE = "C.UTF-8"
RUSSIAN_LOCALE = "ru_RU.UTF-8"

SMALL_DISK = "small-disk"  # the full-disk scenario's mount point in its folder

SKIPPED = 77  # the test's SKIP_RETURN_CODE


class ScenarioFailed(Exception):
    pass


class ScenarioSkipped(Exception):
    pass


def q(text):
    """One word of a driver script."""
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def unix_to_wine(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except (FileNotFoundError, IsADirectoryError, NotADirectoryError):
        return None


# ---- the harness ---------------------------------------------------------------------

class Harness:
    def __init__(self, args, name):
        self.args = args
        self.name = name
        self.dir = os.path.join(args.work, name)
        self.prefix = os.path.join(self.dir, "prefix")
        self.shots = os.path.join(args.screenshots, name)
        self.xvfb = None
        self.setup = None
        self.env = None
        self.failures = []
        self.script_count = 0
        self.shot_count = 0
        self.messages = []  # every message box that a driver step saw
        self.cleanups = []  # run by finish() once wine is gone (an unmount)

    # -- checks
    def check(self, condition, what):
        if not condition:
            self.failures.append(what)
            print("CHECK FAILED: " + what, flush=True)
        return condition

    def equal(self, actual, expected, what):
        return self.check(actual == expected, "%s:\n  expected %r\n  actual   %r" % (what, expected, actual))

    # -- environment
    def start(self, locale):
        stale = os.path.join(self.dir, SMALL_DISK)
        if os.path.ismount(stale):  # left by a run that was killed (full_disk)
            subprocess.run(["umount", stale])
        if os.path.exists(self.dir):
            shutil.rmtree(self.dir)
        os.makedirs(self.dir)
        if os.path.exists(self.shots):
            shutil.rmtree(self.shots)
        os.makedirs(self.shots)
        copy_prefix(self.args.template, self.prefix)
        self.xvfb, display = start_xvfb(self.dir)
        env = dict(os.environ)
        env.update(WINE_ENV)
        env.update({"WINEPREFIX": self.prefix, "DISPLAY": ":" + display, "LC_ALL": locale,
                    "HOME": self.dir})
        env.pop("LANG", None)
        env.pop("LANGUAGE", None)
        self.env = env
        self.locale = locale
        print("scenario %s: prefix %s, display :%s, locale %s" % (self.name, self.prefix, display, locale),
              flush=True)

    def drive_c(self, windows_path):
        """The host path of an absolute C: path."""
        assert windows_path[1:3] == ":\\" and windows_path[0] in "cC"
        return os.path.join(self.prefix, "drive_c", *[p for p in windows_path[3:].split("\\") if p])

    def drive_c_any(self, windows_path):
        """The host path of an absolute path of any drive (a shell folder may be
        on another): only C: is in the prefix, any other names nothing."""
        return self.drive_c(windows_path) if windows_path[:1] in "cC" else "/nonexistent"

    def start_setup(self, program=None, cwd=None):
        """Starts setup.exe, or another build of it (a fault variant), in the
        scenario's folder or in `cwd` as its current directory."""
        log = open(os.path.join(self.dir, "setup.log"), "ab")
        self.setup = subprocess.Popen(["wine", program or self.args.setup], cwd=cwd or self.dir, env=self.env,
                                      stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)

    def drive(self, label, lines, timeout=120):
        """Runs one driver script; returns its records. A failed step fails the scenario."""
        self.script_count += 1
        path = os.path.join(self.dir, "%02d-%s.kds" % (self.script_count, label))
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        out = path + ".out"
        try:
            done = subprocess.run(["wine", self.args.driver, unix_to_wine(path), unix_to_wine(out)], cwd=self.dir,
                                  env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise ScenarioFailed("driver script %s did not end within %d s" % (label, timeout))
        records = []
        text = read_bytes(out) or b""
        for line in text.decode("utf-8", "replace").splitlines():
            line = line.strip()
            if line.startswith("{"):
                records.append(json.loads(line))
        for r in records:
            if r["kind"] in ("msgbox", "unexpected-msgbox"):
                self.messages.append(r)
        failed = [r for r in records if r["kind"] == "fail"]
        if failed or not records or records[-1]["kind"] != "done":
            why = failed[0]["why"] if failed else "driver ended without finishing (exit %d)" % done.returncode
            extra = [r for r in records if r["kind"] == "unexpected-msgbox"]
            raise ScenarioFailed("driver script %s: %s%s" % (
                label, why, "".join("; message box %r: %r" % (r["caption"], r["text"]) for r in extra)))
        return records

    def shot_line(self, page_name):
        self.shot_count += 1
        path = os.path.join(self.shots, "%02d-%s.bmp" % (self.shot_count, page_name))
        return "shot " + q(unix_to_wine(path))

    def finish(self):
        """Ends what this scenario started: the prefix's wineserver, then its Xvfb."""
        if self.env is not None:
            subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            subprocess.run(["wineserver", "-w"], env=self.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=60)
        if self.setup is not None and self.setup.poll() is None:
            self.setup.kill()
            self.setup.wait()
        for cleanup in self.cleanups:
            cleanup()
        if self.xvfb is not None:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(10)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait()
        for name in sorted(os.listdir(self.shots)):
            if name.endswith(".bmp"):
                bmp = os.path.join(self.shots, name)
                subprocess.run(["convert", bmp, bmp[:-4] + ".png"], check=True)
                os.remove(bmp)

    def wait_setup_ended(self, seconds=30):
        try:
            return self.setup.wait(seconds)
        except subprocess.TimeoutExpired:
            raise ScenarioFailed("setup.exe (the wine process) did not end")


def copy_prefix(template, target):
    """A fresh prefix: the template's Windows binaries hard-linked (nothing
    writes them), everything else copied."""
    binary = (".dll", ".exe", ".drv", ".sys", ".ocx", ".cpl", ".acm", ".ax", ".tlb", ".nls", ".ttf", ".fon",
              ".ds", ".msstyles", ".vxd", ".com", ".mui")
    for root, dirs, files in os.walk(template):
        rel = os.path.relpath(root, template)
        out = os.path.join(target, rel) if rel != "." else target
        os.makedirs(out, exist_ok=True)
        for d in list(dirs):
            src = os.path.join(root, d)
            if os.path.islink(src):
                os.symlink(os.readlink(src), os.path.join(out, d))
                dirs.remove(d)
        for f in files:
            src = os.path.join(root, f)
            dst = os.path.join(out, f)
            if os.path.islink(src):
                os.symlink(os.readlink(src), dst)
            elif f.lower().endswith(binary) and "drive_c" in rel.split(os.sep)[0:1]:
                os.link(src, dst)
            else:
                shutil.copy2(src, dst)


def start_xvfb(where):
    read_end, write_end = os.pipe()
    log = open(os.path.join(where, "xvfb.log"), "wb")
    process = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                                "-nolisten", "tcp"], pass_fds=(write_end,), stdout=log, stderr=log,
                               stdin=subprocess.DEVNULL)
    os.close(write_end)
    display = b""
    deadline = time.time() + 30
    while not display.endswith(b"\n") and time.time() < deadline:
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        display += chunk
    os.close(read_end)
    display = display.decode().strip()
    if not display:
        process.kill()
        raise ScenarioFailed("Xvfb did not start")
    return process, display


# ---- the template prefix -------------------------------------------------------------

def make_template(args):
    template = args.template
    env = dict(os.environ)
    env.update(WINE_ENV)
    env["WINEPREFIX"] = template
    env["LC_ALL"] = ENGLISH_LOCALE
    if os.path.exists(template):
        subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=env, stderr=subprocess.DEVNULL)
        shutil.rmtree(template)
    os.makedirs(os.path.dirname(template), exist_ok=True)
    os.makedirs(template)
    xvfb, display = start_xvfb(os.path.dirname(template))
    env["DISPLAY"] = ":" + display
    env["HOME"] = os.path.dirname(template)
    try:
        subprocess.run(["wineboot", "-u"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=240)
        subprocess.run(["wineserver", "-w"], env=env, timeout=240)
        subprocess.run(["wine", "reg", "add", "HKCU\\Software\\Wine\\WineDbg", "/v", "ShowCrashDialog",
                        "/t", "REG_DWORD", "/d", "0", "/f"], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120)
        subprocess.run(["wineserver", "-w"], env=env, timeout=120)
    finally:
        xvfb.terminate()
        xvfb.wait()
    # Shell folders linked to the host's home would put the shortcuts there.
    users = os.path.join(template, "drive_c", "users")
    for user in os.listdir(users):
        for name in os.listdir(os.path.join(users, user)):
            path = os.path.join(users, user, name)
            if os.path.islink(path):
                os.remove(path)
                os.makedirs(path)
    user_reg = open(os.path.join(template, "user.reg"), encoding="utf-8", errors="replace").read()
    if not os.path.isdir(os.path.join(template, "drive_c", "windows", "system32")) or \
            '"ShowCrashDialog"=dword:00000000' not in user_reg:
        print("the template prefix %s is not usable" % template)
        return 1
    print("template prefix ready at %s" % template)
    return 0
