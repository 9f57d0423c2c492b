#!/usr/bin/env python3
"""End-to-end scenarios of setup.exe under wine.

Each scenario gets a fresh wine prefix (a copy of the template that
--make-template boots once per test run), its own Xvfb and a locale; it starts
setup.exe, drives it through kdriver.exe (driver/kdriver.cpp), saves a
screenshot of every page under --screenshots/<scenario>/, and then checks what
the installation left: the files against the staged product byte for byte,
Uninstall.ini and Kelmira.ini byte for byte against the texts that the choices
made give, the registry, the shortcuts, the filters' registration, the started
application's trace and the message boxes shown.

  run_e2e.py COMMON --make-template
  run_e2e.py COMMON --scenario NAME

Only the standard library; only processes started here are stopped, by pid or
by `wineserver -k` of the scenario's own prefix.
"""
import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import time

WINE_ENV = {
    "WINEDEBUG": "-all",
    "WINEDLLOVERRIDES": "winemenubuilder.exe=d;mscoree=;mshtml=",
    "WINEARCH": "win32",
}

ENGLISH_LOCALE = "C.UTF-8"
RUSSIAN_LOCALE = "ru_RU.UTF-8"

UNINSTALL_KEY = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kelmira"
FILTERS_KEY = "SOFTWARE\\Kelmira\\Filters"

# ---- the wizard's texts, as the user sees them -----------------------------------

FRAME_BUTTONS = {
    "english": {1006: "Next", 1007: "Back", 2: "Cancel"},
    "russian": {1006: "Далее", 1007: "Вернуться", 2: "Отмена"},
}

# (id, text) that each page shows; id -1 for labels and group boxes. PREFIX
# marks a text that the page shows followed by more (the web-site address).
PREFIX = "prefix"
PAGE_TEXTS = {
    ("english", 1): [(-1, "Select language :"), (1007, "English"), (1008, "Russian")],
    ("russian", 1): [(-1, "Select language :"), (1007, "English"), (1008, "Russian")],
    ("english", 2): [(1001, "Register Elecard filters for software mode"),
                     (1019, "Register thsource.ax for TwinHan"),
                     (-1, "Select card/mode of Kelmira after installation :"),
                     (-1, "Destination directory :"), (1003, "...")],
    ("russian", 2): [(1001, "Зарегистрировать Elecard фильтры"),
                     (1019, "Зарегистрировать thsource.ax для TwinHan"),
                     (-1, "Выберете тип карты (режим Kelmira после инсталляции)"),
                     (-1, "Директория для инсталляции :"), (1003, "...")],
    ("english", 3): [(-1, " Timeshift "), (1026, "In memory"), (1027, "In file"),
                     (-1, "Buffer size :"), (-1, "MByte")],
    ("russian", 3): [(-1, " Timeshift "), (1026, "В памяти"), (1027, "В файле"),
                     (-1, "Размер буфера :"), (-1, "мегобайт")],
    ("english", 4): [(-1, " Modules "), (-1, "Other modules && plugins you can download from ", PREFIX)],
    ("russian", 4): [(-1, " Модули "), (-1, "Остальные модули вы можете скачать с ", PREFIX)],
    ("english", 5): [(-1, "Extracting files ...")],
    ("russian", 5): [(-1, "Идёт распаковка файлов...")],
    ("english", 6): [(1009, "Installation successfully completed."), (1010, "Run Kelmira"),
                     (-1, "You can change device in Settings->Device list .")],
    ("russian", 6): [(1009, "Инсталляция успешно завершена."), (1010, "Запустить Kelmira сейчас."),
                     (-1, "Сменить устройство можно в \"Настройки->\"Список устройств\"")],
}

CARDS = {
    "english": ["Sky Star 1 Hard mode (need TechnoTrend 2.x driver)",
                "Sky Star 1 Soft mode (need TechnoTrend 2.x driver)",
                "Sky Star 2 PCI or USB (need 4.22 drivers)",
                "TwinHan compatible", "Broadcast client", "--- Not start device ---"],
    "russian": ["Sky Star 1 Hard mode (нужен TechnoTrend 2.x драйвер)",
                "Sky Star 1 Soft mode (нужен TechnoTrend 2.x драйвер)",
                "Sky Star 2 PCI or USB (нужен драйвер 4.22 или старше)",
                "TwinHan совместимая", "Broadcast клиент",
                "--- Не запускать не одно из устройств ---"],
}

MODULE_NAMES = {
    "english": ["EPG", "Scheduler", "WinLirc client", "Broadcast server"],
    "russian": ["Программа передач", "Планировщик", "WinLirk клиент", "Broadcast сервер"],
}
MODULE_FILES = ["Wendra.Module", "Ystrel.Module", "Fellick.Module", "Dunmere.Module"]
MODULE_DEFAULTS = [True, True, False, False]

DEVICE_FILES = ["Brenlo.Device", "Brenlo.Device", "Quillet.Device", "Mossary.device",
                "Torvane.Device", ""]
DEVICE_IDS = ["0", "16", "0", "0", "0", "0"]

CANCELLED = {"english": "Installation terminated by user !",
             "russian": "Инсталляция прервана пользователем !"}
EXTRACT_FAILED = {"english": "Extract file error !",
                  "russian": "Ошибка при распаковке файла. Возможно, инсталлятор повреждён."}
WRITE_FAILED = {"english": "Create file or directory error !",
                "russian": "Ошибка при создании файла или директории ."}
# Wine titles a message box without a caption of its own after the system's language.
DEFAULT_CAPTION = {ENGLISH_LOCALE: "Error", RUSSIAN_LOCALE: "Ошибка"}
# and labels its OK button the same way (Cyrillic letters on a Russian one).
OK_BUTTON = {ENGLISH_LOCALE: "OK", RUSSIAN_LOCALE: "ОК"}

SMALL_DISK = "small-disk"  # the full-disk scenario's mount point in its folder
LAUNCH_WAIT = 30  # seconds for the started application to leave its trace


class ScenarioFailed(Exception):
    pass


