"""What a scenario finds, against what it should find: the files that the
choices made give (Uninstall.ini, Kelmira.ini) byte for byte, the
destination's tree against the staged product, the registry, shortcuts and
shell folders read back through the driver, the pages' texts and states, the
started application's trace and the message boxes shown. A check that fails
is noted by the harness, and the scenario goes on.
"""
import os
import time

from e2e_harness import ENGLISH_LOCALE, q, read_bytes
from e2e_product import (CARDS, DEFAULT_CAPTION, DEVICE_FILES, DEVICE_IDS, FILTERS_KEY, FRAME_BUTTONS,
                         MODULE_DEFAULTS, MODULE_FILES, MODULE_NAMES, OK_BUTTON, PAGE_TEXTS, PREFIX,
                         UNINSTALL_KEY, WRITE_FAILED, excluded)

LAUNCH_WAIT = 30  # seconds for the started application to leave its trace

# ---- expected files and messages -----------------------------------------------------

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


def refused_folder(folder):
    """The message that refuses a destination folder: message 4 and the folder."""
    return (DEFAULT_CAPTION[ENGLISH_LOCALE], WRITE_FAILED["english"] + "\n\"" + folder + "\"")


# ---- what the driver and the disk tell -----------------------------------------------

def records_of(records, kind):
    return [r for r in records if r["kind"] == kind]


def after_page(records, page):
    """The records from the wait for `page` up to the wait for the next page."""
    start = max(i for i, r in enumerate(records) if r["kind"] == "page" and r["page"] == page)
    end = next((i for i in range(start + 1, len(records)) if records[i]["kind"] == "page"), len(records))
    return records[start:end]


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


def made_since(h, before):
    """Directories and files below drive_c that were not there before."""
    after = tree(os.path.join(h.prefix, "drive_c"))
    return sorted(after[0] - before[0]), sorted(after[1] - before[1])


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


# ---- checks --------------------------------------------------------------------------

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


def check_failed_run(h, c, root=None):
    """Nothing of a successful installation: no shortcut, entry, filter, settings file, start."""
    folders, short, registry, shortcuts = read_back(h, c)
    check_nothing_integrated(h, folders, registry, shortcuts)
    root = root or h.drive_c(c.dest)
    h.check(not os.path.exists(os.path.join(root, "Kelmira.ini")), "no Kelmira.ini")
    h.check(not os.path.exists(os.path.join(root, "Kelmira.trace.txt")), "Kelmira.exe was not started")
    return folders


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


def check_page2_defaults(h, records, language):
    state = {r["id"]: r["state"] for r in records_of(records, "state") if r["id"] in (1001, 1019)}
    h.equal(state, {1001: 1, 1019: 1}, "page 2 opens with both filter boxes ticked")
    combo = records_of(records, "combo")[0]
    h.equal(combo["selected"], 0, "page 2 opens with card row 0 selected")
    h.equal([r["text"] for r in records_of(records, "combo-item")], CARDS[language], "card list (%s)" % language)
    text = [r for r in records_of(records, "text") if r["id"] == 1002][0]["text"]
    h.equal(text, "c:\\Kelmira\\", "page 2 opens with the default destination")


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
