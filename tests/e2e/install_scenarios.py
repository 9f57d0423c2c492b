"""End-to-end installations by setup.exe, and the faults that it must end
in its message. The wizard walked in English and in Russian under either
locale, Back and Next, the folder browser, a cancel on the first page and
during the extraction, an installation uninstalled again; destinations too
long, a file in the destination's place, a full disk, names that would leave
the destination and damaged data in the archive, a directory where a file
must be written. SCENARIOS names them for run_e2e.py.
"""
import json
import os
import subprocess
import time

from e2e_harness import ENGLISH_LOCALE, RUSSIAN_LOCALE, SMALL_DISK, ScenarioFailed, ScenarioSkipped, q, read_bytes
from e2e_product import (CANCELLED, DEFAULT_CAPTION, EXTRACT_FAILED, FRAME_BUTTONS, MODULE_DEFAULTS,
                         MODULE_NAMES, WRITE_FAILED, Choices, Product, excluded)
from e2e_checks import (after_page, check_failed_run, check_ini, check_installed_files, check_integration,
                        check_messages, check_modules_default, check_nothing_integrated, check_page2_defaults,
                        check_page_texts, check_trace, expected_log, made_since, read_back, records_of,
                        refused_folder, settings_text, tree)

# ---- ways through the wizard ---------------------------------------------------------

def page_lines(h, page, name):
    """Wait for a page, read it, save its picture."""
    return ["page %d 15000" % page, "children frame", "children page", h.shot_line(name)]


PAGE2_READ = ["checked page 1001", "checked page 1019", "combo page 1023", "text page 1002"]


def extracting_lines(h):
    """Page 5 caught while it runs: the first progress step, the thread held for the picture."""
    return ["page 5 15000", "progress 1 15000", "suspend", "children frame held", "children page held",
            h.shot_line("extracting"), "resume"]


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


def first_file_position(product):
    return next(i for i, (is_dir, _) in enumerate(product.entries) if not is_dir) + 1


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


# ---- installations -------------------------------------------------------------------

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


# ---- faults --------------------------------------------------------------------------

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