def q(text):
    """One word of a driver script."""
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def unix_to_wine(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


# ---- expected files ---------------------------------------------------------------

def profile_text(sections):
    """A profile file as the system's private-profile calls lay it out: one
    "[section]" line, then its "key=value" lines, CR LF line ends, no blank
    lines."""
    blocks = []
    for name, keys in sections:
        lines = ["[%s]" % name] + ["%s=%s" % (k, v) for k, v in keys]
        blocks.append("\r\n".join(lines) + "\r\n")
    return "".join(blocks)


def log_sections(dirs, files, filters):
    sections = []
    for name, items in (("Dirs", dirs), ("Files", files), ("Filters", filters)):
        if items:
            keys = [("count", str(len(items)))] + [(str(i + 1), v) for i, v in enumerate(items)]
            sections.append((name, keys))
    return sections


def settings_text(russian, device, buffer_size, in_memory, timeshift_file):
    return profile_text([
        ("Options", [("Language", "Russian" if russian else "English")]),
        ("Modules", [("CurDeviceFile", DEVICE_FILES[device]), ("CurDeviceID", DEVICE_IDS[device]),
                     ("StartDevice", "1" if device + 1 < 6 else "0")]),
        ("SoftwareRender", [("BufferSize", str(buffer_size)), ("InMemory", "1" if in_memory else "0"),
                            ("FileName", timeshift_file)]),
        ("DisabledModules", [("Dunmere.Module", "1")]),
    ])


def excluded(name, modules):
    low = name.lower()
    return any(not on and low.endswith(f.lower()) for f, on in zip(MODULE_FILES, modules))


# ---- the harness ------------------------------------------------------------------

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


# ---- the archive and the product ----------------------------------------------------

def archive_entries(kelpack, archive):
    """(is_directory, name) in archive order, from `kelpack l`."""
    out = subprocess.run([kelpack, "l", archive], stdout=subprocess.PIPE, check=True).stdout.decode()
    entries = []
    for line in out.splitlines():
        parts = line.split(None, 10)
        if len(parts) == 11 and parts[0] in ("dir", "file"):
            entries.append((parts[0] == "dir", parts[10]))
    if not entries:
        raise ScenarioFailed("kelpack lists no entries in " + archive)
    return entries


class Choices:
    """What the user chose, as the wizard stores it."""

    def __init__(self, **kw):
        self.russian = False
        self.install_dir = "c:\\Kelmira\\"
        self.decoders = True
        self.twinhan = True
        self.device = 0
        self.in_memory = False
        self.timeshift_file = "c:\\timeshift.dat"
        self.buffer_size = 2000
        self.modules = list(MODULE_DEFAULTS)
        self.launch = False
        self.__dict__.update(kw)

    @property
    def dest(self):
        d = self.install_dir
        return d if d.endswith("\\") else d + "\\"


class Product:
    def __init__(self, args, archive=None):
        self.stage = args.stage
        self.entries = archive_entries(args.kelpack, archive or args.archive)

    def stage_bytes(self, name):
        with open(os.path.join(self.stage, *name.split("\\")), "rb") as f:
            return f.read()


def expected_log(product, choices, folders, processed=None, completed=True):
    """Uninstall.ini for these choices, after `processed` archive entries (all by default)."""
    dest = choices.dest
    dirs = [dest, dest + "Modules", dest + "Modules\\boot", dest + "Modules\\boot\\24"]
    files = []
    entries = product.entries if processed is None else product.entries[:processed]
    for is_dir, name in entries:
        if excluded(name, choices.modules):
            continue
        (dirs if is_dir else files).append(dest + name)
    filters = []
    if completed:
        p, d = folders["programs"], folders["desktop"]
        dirs += [p + "\\Kelmira\\"] * 3
        files += [p + "\\Kelmira\\Kelmira.lnk", d + "\\Kelmira.lnk", p + "\\Kelmira\\Uninstall.lnk",
                  p + "\\Kelmira\\GraphEdit.lnk"]
        if choices.decoders:
            filters += [dest + "Filters\\mpgdec.ax", dest + "Filters\\mlcom.ax"]
        if choices.twinhan:
            filters.append(dest + "Filters\\thsource.ax")
    return profile_text(log_sections(dirs, files, filters))


def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except (FileNotFoundError, IsADirectoryError, NotADirectoryError):
        return None


def tree(root):
    """Relative paths (with '\\') of the directories and of the files below root."""
    dirs, files = set(), set()
    for r, ds, fs in os.walk(root):
        rel = os.path.relpath(r, root)
        base = "" if rel == "." else rel.replace(os.sep, "\\") + "\\"
        for d in ds:
            dirs.add(base + d)
        for f in fs:
            files.add(base + f)
    return dirs, files


def check_installed_files(h, product, choices, processed=None, extra_files=(), stand_ins=(), root=None,
                          undefined=()):
    """The destination holds exactly the entries processed (byte for byte, but for the
    files named in `undefined`, whose failed write left them as it did) and the extra files."""
    root = root or h.drive_c(choices.dest)
    if not h.check(os.path.isdir(root), "destination %s exists" % choices.dest):
        return
    dirs, files = tree(root)
    entries = product.entries if processed is None else product.entries[:processed]
    want_dirs = {"Modules", "Modules\\boot", "Modules\\boot\\24"} | set(stand_ins)
    want_files = set(extra_files)
    for is_dir, name in entries:
        if excluded(name, choices.modules) or name in stand_ins:
            continue
        (want_dirs if is_dir else want_files).add(name)
    h.equal(sorted(dirs), sorted(want_dirs), "directories below %s" % choices.dest)
    h.equal(sorted(files), sorted(want_files), "files below %s" % choices.dest)
    for is_dir, name in entries:
        if not is_dir and name in want_files and name not in undefined:
            h.check(read_bytes(os.path.join(root, *name.split("\\"))) == product.stage_bytes(name),
                    "%s%s holds the staged product's bytes" % (choices.dest, name))


def check_ini(h, path, expected, what):
    data = read_bytes(path)
    if h.check(data is not None, "%s exists" % what):
        h.equal(data.decode("cp1252" if h.locale == ENGLISH_LOCALE else "cp1251", "replace"), expected, what)


def read_back(h, choices, links=True):
    """Registry, folders and shortcuts through the driver, in the scenario's prefix."""
    lines = ["folders", "regvalues " + q(UNINSTALL_KEY), "regvalues " + q(FILTERS_KEY),
             "shortpath " + q(choices.dest)]
    records = h.drive("read-back", lines)
    folders = next(r for r in records if r["kind"] == "folders")
    short = next(r for r in records if r["kind"] == "shortpath")["short"]
    registry = {}
    current = None
    for r in records:
        if r["kind"] in ("regkey", "regkey-absent"):
            current = r["key"]
            registry[current] = None if r["kind"] == "regkey-absent" else {}
        elif r["kind"] == "regvalue":
            registry[current][r["name"]] = (r["type"], r["length"], r["value"])
    p, d = folders["programs"], folders["desktop"]
    link_files = [p + "\\Kelmira\\Kelmira.lnk", d + "\\Kelmira.lnk", p + "\\Kelmira\\Uninstall.lnk",
                  p + "\\Kelmira\\GraphEdit.lnk"]
    link_records = h.drive("links", ["link " + q(f) for f in link_files])
    shortcuts = {r["file"]: r for r in link_records if r["kind"] in ("link", "link-absent")}
    return folders, short, registry, shortcuts


def check_integration(h, choices, folders, short, registry, shortcuts):
    """Shortcuts, uninstall entry and filters of a complete installation."""
    p, d = folders["programs"], folders["desktop"]
    h.check(short.endswith("\\"), "short form of %s ends in a backslash (%r)" % (choices.dest, short))
    targets = {p + "\\Kelmira\\Kelmira.lnk": "Kelmira.exe", d + "\\Kelmira.lnk": "Kelmira.exe",
               p + "\\Kelmira\\Uninstall.lnk": "Uninstall.exe", p + "\\Kelmira\\GraphEdit.lnk": "graphedt.exe"}
    for link, target in targets.items():
        r = shortcuts.get(link)
        if not h.check(r is not None and r["kind"] == "link", "shortcut %s exists" % link):
            continue
        h.equal(r["target"].lower(), (short + target).lower(), "target of %s" % link)
        h.equal(r["workdir"].lower(), short[:-1].lower(), "working directory of %s" % link)
        h.equal(r["arguments"], "", "arguments of %s" % link)
        h.equal(r["description"], "", "description of %s" % link)
    h.check(os.path.isfile(h.drive_c_any(p + "\\Kelmira\\Kelmira.lnk")), "Kelmira.lnk is a file in the Programs menu")
    entry = registry.get(UNINSTALL_KEY)
    if h.check(entry is not None, "uninstall entry HKLM\\%s exists" % UNINSTALL_KEY):
        uninstall = '"%sUninstall.exe"' % choices.dest
        h.equal(entry, {"DisplayName": (1, len("Kelmira") + 1, "Kelmira"),
                        "UninstallString": (1, len(uninstall) + 1, uninstall)},
                "values of the uninstall entry (type, length with terminator, text)")
    wanted = {}
    if choices.decoders:
        wanted["mpgdec"] = choices.dest + "Filters\\mpgdec.ax"
        wanted["mlcom"] = choices.dest + "Filters\\mlcom.ax"
    if choices.twinhan:
        wanted["thsource"] = choices.dest + "Filters\\thsource.ax"
    filters = registry.get(FILTERS_KEY)
    got = {} if filters is None else {k: v[2].lower() for k, v in filters.items()}
    h.equal(got, {k: v.lower() for k, v in wanted.items()},
            "filters registered under HKLM\\%s (name: module path)" % FILTERS_KEY)


def check_nothing_integrated(h, folders, registry, shortcuts):
    for link, r in shortcuts.items():
        h.check(r["kind"] == "link-absent", "no shortcut %s" % link)
    h.check(not os.path.exists(h.drive_c_any(folders["programs"] + "\\Kelmira")),
            "no Kelmira folder in the Programs menu")
    h.check(registry.get(UNINSTALL_KEY) is None, "no uninstall entry")
    h.check(registry.get(FILTERS_KEY) is None, "no filter registered")


def check_page_texts(h, records, language, page):
    children = [r for r in records if r["kind"] == "child" and r["where"] == "page"]
    for cid, text, *kind in PAGE_TEXTS[(language, page)]:
        if kind == [PREFIX]:
            found = any(c["id"] == cid and c["text"].startswith(text) and len(c["text"]) > len(text)
                        for c in children)
        else:
            found = any(c["id"] == cid and c["text"] == text for c in children)
        h.check(found, "page %d (%s) shows %r (control %d); it has %r" % (
            page, language, text, cid, [(c["id"], c["text"]) for c in children]))
    frame = {r["id"]: r for r in records if r["kind"] == "child" and r["where"] == "frame"}
    for bid, text in FRAME_BUTTONS[language].items():
        if page == 6 and bid == 2:
            text = "OK"
        if bid in frame:
            h.equal(frame[bid]["text"], text, "frame button %d on page %d (%s)" % (bid, page, language))
    visible = {bid: frame[bid]["visible"] for bid in (1006, 1007, 2) if bid in frame}
    h.equal(visible, {1006: int(page <= 4), 1007: int(2 <= page <= 4), 2: 1},
            "frame buttons shown on page %d (Next, Back, Cancel)" % page)


def page_lines(h, page, name):
    """Wait for a page, read it, save its picture."""
    return ["page %d 15000" % page, "children frame", "children page", h.shot_line(name)]


def after_page(records, page):
    """The records from the wait for `page` up to the wait for the next page."""
    start = max(i for i, r in enumerate(records) if r["kind"] == "page" and r["page"] == page)
    end = next((i for i in range(start + 1, len(records)) if records[i]["kind"] == "page"), len(records))
    return records[start:end]


def records_of(records, kind):
    return [r for r in records if r["kind"] == kind]


def check_page2_defaults(h, records, language):
    state = {r["id"]: r["state"] for r in records_of(records, "state") if r["id"] in (1001, 1019)}
    h.equal(state, {1001: 1, 1019: 1}, "page 2 opens with both filter boxes ticked")
    combo = records_of(records, "combo")[0]
    h.equal(combo["selected"], 0, "page 2 opens with card row 0 selected")
    h.equal([r["text"] for r in records_of(records, "combo-item")], CARDS[language], "card list (%s)" % language)
    text = [r for r in records_of(records, "text") if r["id"] == 1002][0]["text"]
    h.equal(text, "c:\\Kelmira\\", "page 2 opens with the default destination")


PAGE2_READ = ["checked page 1001", "checked page 1019", "combo page 1023", "text page 1002"]


def check_modules_default(h, records, language):
    items = [(r["text"], r["image"]) for r in records_of(records, "list-item")]
    h.equal(items, [(n, 2 if on else 1) for n, on in zip(MODULE_NAMES[language], MODULE_DEFAULTS)],
            "module list on page 4 (%s), names and ticks" % language)


def check_trace(h, choices):
    trace_path = h.drive_c(choices.dest + "Kelmira.trace.txt")
    deadline = time.time() + LAUNCH_WAIT
    while not os.path.exists(trace_path) and time.time() < deadline:
        time.sleep(0.2)
    data = read_bytes(trace_path)
    if not h.check(data is not None, "the started Kelmira.exe left %sKelmira.trace.txt" % choices.dest):
        return
    lines = data.decode("cp1252", "replace").split("\r\n")
    values = {}
    modules = []
    for line in lines:
        if "=" in line:
            k, v = line.split("=", 1)
            if k == "Module":
                modules.append(v)
            else:
                values[k] = v
    h.equal(values.get("Program", "").lower(), (choices.dest + "Kelmira.exe").lower(), "program that started")
    h.equal(values.get("Arguments"), "", "its arguments")
    h.equal(values.get("IniFound"), "1", "it found Kelmira.ini")
    expect = {"Language": "Russian" if choices.russian else "English",
              "CurDeviceFile": DEVICE_FILES[choices.device], "CurDeviceID": DEVICE_IDS[choices.device],
              "StartDevice": "1" if choices.device < 5 else "0", "BufferSize": str(choices.buffer_size),
              "InMemory": "1" if choices.in_memory else "0", "FileName": choices.timeshift_file,
              "DeviceModule": DEVICE_FILES[choices.device].split(".")[0] if choices.device < 5 else "<none>"}
    h.equal({k: values.get(k) for k in expect}, expect, "settings the application read")
    want_modules = sorted(("%s %s" % (f, "disabled" if f == "Dunmere.Module" else "enabled"))
                          for f, on in zip(MODULE_FILES, choices.modules) if on)
    h.equal(sorted(modules), want_modules, "optional modules the application found")


def check_messages(h, expected):
    """expected: list of (caption, text) in order."""
    got = [(m["caption"], m["text"]) for m in h.messages]
    h.equal(got, expected, "message boxes shown")
    for m in h.messages:
        h.equal(m["buttons"], "1:" + OK_BUTTON[h.locale], "buttons of the message box %r" % m["text"])


def harness_drive_c_any(self, windows_path):
    return self.drive_c(windows_path) if windows_path[:1] in "cC" else "/nonexistent"


Harness.drive_c_any = harness_drive_c_any


# ---- scenarios ----------------------------------------------------------------------

def full_install(h, product, c, locale, navigate):
    """Starts setup, lets `navigate` drive it to page 6, finishes, checks everything."""
    language = "russian" if c.russian else "english"
    h.start(locale)
    h.start_setup()
    navigate(h, c, language)
    records = h.drive("finish", ["attach 5000"] + page_lines(h, 6, "finish") + ["checked page 1010",
                      "check page 1010 %d" % int(c.launch), "click frame 2", "exit 30000"])
    check_page_texts(h, records, language, 6)
    h.equal(records_of(records, "state")[0]["state"], 1, "page 6 opens with the launch box ticked")
    h.equal(records_of(records, "exit")[0]["code"], 0, "setup.exe's exit code")
    h.wait_setup_ended()
    if c.launch:
        check_trace(h, c)
    else:
        time.sleep(2)
        h.check(not os.path.exists(h.drive_c(c.dest + "Kelmira.trace.txt")), "Kelmira.exe was not started")
    folders, short, registry, shortcuts = read_back(h, c)
    check_installed_files(h, product, c, extra_files=["Uninstall.ini", "Kelmira.ini"] +
                          (["Kelmira.trace.txt"] if c.launch else []))
    check_ini(h, h.drive_c(c.dest + "Uninstall.ini"), expected_log(product, c, folders), "Uninstall.ini")
    check_ini(h, h.drive_c(c.dest + "Kelmira.ini"),
              settings_text(c.russian, c.device, c.buffer_size, c.in_memory, c.timeshift_file), "Kelmira.ini")
    check_integration(h, c, folders, short, registry, shortcuts)
    check_messages(h, [])


def extracting_lines(h):
    """Page 5 caught while it runs: the first progress step, the thread held for the picture."""
    return ["page 5 15000", "progress 1 15000", "suspend", "children frame held", "children page held",
            h.shot_line("extracting"), "resume"]


def scenario_english_defaults(h, product):
    c = Choices(device=2, timeshift_file="c:\\Kelmira\\timeshift.dat", launch=True)

    def navigate(h, c, language):
        r = h.drive("language", ["attach 30000"] + page_lines(h, 1, "language") +
                    ["checked page 1007", "checked page 1008"])
        check_page_texts(h, r, language, 1)
        h.equal([x["state"] for x in records_of(r, "state")], [1, 0], "page 1 opens with English checked")
        r = h.drive("destination", ["attach 5000", "click frame 1006"] + page_lines(h, 2, "destination") +
                    PAGE2_READ + ["select page 1023 2"])
        check_page_texts(h, r, language, 2)
        check_page2_defaults(h, r, language)
        r = h.drive("timeshift", ["attach 5000", "click frame 1006"] + page_lines(h, 3, "timeshift") +
                    ["checked page 1026", "checked page 1027", "text page 1002", "text page 1029"])
        check_page_texts(h, r, language, 3)
        h.equal([x["state"] for x in records_of(r, "state")], [0, 1], "page 3 opens with In file chosen")
        h.equal([x["text"] for x in records_of(r, "text")], ["c:\\Kelmira\\timeshift.dat", "2000"],
                "page 3 proposes the file below the destination and 2000 MB")
        r = h.drive("modules", ["attach 5000", "click frame 1006"] + page_lines(h, 4, "modules") +
                    ["list page 1014"])
        check_page_texts(h, r, language, 4)
        check_modules_default(h, r, language)
        r = h.drive("extracting", ["attach 5000", "click frame 1006"] + extracting_lines(h))
        check_page_texts(h, r, language, 5)
        h.equal(records_of(r, "progress")[0]["high"], len(product.entries) + 2,
                "progress range: entries + 2")

    full_install(h, product, c, ENGLISH_LOCALE, navigate)


def russian_install(h, product, locale, decoders):
    # Both filter options ticked, or the Elecard filters left out: the two
    # locales take one way each.
    c = Choices(russian=True, install_dir="c:\\Kelmira TV\\", decoders=decoders, twinhan=True, device=0,
                modules=[False, True, False, True], launch=False)

    def navigate(h, c, language):
        r = h.drive("language", ["attach 30000"] + page_lines(h, 1, "language") +
                    ["click page 1008", "sleep 300", "children frame", "text frame 2"])
        relabelled = {x["id"]: x["text"] for x in records_of(r, "child") if x["where"] == "frame"}
        h.equal({k: relabelled.get(k) for k in (1006, 1007, 2)}, FRAME_BUTTONS["russian"],
                "frame buttons after clicking Russian")
        r = h.drive("destination", ["attach 5000", "click frame 1006"] + page_lines(h, 2, "destination") +
                    PAGE2_READ)
        check_page_texts(h, r, language, 2)
        check_page2_defaults(h, r, language)
        # Row 0 skips the timeshift page forwards ...
        h.drive("to-modules", ["attach 5000", "page 2 5000", "settext page 1002 " + q("c:\\Somewhere else\\"),
                               "click frame 1006", "page 4 15000"])
        # ... and backwards; page 2 opens with its defaults again.
        r = h.drive("back-to-destination", ["attach 5000", "click frame 1007", "page 2 15000",
                                            "children frame", "children page"] + PAGE2_READ)
        check_page_texts(h, r, language, 2)
        check_page2_defaults(h, r, language)
        r = h.drive("destination-again", ["attach 5000", "page 2 5000", "settext page 1002 " + q(c.install_dir)]
                    + ([] if c.decoders else ["check page 1001 0"]) + ["select page 1023 0", "click frame 1006"]
                    + page_lines(h, 4, "modules") + ["list page 1014", "listcheck page 1014 0 0",
                                                     "listcheck page 1014 3 1", "list page 1014"])
        check_page_texts(h, r, language, 4)
        items = records_of(r, "list-item")
        h.equal([(x["text"], x["image"]) for x in items[:4]],
                [(n, 2 if on else 1) for n, on in zip(MODULE_NAMES[language], MODULE_DEFAULTS)],
                "module list on page 4 (russian), names and ticks")
        h.equal([x["image"] for x in items[4:]], [1, 2, 1, 2], "module ticks after the changes")
        r = h.drive("extracting", ["attach 5000", "click frame 1006"] + extracting_lines(h))
        check_page_texts(h, r, language, 5)

    full_install(h, product, c, locale, navigate)


def scenario_back_and_next(h, product):
    # What only Next stores reaches Kelmira.ini; a page left with Back
    # stores nothing, and every page opens with its defaults again.
    c = Choices(install_dir="c:\\Nav Test", decoders=True, twinhan=False, device=0, in_memory=True,
                buffer_size=777, timeshift_file="c:\\ts\\buffer.dat", launch=False)
    language = "english"

    def navigate(h, c, language):
        h.drive("language", ["attach 30000"] + page_lines(h, 1, "language") + ["click frame 1006"])
        h.drive("destination-1", ["attach 5000", "page 2 15000", "settext page 1002 " + q("c:\\Wrong\\"),
                                  "select page 1023 3", "check page 1001 0", "check page 1019 0",
                                  "click frame 1007"])
        r = h.drive("language-again", ["attach 5000", "page 1 15000", "checked page 1007", "checked page 1008",
                                       "click frame 1006"] + page_lines(h, 2, "destination") + PAGE2_READ)
        h.equal([x["state"] for x in records_of(r, "state")][:2], [1, 0], "page 1 after Back: English checked")
        check_page2_defaults(h, r, language)
        r = h.drive("timeshift-1", ["attach 5000", "page 2 5000", "settext page 1002 " + q(c.install_dir), "select page 1023 1",
                                    "check page 1019 0", "click frame 1006"] + page_lines(h, 3, "timeshift") +
                    ["text page 1002", "text page 1029", "checked page 1027", "memory",
                     "click page 1026", "sleep 500", "text page 1029"])
        texts = [x["text"] for x in records_of(r, "text")]
        h.equal(texts[:2], ["c:\\Nav Test\\timeshift.dat", "2000"],
                "page 3 puts a backslash between the destination and timeshift.dat")
        half = records_of(r, "memory")[0]["mb"] // 2
        h.equal(texts[2], str(half) if 2000 > half else "2000", "In memory caps the buffer at half the memory")
        r = h.drive("modules-1", ["attach 5000", "page 3 5000", "settext page 1029 777",
                                  "settext page 1002 " + q(c.timeshift_file), "click frame 1006", "page 4 15000",
                                  "listcheck page 1014 0 0", "listcheck page 1014 2 1", "click frame 1007",
                                  "page 3 15000", "checked page 1026", "checked page 1027", "text page 1002",
                                  "text page 1029"])
        h.equal([x["state"] for x in records_of(r, "state")], [0, 1], "page 3 after Back: In file again")
        h.equal([x["text"] for x in records_of(r, "text")], ["c:\\Nav Test\\timeshift.dat", "2000"],
                "page 3 after Back shows its defaults")
        r = h.drive("destination-2", ["attach 5000", "page 3 5000", "settext page 1029 555", "click page 1027",
                                      "click frame 1007", "page 2 15000"] + PAGE2_READ)
        check_page2_defaults(h, r, language)
        # Row 0: forwards and backwards past the timeshift page.
        h.drive("skip", ["attach 5000", "page 2 5000", "settext page 1002 " + q("c:\\Elsewhere"), "select page 1023 0",
                         "click frame 1006", "page 4 15000", "click frame 1007", "page 2 15000"])
        r = h.drive("destination-3", ["attach 5000", "page 2 5000"] + PAGE2_READ + [
            "settext page 1002 " + q(c.install_dir), "select page 1023 0", "check page 1019 0",
            "click frame 1006"] + page_lines(h, 4, "modules") + ["list page 1014"])
        check_page2_defaults(h, r, language)
        check_modules_default(h, r, language)
        h.drive("extracting", ["attach 5000", "click frame 1006", "page 5 15000"])

    full_install(h, product, c, ENGLISH_LOCALE, navigate)


def cancel_during_extraction(h, product, language, locale):
    c = Choices(russian=language == "russian", device=1 if language == "russian" else 0)
    h.start(locale)
    h.start_setup()
    # Every page on the way, read and pictured; the Russian way passes the
    # timeshift page (card row 1).
    r = h.drive("language", ["attach 30000"] + page_lines(h, 1, "language") +
                (["click page 1008", "sleep 200"] if c.russian else []) + ["click frame 1006"] +
                page_lines(h, 2, "destination") + PAGE2_READ + ["select page 1023 %d" % c.device])
    check_page2_defaults(h, r, language)
    check_page_texts(h, after_page(r, 1), "english", 1)  # read before the language is chosen
    check_page_texts(h, after_page(r, 2), language, 2)
    if c.device != 0:
        r = h.drive("timeshift", ["attach 5000", "page 2 5000", "click frame 1006"] +
                    page_lines(h, 3, "timeshift"))
        check_page_texts(h, r, language, 3)
    r = h.drive("modules", ["attach 5000", "page %d 5000" % (3 if c.device else 2), "click frame 1006"] +
                page_lines(h, 4, "modules") + ["list page 1014"])
    check_page_texts(h, r, language, 4)
    check_modules_default(h, r, language)
    lines = ["attach 5000", "page 4 5000", "click frame 1006", "page 5 15000",
             # The run answers only between entries: once it reports the
             # first file written, its thread is held, Cancel is queued,
             # and the run meets it at its next step.
             "progress %d 15000" % first_file_position(product), "suspend",
             "children frame held", "children page held", h.shot_line("extracting"),
             "click frame 2", "resume",
             "msgbox 15000", h.shot_line("cancelled"), "msgbox-ok", "exit 30000"]
    r = h.drive("cancel", lines)
    at = records_of(r, "progress")[0]["position"]
    check_page_texts(h, r, language, 5)
    h.equal(records_of(r, "exit")[0]["code"], 0, "setup.exe's exit code")
    h.wait_setup_ended()
    check_messages(h, [("Kelmira", CANCELLED[language])])
    folders, short, registry, shortcuts = read_back(h, c)
    check_nothing_integrated(h, folders, registry, shortcuts)
    h.check(not os.path.exists(h.drive_c(c.dest + "Kelmira.ini")), "no Kelmira.ini")
    h.check(not os.path.exists(h.drive_c(c.dest + "Kelmira.trace.txt")), "Kelmira.exe was not started")
    # The log names exactly what was made before the run met the Cancel:
    # the first `processed` entries, at least those it had reported.
    log = read_bytes(h.drive_c(c.dest + "Uninstall.ini"))
    if not h.check(log is not None, "Uninstall.ini exists after the cancel"):
        return
    log = log.decode("cp1252" if locale == ENGLISH_LOCALE else "cp1251")
    matches = [n for n in range(len(product.entries) + 1)
               if expected_log(product, c, folders, processed=n, completed=False) == log]
    if h.check(bool(matches), "Uninstall.ini lists the fixed directories and a first part of the archive:\n" + log):
        processed = max(matches)
        print("the run stopped after %d of %d entries (progress read %d)" % (processed, len(product.entries), at))
        h.check(at <= processed < len(product.entries),
                "the run stopped between entries %d and %d, before the end (it stopped after %d)"
                % (at, len(product.entries), processed))
        check_installed_files(h, product, c, processed=processed, extra_files=["Uninstall.ini"])


def first_file_position(product):
    return next(i for i, (is_dir, _) in enumerate(product.entries) if not is_dir) + 1


def scenario_write_failure(h, product):
    # A directory stands where the run must write the file Kelmira.exe: the
    # variant's archive holds the directory entry Skins as "Kelmira.exe", so
    # the run itself makes that directory (and logs it) before it comes to
    # the file. The file is logged, its creation fails: message 4 with its
    # path, the run ends as failed, what came before is on disk and in the log.
    program, product, k = fault_variant(h, "directory_before_file")
    c = Choices()
    failed_at = next(i for i, (is_dir, name) in enumerate(product.entries)
                     if name == "Kelmira.exe" and not is_dir) + 1
    h.check(product.entries[k] == (True, "Kelmira.exe") and k < failed_at,
            "the variant's directory Kelmira.exe comes before the file Kelmira.exe")
    h.start(ENGLISH_LOCALE)
    run_to_failure(h, c, "write-failure", program)
    check_messages(h, [(DEFAULT_CAPTION[ENGLISH_LOCALE],
                        WRITE_FAILED["english"] + "\n\"" + c.dest + "Kelmira.exe\"")])
    folders = check_failed_run(h, c)
    check_ini(h, h.drive_c(c.dest + "Uninstall.ini"),
              expected_log(product, c, folders, processed=failed_at, completed=False), "Uninstall.ini")
    check_installed_files(h, product, c, processed=failed_at, extra_files=["Uninstall.ini"],
                          stand_ins=["Kelmira.exe"])


def scenario_cancel_on_page_1(h, product):
    h.start(ENGLISH_LOCALE)
    before = tree(os.path.join(h.prefix, "drive_c"))
    h.start_setup()
    r = h.drive("cancel", ["attach 30000"] + page_lines(h, 1, "language") + ["click frame 2", "exit 30000"])
    check_page_texts(h, r, "english", 1)
    h.equal(records_of(r, "exit")[0]["code"], 0, "setup.exe's exit code")
    h.wait_setup_ended()
    check_messages(h, [])
    after = tree(os.path.join(h.prefix, "drive_c"))
    h.equal(sorted(after[0] - before[0]), [], "directories made")
    h.equal(sorted(after[1] - before[1]), [], "files made")
    folders, short, registry, shortcuts = read_back(h, Choices())
    check_nothing_integrated(h, folders, registry, shortcuts)


# ---- faults --------------------------------------------------------------------------

SKIPPED = 77  # the test's SKIP_RETURN_CODE


class ScenarioSkipped(Exception):
    pass


def fault_variant(h, variant):
    """setup_VARIANT.exe, the product as its archive holds it, and the entry that the fault changed."""
    archive = os.path.join(h.args.fault_dir, "fault-archives", variant + ".rar")
    with open(archive + ".json") as f:
        changed = json.load(f)
    product = Product(h.args, archive)
    h.equal(product.entries[changed["entry"]][1], changed["stored"],
            "the listing of %s.rar holds the changed entry where the maker put it" % variant)
    return os.path.join(h.args.fault_dir, "setup_%s.exe" % variant), product, changed["entry"]


def run_to_failure(h, c, label, program=None, page2=(), cwd=None):
    """Walks the wizard with its defaults (Russian chosen when c.russian), the
    lines `page2` on page 2, into a run that must end in one message box:
    OK on it, and setup.exe must end without a page 6 (which would wait for
    its OK) and without another box (the driver's exit step fails on one)."""
    h.start_setup(program, cwd)
    r = h.drive(label, ["attach 30000", "page 1 15000"] + (["click page 1008", "sleep 200"] if c.russian else []) +
                ["click frame 1006", "page 2 15000"] + list(page2) +
                ["click frame 1006", "page 4 15000", "click frame 1006", "msgbox 30000",
                 h.shot_line(label), "msgbox-ok", "exit 30000"])
    h.equal(records_of(r, "exit")[0]["code"], 0, "setup.exe's exit code")
    h.wait_setup_ended()
    return r


def check_failed_run(h, c, root=None):
    """Nothing of a successful installation: no shortcut, entry, filter, settings file, start."""
    folders, short, registry, shortcuts = read_back(h, c)
    check_nothing_integrated(h, folders, registry, shortcuts)
    root = root or h.drive_c(c.dest)
    h.check(not os.path.exists(os.path.join(root, "Kelmira.ini")), "no Kelmira.ini")
    h.check(not os.path.exists(os.path.join(root, "Kelmira.trace.txt")), "Kelmira.exe was not started")
    return folders


def made_since(h, before):
    """Directories and files below drive_c that were not there before."""
    after = tree(os.path.join(h.prefix, "drive_c"))
    return sorted(after[0] - before[0]), sorted(after[1] - before[1])


def host_parents(h, windows_dir):
    """Makes every folder above the last one of an absolute C: path (which stays absent)."""
    parent = windows_dir.rstrip("\\").rsplit("\\", 1)[0]
    os.makedirs(h.drive_c(parent + "\\"), exist_ok=True)


def long_destination(length, trailing):
    """c:\\Deep\\... of exactly `length` characters (with a final backslash when
    `trailing`), in folders of at most 40 characters: a host file name may
    have no more than 255."""
    body = length - (1 if trailing else 0)
    path = "c:\\Deep"
    n = 0
    while body - len(path) > 41:
        n += 1
        path += "\\Folder %02d of a long destination" % n
    path += "\\" + ("Last-folder-of-the-destination-" + "x" * 40)[:body - len(path) - 1]
    assert len(path) == body
    return path + ("\\" if trailing else "")


def scenario_destination_too_long(h, product):
    # installDir holds 259 characters and the paths of the run 260, terminator
    # included. A typed destination of 259 characters without a backslash has
    # no room for the one that the run appends; one of 245 with it has room
    # for "Modules" and "Modules\boot" but not for "Modules\boot\24". Either
    # is refused with the write-failure message and the path that did not
    # fit, before the log is started: nothing is made, no Uninstall.ini.
    h.start(ENGLISH_LOCALE)
    cases = [(long_destination(259, False), "\\"), (long_destination(245, True), "Modules\\boot\\24")]
    for n, (dest, tail) in enumerate(cases):
        h.equal(len(dest), 259 if n == 0 else 245, "length of the typed destination")
        host_parents(h, dest)
        before = tree(os.path.join(h.prefix, "drive_c"))
        h.messages = []
        r = run_to_failure(h, Choices(), "too-long-%d" % (n + 1),
                           page2=["settext page 1002 " + q(dest)])
        check_messages(h, [(DEFAULT_CAPTION[ENGLISH_LOCALE], WRITE_FAILED["english"] + "\n\"" + dest + tail + "\"")])
        h.equal(made_since(h, before), ([], []), "directories and files made by the refused run")
        c = Choices(install_dir=dest)
        check_failed_run(h, c, root=h.drive_c(dest if dest.endswith("\\") else dest + "\\"))


def scenario_entry_path_too_long(h, product):
    # A destination of 220 characters and an entry name of 157: the entry's
    # path does not fit its buffer of 360. Every entry before it is made and
    # logged; that one is refused whole with the write-failure message and
    # its path, never cut, so it is neither logged nor written; the run ends.
    program, product, k = fault_variant(h, "long_name")
    dest = long_destination(220, True)
    name = product.entries[k][1]
    h.check(len(dest) + len(name) + 1 > 360 and all(len(dest) + len(n) + 1 <= 260 for _, n in product.entries[:k]),
            "the changed entry alone overflows its buffer")
    c = Choices(install_dir=dest)
    h.start(ENGLISH_LOCALE)
    host_parents(h, dest)
    run_to_failure(h, c, "entry-too-long", program, page2=["settext page 1002 " + q(dest)])
    check_messages(h, [(DEFAULT_CAPTION[ENGLISH_LOCALE], WRITE_FAILED["english"] + "\n\"" + dest + name + "\"")])
    folders = check_failed_run(h, c)
    check_ini(h, h.drive_c(dest + "Uninstall.ini"), expected_log(product, c, folders, processed=k, completed=False),
              "Uninstall.ini")
    check_installed_files(h, product, c, processed=k, extra_files=["Uninstall.ini"])


def refused_folder(folder):
    """The message that refuses a destination folder: message 4 and the folder."""
    return (DEFAULT_CAPTION[ENGLISH_LOCALE], WRITE_FAILED["english"] + "\n\"" + folder + "\"")


def scenario_destination_is_file(h, product):
    # A file stands where the destination folder must be. The run refuses
    # the destination before it writes or logs anything: message 4 naming
    # the folder, the run ends as failed, the file in the way is left as it
    # was, and nothing is written anywhere else (win.ini neither).
    c = Choices()
    h.start(ENGLISH_LOCALE)
    blocker = h.drive_c(c.dest)
    os.makedirs(os.path.dirname(blocker.rstrip(os.sep)), exist_ok=True)
    with open(blocker.rstrip(os.sep), "wb") as f:
        f.write(b"not a folder\r\n")
    windows = os.path.join(h.prefix, "drive_c", "windows")
    inis = {n: read_bytes(os.path.join(windows, n)) for n in os.listdir(windows) if n.lower().endswith(".ini")}
    before = tree(os.path.join(h.prefix, "drive_c"))
    run_to_failure(h, c, "destination-is-file")
    check_messages(h, [refused_folder(c.dest)])
    h.equal(read_bytes(blocker.rstrip(os.sep)), b"not a folder\r\n", "the file in the folder's place")
    h.equal(made_since(h, before), ([], []), "directories and files made")
    h.equal({n: read_bytes(os.path.join(windows, n)) for n in inis}, inis, "the system's .ini files")
    check_failed_run(h, c, root="/nonexistent")


def scenario_full_disk(h, product):
    # Drive E: is a file system of 192 KiB. The run writes what fits; the
    # first file that does not fit fails its write: message 4 with its path,
    # after its log line (the log is written before each file), then the run
    # ends as failed: no page 6, no shortcut, entry, filter, settings file.
    size = 192 * 1024
    mount_point = os.path.join(h.dir, SMALL_DISK)
    h.start(ENGLISH_LOCALE)
    os.makedirs(mount_point)
    done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d,mode=0777" % size, "kelmira-e2e", mount_point],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if done.returncode != 0:
        raise ScenarioSkipped("this machine does not let the test mount a small file system (%s)" %
                              done.stdout.decode(errors="replace").strip())
    h.cleanups.append(lambda: subprocess.run(["umount", mount_point]))
    os.symlink(mount_point, os.path.join(h.prefix, "dosdevices", "e:"))
    c = Choices(install_dir="e:\\Kelmira\\")
    root = os.path.join(mount_point, "Kelmira")
    run_to_failure(h, c, "full-disk", page2=["settext page 1002 " + q(c.install_dir)])
    texts = [m["text"] for m in h.messages]
    prefix = WRITE_FAILED["english"] + "\n\"" + c.dest
    files = [(i, name) for i, (is_dir, name) in enumerate(product.entries) if not is_dir and not excluded(name, c.modules)]
    failed = [(i, name) for i, name in files if texts == [prefix + name + "\""]]
    check_messages(h, [(DEFAULT_CAPTION[ENGLISH_LOCALE], texts[0] if failed else "the write failure of a file")])
    if not failed:
        return
    at, name = failed[0]
    # tmpfs takes whole pages: the files before it fit, with it they do not.
    pages = lambda n: (n + 4095) // 4096 * 4096
    sizes = {nm: len(product.stage_bytes(nm)) for _, nm in files}
    used = sum(pages(sizes[nm]) for i, nm in files if i < at)
    h.check(used + 4096 <= size < used + pages(sizes[name]) + 4096,
            "%s is the first file that does not fit (%d bytes before it, %d of it, %d on the disk)"
            % (name, used, sizes[name], size))
    folders = check_failed_run(h, c, root=root)
    check_ini(h, os.path.join(root, "Uninstall.ini"),
              expected_log(product, c, folders, processed=at + 1, completed=False), "Uninstall.ini")
    check_installed_files(h, product, c, processed=at + 1, extra_files=["Uninstall.ini"], root=root,
                          undefined=[name])


def scenario_bad_archive(h, variant, message, language, locale):
    # The run stops at the first entry that it cannot take: a name that would
    # leave the destination counts as one that cannot be extracted, and so
    # does damaged data. Message 3 (9 in Russian) once, the entries before
    # it on disk and in the log byte for byte, nothing of it or after it,
    # nothing outside the destination, no completion steps.
    program, product, k = fault_variant(h, variant)
    c = Choices(russian=language == "russian")
    h.start(locale)
    before = tree(os.path.join(h.prefix, "drive_c"))
    try:
        run_to_failure(h, c, variant, program)
    except ScenarioFailed as error:
        # What a run that went on wrote is still looked for below.
        h.failures.append(str(error))
        print("CHECK FAILED: " + str(error), flush=True)
    check_messages(h, [(DEFAULT_CAPTION[locale], message[language])])
    folders = check_failed_run(h, c)
    check_ini(h, h.drive_c(c.dest + "Uninstall.ini"), expected_log(product, c, folders, processed=k, completed=False),
              "Uninstall.ini")
    check_installed_files(h, product, c, processed=k, extra_files=["Uninstall.ini"])
    dirs, files = made_since(h, before)
    outside = [p for p in dirs + files if not (p + "\\").lower().startswith(c.dest[3:].lower())]
    h.equal(outside, [], "made outside %s" % c.dest)
    evil = [os.path.join(r, n) for r, ds, fs in os.walk(os.path.join(h.prefix, "drive_c")) for n in ds + fs
            if "evil" in n.lower()]
    h.equal(evil, [], "anything named evil* in drive_c")


def scenario_folder_browser(h, product, language):
    # "..." opens the shell's folder browser, captioned "Browser" in both
    # languages, titled by string 1 or 7, on the folder the field names (less
    # the product folder that does not exist yet); its status line and, on
    # OK, the field show that folder + "Kelmira\". Cancel leaves the field.
    russian = language == "russian"
    title = {"english": "Select directory for installation .", "russian": "Выберете директорию для инсталляции."}
    h.start(ENGLISH_LOCALE)
    os.makedirs(h.drive_c("c:\\Media Apps\\"))
    typed = "c:\\Media Apps\\Kelmira\\"
    h.start_setup()
    r = h.drive("browse", ["attach 30000", "page 1 15000"] + (["click page 1008", "sleep 200"] if russian else []) +
                ["click frame 1006", "page 2 15000", "settext page 1002 " + q(typed), "click page 1003",
                 "window Browser 15000", "sleep 500", "children window", h.shot_line("browser"),
                 "click window 1", "closed window 10000", "text page 1002",
                 "settext page 1002 " + q("c:\\Elsewhere\\"), "click page 1003", "window Browser 15000",
                 "click window 2", "closed window 10000", "text page 1002",
                 "click frame 2", "exit 30000"])
    children = records_of(r, "child")
    texts = [x["text"] for x in children]
    h.check(title[language] in texts, "the browser shows the title %r; it has %r" % (title[language], texts))
    h.check(any(x["class"] == "SysTreeView32" for x in children), "the browser has a folder tree")
    status = [t for t in texts if t.lower() == "c:\\media apps\\kelmira\\"]
    h.check(len(status) == 1 and status[0][1:] == ":\\Media Apps\\Kelmira\\",
            "the status line shows the selected folder + Kelmira\\ (%r)" % texts)
    fields = [x["text"] for x in records_of(r, "text")]
    h.check(fields[0].lower() == "c:\\media apps\\kelmira\\" and fields[0][1:] == ":\\Media Apps\\Kelmira\\",
            "the field after OK: the folder + Kelmira\\ (%r)" % fields[0])
    h.equal(fields[1], "c:\\Elsewhere\\", "the field after Cancel in the browser")
    h.equal(records_of(r, "exit")[0]["code"], 0, "setup.exe's exit code")
    h.wait_setup_ended()
    check_messages(h, [])


def scenario_install_then_uninstall(h, product):
    # A complete default installation (checked as english_defaults checks
    # one), then the installed Uninstall.exe /S: exit code 0, and drive C:
    # holds exactly what it held before setup.exe ran; no shortcut, no
    # uninstall entry, no filter registration is left.
    c = Choices()
    before = []

    def navigate(h, c, language):
        before.append(tree(os.path.join(h.prefix, "drive_c")))
        h.drive("to-page-5", ["attach 30000", "page 1 15000", "click frame 1006", "page 2 15000",
                              "click frame 1006", "page 4 15000", "click frame 1006", "page 5 15000"])

    full_install(h, product, c, ENGLISH_LOCALE, navigate)
    if h.failures:
        return
    uninstaller = h.drive_c(c.dest + "Uninstall.exe")
    done = subprocess.run(["wine", uninstaller, "/S"], cwd=h.dir, env=h.env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    h.equal(done.returncode, 0, "Uninstall.exe /S exit code (0: everything removed)")
    # Its helper removes Uninstall.exe and the folder once the uninstaller has ended.
    deadline = time.time() + 60
    while os.path.exists(h.drive_c(c.dest)) and time.time() < deadline:
        time.sleep(0.2)
    subprocess.run(["wineserver", "-w"], env=h.env, timeout=120)
    h.check(not os.path.exists(h.drive_c(c.dest)), "%s is gone" % c.dest)
    folders, short, registry, shortcuts = read_back(h, c)
    check_nothing_integrated(h, folders, registry, shortcuts)
    # Nothing is left: not the product, not the helper's copy. The helper's
    # folder (a random name in the temporary folder) is left to the system
    # to remove at the next start, which for wine is the next session: the
    # read-back's, which has ended by now.
    subprocess.run(["wineserver", "-w"], env=h.env, timeout=120)
    h.equal(made_since(h, before[0]), ([], []),
            "directories and files on C: that were not there before the installation")


SCENARIOS = {
    "english_defaults": scenario_english_defaults,
    "russian_under_english_locale": lambda h, p: russian_install(h, p, ENGLISH_LOCALE, decoders=False),
    "russian_under_russian_locale": lambda h, p: russian_install(h, p, RUSSIAN_LOCALE, decoders=True),
    "cancel_during_extraction_english": lambda h, p: cancel_during_extraction(h, p, "english", ENGLISH_LOCALE),
    "cancel_during_extraction_russian_under_english_locale":
        lambda h, p: cancel_during_extraction(h, p, "russian", ENGLISH_LOCALE),
    "cancel_during_extraction_russian_under_russian_locale":
        lambda h, p: cancel_during_extraction(h, p, "russian", RUSSIAN_LOCALE),
    "write_failure": scenario_write_failure,
    "back_and_next": scenario_back_and_next,
    "cancel_on_page_1": scenario_cancel_on_page_1,
    "destination_too_long": scenario_destination_too_long,
    "entry_path_too_long": scenario_entry_path_too_long,
    "destination_is_file": scenario_destination_is_file,
    "full_disk": scenario_full_disk,
    "hostile_dotdot": lambda h, p: scenario_bad_archive(h, "hostile_dotdot", EXTRACT_FAILED, "english", ENGLISH_LOCALE),
    "hostile_nested_dotdot":
        lambda h, p: scenario_bad_archive(h, "hostile_nested_dotdot", EXTRACT_FAILED, "english", ENGLISH_LOCALE),
    "hostile_absolute": lambda h, p: scenario_bad_archive(h, "hostile_absolute", EXTRACT_FAILED, "english", ENGLISH_LOCALE),
    "hostile_drive_letter_russian":
        lambda h, p: scenario_bad_archive(h, "hostile_drive_letter", EXTRACT_FAILED, "russian", RUSSIAN_LOCALE),
    "damaged_archive": lambda h, p: scenario_bad_archive(h, "damaged", EXTRACT_FAILED, "english", ENGLISH_LOCALE),
    "folder_browser_english": lambda h, p: scenario_folder_browser(h, p, "english"),
    "folder_browser_russian": lambda h, p: scenario_folder_browser(h, p, "russian"),
    "install_then_uninstall": scenario_install_then_uninstall,
}


def all_scenarios():
    """SCENARIOS and the attacks of security_scenarios.py, which takes its
    harness from this module (imported as run_e2e)."""
    import security_scenarios
    scenarios = dict(SCENARIOS)
    scenarios.update(security_scenarios.SCENARIOS)
    return scenarios


# ---- the template prefix -----------------------------------------------------------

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


def main():
    parser = argparse.ArgumentParser()
    for name in ("setup", "driver", "stage", "archive", "kelpack", "work", "template", "screenshots"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--fault-dir", default=".", help="where setup_VARIANT.exe and fault-archives/ are")
    parser.add_argument("--probe-filter", default="probe_filter.dll",
                        help="the filter DLL that leaves a trace beside itself (probe_filter/)")
    parser.add_argument("--swapper", default="kswap.exe",
                        help="the program that swaps a folder with a link by renames (swapper/)")
    parser.add_argument("--make-template", action="store_true")
    scenarios = all_scenarios()
    parser.add_argument("--scenario", choices=sorted(scenarios))
    args = parser.parse_args()
    for name in ("setup", "driver", "stage", "archive", "kelpack", "work", "template", "screenshots", "fault_dir",
                 "probe_filter", "swapper"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    if args.make_template:
        return make_template(args)
    if not args.scenario:
        parser.error("--scenario or --make-template")
    if not os.path.isfile(os.path.join(args.template, "system.reg")):
        print("no template prefix at %s (test e2e_template_prefix makes it)" % args.template)
        return 1
    h = Harness(args, args.scenario)
    product = Product(args)
    started = time.time()
    skipped = None
    try:
        scenarios[args.scenario](h, product)
    except ScenarioSkipped as why:
        skipped = str(why)
    except ScenarioFailed as error:
        h.failures.append(str(error))
        print("SCENARIO FAILED: %s" % error, flush=True)
    finally:
        h.finish()
    print("scenario %s: %.1f s, screenshots in %s" % (args.scenario, time.time() - started, h.shots))
    if skipped is not None and not h.failures:
        print("%s: skipped: %s" % (args.scenario, skipped))
        return SKIPPED
    if h.failures:
        print("%s: %d check(s) failed" % (args.scenario, len(h.failures)))
        return 1
    print("%s: passed" % args.scenario)
    return 0


if __name__ == "__main__":
    # Run as the module run_e2e, the one that security_scenarios.py imports:
    # one copy of the harness and of its exception classes.
    import run_e2e
    sys.exit(run_e2e.main())
