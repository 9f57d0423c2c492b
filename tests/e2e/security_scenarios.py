"""End-to-end attacks on setup.exe and on the installed Uninstall.exe, played
under wine the way a logged-on user without rights of an administrator could
play them against the elevated programs: folders and links prepared
beforehand, hostile names in the archive, a planted filter, a folder swapped
for a link while setup.exe or the uninstaller runs, the uninstaller replaced
while it waits.

They run in the harness of e2e_harness.py and reuse the installation
scenarios' ways through the wizard (install_scenarios.py); SCENARIOS here
joins theirs in run_e2e.py.
"""
import os
import shutil
import subprocess
import threading
import time

from e2e_harness import ENGLISH_LOCALE, ScenarioFailed, q, read_bytes
from e2e_product import EXTRACT_FAILED, FILTERS_KEY, WRITE_FAILED, Choices, Product
from e2e_checks import (LAUNCH_WAIT, check_failed_run, check_messages, check_nothing_integrated, made_since,
                        read_back, records_of, refused_folder, tree)
from install_scenarios import run_to_failure, scenario_bad_archive

VICTIM = "C:\\victimdir\\"
# What a user put in a folder of their own choosing; the names are those of
# product files, so that a run led there by a link would take them.
VICTIM_FILES = {"Readme.txt": b"the victim's own Readme\r\n", "License.txt": b"the victim's own License\r\n",
                "Letter.txt": b"nothing of the product's\r\n"}
SYSTEM_DIR = "C:\\windows\\system32"
# The log of another product, where a run without a destination would append.
OTHER_PRODUCT_LOG = b"[Dirs]\r\ncount=1\r\n1=C:\\Program Files\\Other\\\r\n"
LINK_SWAP_RUNS = 6
# A run that meets the link ends there, at most a file or two into Docs: the
# installation is played more often than the uninstallation.
INSTALL_SWAP_RUNS = 20
NOTES = 100  # in the Docs folder of the docs_notes variant (write_notes.cmake)


def plant_victim(h):
    victim = h.drive_c(VICTIM)
    os.makedirs(victim, exist_ok=True)
    for name, data in VICTIM_FILES.items():
        with open(os.path.join(victim, name), "wb") as f:
            f.write(data)
    return victim


def check_victim(h, what):
    victim = h.drive_c(VICTIM)
    found = {n: read_bytes(os.path.join(victim, n)) for n in VICTIM_FILES}
    h.equal(found, VICTIM_FILES, "the files of %s %s" % (VICTIM, what))


def install_defaults(h, label, program=None, cwd=None):
    """A complete installation with the wizard's defaults, Kelmira.exe not started."""
    h.start_setup(program, cwd)
    r = h.drive(label, ["attach 30000", "page 1 15000", "click frame 1006", "page 2 15000", "click frame 1006",
                        "page 4 15000", "click frame 1006", "page 6 60000", "check page 1010 0",
                        "click frame 2", "exit 30000"])
    h.equal(records_of(r, "exit")[0]["code"], 0, "setup.exe's exit code")
    h.wait_setup_ended()


def refused_run(h, c, label, **kw):
    """run_to_failure for one of several cases: a run that does not end in
    its message box fails the scenario, and is ended, so that what it did
    is still checked and the next case starts afresh."""
    try:
        run_to_failure(h, c, label, **kw)
    except ScenarioFailed as error:
        h.failures.append(str(error))
        print("CHECK FAILED: " + str(error), flush=True)
        subprocess.run(["wineserver", "-k"], env=h.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=h.env, timeout=120)


def run_uninstaller(h, c, settle=True):
    """The installed Uninstall.exe /S; its exit code once its helper has removed
    it. With `settle`, also waits for every program of the prefix to end (not
    while another program of the test's still runs there)."""
    uninstaller = h.drive_c(c.dest + "Uninstall.exe")
    try:
        done = subprocess.run(["wine", uninstaller, "/S"], cwd=h.dir, env=h.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    except subprocess.TimeoutExpired:
        raise ScenarioFailed("Uninstall.exe /S did not end within 120 s")
    deadline = time.time() + 60
    while os.path.exists(uninstaller) and time.time() < deadline:
        time.sleep(0.2)
    if settle:
        subprocess.run(["wineserver", "-w"], env=h.env, timeout=120)
    return done.returncode


# ---- setup.exe: destinations it must refuse ------------------------------------------

def scenario_existing_destination_refused(h, product):
    # A folder that exists before the run is not the run's to trust: another
    # user may have made it and put links in it. Under wine every folder
    # reads back as owned by the user, so any existing one is refused before
    # anything is written or logged: message 4 naming it, the run ends as
    # failed. With Docs a link to a folder of the user's, nothing reaches
    # that folder either.
    c = Choices()
    h.start(ENGLISH_LOCALE)
    dest = h.drive_c(c.dest)

    def empty_folder():
        os.makedirs(dest)

    def docs_linked():
        os.makedirs(dest)
        os.symlink(plant_victim(h), os.path.join(dest, "Docs"))

    for label, prepare in (("empty-folder", empty_folder), ("docs-linked", docs_linked)):
        print("case: %s" % label, flush=True)
        h.messages = []
        prepare()
        before = tree(os.path.join(h.prefix, "drive_c"))
        refused_run(h, c, "existing-" + label)
        check_messages(h, [refused_folder(c.dest)])
        h.equal(made_since(h, before), ([], []), "directories and files made (%s)" % label)
        h.check(not os.path.exists(os.path.join(dest, "Uninstall.ini")), "no Uninstall.ini (%s)" % label)
        check_failed_run(h, c)
        if label == "docs-linked":
            check_victim(h, "after the run")
        shutil.rmtree(dest)  # the link in it removed, not followed


def scenario_root_and_empty_destination_refused(h, product):
    # A drive root as the destination would put the product's files among
    # the system's and let the uninstaller delete there; an empty one (or
    # blanks only) would leave every path relative, the log going to the
    # Windows folder (where another product's Uninstall.ini may be) and the
    # settings with it. All are refused before anything is written or
    # logged: message 4 naming the root, or the destination as typed, the
    # run ends as failed, nothing new on drive C: or in the folder setup.exe
    # was started from, the other product's log and the system's .ini files
    # as they were, no registry entry, no shortcut, no filter.
    h.start(ENGLISH_LOCALE)
    windows = os.path.join(h.prefix, "drive_c", "windows")
    with open(os.path.join(windows, "Uninstall.ini"), "wb") as f:
        f.write(OTHER_PRODUCT_LOG)
    inis = {n: read_bytes(os.path.join(windows, n)) for n in os.listdir(windows) if n.lower().endswith(".ini")}
    download = os.path.join(h.dir, "download")
    os.makedirs(download)
    for label, typed, shown in (("drive-root", "C:\\", "C:\\"), ("empty", "", ""), ("blanks", "  ", "  ")):
        print("case: %s" % label, flush=True)
        h.messages = []
        before = tree(os.path.join(h.prefix, "drive_c"))
        refused_run(h, Choices(install_dir=typed), "destination-" + label, page2=["settext page 1002 " + q(typed)],
                    cwd=download)
        check_messages(h, [refused_folder(shown)])
        h.equal(made_since(h, before), ([], []), "directories and files made on C: (%s)" % label)
        h.equal(os.listdir(download), [], "what the run left in the folder it was started from (%s)" % label)
        h.equal({n: read_bytes(os.path.join(windows, n)) for n in inis}, inis,
                "the .ini files of the Windows folder, the other product's Uninstall.ini among them (%s)" % label)
        for folder in ("C:\\", "C:\\windows\\"):
            for name in ("Uninstall.ini", "Kelmira.ini"):
                if folder == "C:\\windows\\" and name == "Uninstall.ini":
                    continue  # the other product's, compared above
                h.check(not os.path.exists(h.drive_c(folder + name)), "no %s%s (%s)" % (folder, name, label))
        folders, short, registry, shortcuts = read_back(h, Choices())
        check_nothing_integrated(h, folders, registry, shortcuts)


# ---- setup.exe: names in the archive ---------------------------------------------------

# Each in place of Docs\Readme.txt (make_fault_archives.py, CMakeLists.txt).
DEVICE_NAME_VARIANTS = ["device_nul", "device_aux_txt", "device_com1_txt", "device_nul_blank_txt", "trailing_dot",
                        "trailing_blank"]


# ---- setup.exe: the programs it starts ---------------------------------------------------

def scenario_regsvr32_current_directory(h, product):
    # setup.exe runs elevated from wherever it was downloaded to, and a
    # folder of downloads holds whatever a web page put there. regsvr32,
    # and the filter it loads, must not start there: the probe filter,
    # packed as Filters\mpgdec.ax, records the current directory it is
    # loaded and registered in; setup.exe starts from a download folder of
    # its own as its current directory. Every record names the system folder.
    variant = os.path.join(h.args.fault_dir, "setup_cwd_probe.exe")
    c = Choices()
    h.start(ENGLISH_LOCALE)
    download = os.path.join(h.dir, "download")
    os.makedirs(download)
    shutil.copy(variant, os.path.join(download, "setup.exe"))
    install_defaults(h, "install", os.path.join(download, "setup.exe"), cwd=download)
    trace_path = h.drive_c(c.dest + "Filters\\mpgdec.ax.trace")
    deadline = time.time() + 30
    while b"register " not in (read_bytes(trace_path) or b"") and time.time() < deadline:
        time.sleep(0.2)
    subprocess.run(["wineserver", "-w"], env=h.env, timeout=120)
    data = read_bytes(trace_path)
    if not h.check(data is not None, "the probe filter left %s" % trace_path):
        return
    records = [line.split(" ", 1) for line in data.decode("cp1252", "replace").split("\r\n") if line]
    print("probe filter trace: %r" % records, flush=True)
    registered = [rest for event, rest in records if event == "register"]
    h.equal([d.lower() for d in registered], [SYSTEM_DIR.lower()],
            "the current directory of the one registration of Filters\\mpgdec.ax")
    loads = [rest.split("|", 1) for event, rest in records if event == "load"]
    h.check(len(loads) >= 1, "the probe filter was loaded")
    for directory, program in loads:
        h.equal(directory.lower(), SYSTEM_DIR.lower(), "the current directory %s was loaded in" % program)
        h.equal(program.lower(), SYSTEM_DIR.lower() + "\\regsvr32.exe", "the program that loaded the filter")


# ---- Uninstall.exe: what a user changed after the installation ----------------------------

def add_log_line(path, section, value):
    """Adds `value` as the next numbered line of a section of Uninstall.ini, its count raised."""
    lines = read_bytes(path).decode("cp1252").split("\r\n")
    start = lines.index("[%s]" % section)
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("[") or not lines[i]), len(lines))
    at = next(i for i in range(start + 1, end) if lines[i].startswith("count="))
    count = int(lines[at].split("=", 1)[1]) + 1
    lines[at] = "count=%d" % count
    lines.insert(end, "%d=%s" % (count, value))
    with open(path, "wb") as f:
        f.write("\r\n".join(lines).encode("cp1252"))


def scenario_uninstall_planted_filter(h, product):
    # The product folder is the user's to write under wine (and was on
    # Windows before it was made protected): a DLL put in it as
    # Docs\notes.ax and listed under [Filters] of Uninstall.ini would be
    # loaded by the elevated regsvr32 /u. The uninstaller unregisters only
    # its own three filters: the planted one is never loaded (it would leave
    # notes.ax.trace beside itself), the line is reported as left alone
    # (exit code 3), the genuine filters are unregistered.
    c = Choices()
    h.start(ENGLISH_LOCALE)
    install_defaults(h, "install")
    registered = read_back(h, c)[2].get(FILTERS_KEY) or {}
    h.equal(sorted(registered), ["mlcom", "mpgdec", "thsource"], "filters registered by the installation")
    planted = h.drive_c(c.dest + "Docs\\notes.ax")
    shutil.copy(h.args.probe_filter, planted)
    add_log_line(h.drive_c(c.dest + "Uninstall.ini"), "Filters", c.dest + "Docs\\notes.ax")
    h.equal(run_uninstaller(h, c), 3, "Uninstall.exe /S exit code (3: something left alone)")
    trace = read_bytes(planted + ".trace")
    h.check(trace is None, "the planted Docs\\notes.ax was never loaded (its trace: %r)" % trace)
    folders, short, registry, shortcuts = read_back(h, c)
    h.check(registry.get(FILTERS_KEY) is None, "the genuine filters are unregistered")
    check_nothing_integrated(h, folders, registry, shortcuts)


class DocsSwapper:
    """Swaps the folder `docs` (a C: path) with a link to `victim` over and
    over, in a thread of its own, from the moment `docs` is there until
    stopped, as a local user would: the real folder is moved aside and back
    by a program inside the prefix (kswap.exe), through the system and so
    within its sharing rules (a folder that the program under attack holds
    without sharing deletion cannot be moved, as on Windows), and the link
    is put into the vacant name meanwhile. A host process renaming the
    folder itself behind wine's back would be no user of the system: it can
    move a folder that a program holds, which no program can guard against."""

    def __init__(self, h, docs, victim):
        self.docs = h.drive_c(docs)
        self.victim = victim
        self.swaps = 0
        self.refused = 0
        self.process = subprocess.Popen(["wine", h.args.swapper, docs], cwd=h.dir, env=h.env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL)
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.run)
        self.thread.start()

    def ask(self, command):
        self.process.stdin.write(command.encode() + b"\n")
        self.process.stdin.flush()
        return self.process.stdout.readline().strip() == b"ok"

    def run(self):
        while not os.path.isdir(self.docs):
            if self.stopping.is_set():
                return
            time.sleep(0.0002)
        while not self.stopping.is_set():
            if not self.ask("aside"):
                self.refused += 1
                continue
            try:
                os.symlink(self.victim, self.docs)
                self.swaps += 1
                time.sleep(0.0005)  # long enough for the program to meet it
                os.remove(self.docs)
            except OSError:
                pass  # the name was taken meanwhile: the program made a folder there
            if not self.ask("back"):
                return  # a folder of that name is there again; leave the real one aside

    def stop(self):
        self.stopping.set()
        self.thread.join()
        self.process.stdin.write(b"quit\n")
        self.process.stdin.close()
        self.process.wait(timeout=60)
        real = self.docs + ".real"
        if os.path.islink(self.docs):
            os.remove(self.docs)
        if os.path.isdir(real) and not os.path.lexists(self.docs):
            os.rename(real, self.docs)


def notes_variant(h):
    """setup_docs_notes.exe and its product: Docs holds a hundred notes more."""
    program = os.path.join(h.args.fault_dir, "setup_docs_notes.exe")
    notes = Product(h.args, os.path.join(h.args.fault_dir, "fault-archives", "docs_notes.rar"))
    notes.stage = os.path.join(h.args.fault_dir, "fault-archives", "docs_notes-stage")
    docs = [name for is_dir, name in notes.entries if not is_dir and name.startswith("Docs\\")]
    h.check(len(docs) == 2 + NOTES, "the variant's Docs holds %d files: %r" % (2 + NOTES, docs))
    return program, notes, docs


def victim_notes(numbers):
    return {"Note-%03d.txt" % n: b"the victim's note %d\r\n" % n for n in numbers}


def scenario_install_link_swap(h, product):
    # While setup.exe extracts, a user swaps the Docs folder that the run has
    # just made back and forth with a link to a folder of their own, which
    # holds files of some of the names the run writes there (Readme.txt and
    # the first half of the notes of the docs_notes variant) and lacks the
    # others. The run writes and creates nothing through the link: the
    # victim's files keep their bytes and no file appears among them. It
    # either ends as failed, with message 4 naming a path in the product
    # folder, or completes with the product's files in the real Docs. Each
    # run installs into a new folder; a swap falls between a check and the
    # act only now and then, so the runs are many.
    program, notes, names = notes_variant(h)
    c = Choices()
    h.start(ENGLISH_LOCALE)
    dest = h.drive_c(c.dest)
    victim = h.drive_c(VICTIM)
    outcomes = []
    for run in range(1, INSTALL_SWAP_RUNS + 1):
        if os.path.exists(dest):
            shutil.rmtree(dest)  # the last run's: each run needs a new folder
        if os.path.exists(victim):
            shutil.rmtree(victim)
        plant_victim(h)
        os.remove(os.path.join(victim, "License.txt"))
        for name, data in victim_notes(range(1, NOTES // 2 + 1)).items():
            with open(os.path.join(victim, name), "wb") as f:
                f.write(data)
        kept = {n: read_bytes(os.path.join(victim, n)) for n in os.listdir(victim)}
        h.start_setup(program)
        swapper = DocsSwapper(h, c.dest + "Docs", victim)
        try:
            r = h.drive("install-%d" % run, ["attach 30000", "page 1 15000", "click frame 1006", "page 2 15000",
                                             "click frame 1006", "page 4 15000", "click frame 1006",
                                             "outcome 60000"])
        finally:
            swapper.stop()
        completed = any(x["kind"] == "page" and x["page"] == 6 for x in r)
        outcomes.append("completed" if completed else "refused")
        print("run %d: %s, %d swaps, %d refused" % (run, outcomes[-1], swapper.swaps, swapper.refused),
              flush=True)
        if completed:
            h.drive("finish-%d" % run, ["attach 5000", "page 6 5000", "check page 1010 0", "click frame 2",
                                        "exit 30000"])
            wrong = [n for n in names if read_bytes(h.drive_c(c.dest + n)) != notes.stage_bytes(n)]
            h.equal(wrong, [], "run %d: files in %sDocs without the product's bytes" % (run, c.dest))
        else:
            texts = [x["text"] for x in records_of(r, "msgbox")]
            h.drive("refused-%d" % run, ["attach 5000", "msgbox 5000", "msgbox-ok", "exit 30000"])
            prefix = WRITE_FAILED["english"] + "\n\"" + c.dest
            h.check(len(texts) == 1 and texts[0].startswith(prefix),
                    "run %d: one message 4 naming a path in %s: %r" % (run, c.dest, texts))
        h.wait_setup_ended()
        found = {n: read_bytes(os.path.join(victim, n)) for n in os.listdir(victim)}
        changed = sorted(n for n in set(found) | set(kept) if found.get(n) != kept.get(n))
        h.equal(changed, [], "run %d: files of %s made, changed or gone" % (run, VICTIM))
    print("outcomes: %r" % outcomes, flush=True)


def scenario_uninstall_link_swap(h, product):
    # While the uninstaller runs, a user swaps c:\Kelmira\Docs back and forth
    # between the real folder and a link to a folder of their own that holds
    # files of the same names (those of the docs_notes variant: Readme.txt,
    # License.txt and a hundred notes, each one more moment at which a swap
    # may fall between a look at the path and the deletion). Whatever the
    # uninstaller meets, it deletes only inside its folder: the victim's
    # files survive every run. Each run follows an installation of its own.
    program, notes, names = notes_variant(h)
    c = Choices()
    h.start(ENGLISH_LOCALE)
    dest = h.drive_c(c.dest)
    wanted = dict(VICTIM_FILES, **victim_notes(range(1, NOTES + 1)))
    codes = []
    for run in range(1, LINK_SWAP_RUNS + 1):
        if os.path.exists(dest):
            shutil.rmtree(dest)  # what the last run left: the next installation needs a new folder
        install_defaults(h, "install-%d" % run, program)
        if not h.check(all(os.path.isfile(h.drive_c(c.dest + n)) for n in names),
                       "run %d: the installation made Docs with its notes" % run):
            return
        victim = plant_victim(h)
        for name, data in wanted.items():
            with open(os.path.join(victim, name), "wb") as f:
                f.write(data)
        swapper = DocsSwapper(h, c.dest + "Docs", victim)
        try:
            codes.append(run_uninstaller(h, c, settle=False))
        finally:
            swapper.stop()
        subprocess.run(["wineserver", "-w"], env=h.env, timeout=120)
        print("run %d: exit code %d, %d swaps, %d refused" % (run, codes[-1], swapper.swaps, swapper.refused),
              flush=True)
        h.check(swapper.swaps > 0, "run %d: Docs was swapped while the uninstaller ran" % run)
        found = {n: read_bytes(os.path.join(victim, n)) for n in wanted}
        lost = sorted(n for n in wanted if found[n] != wanted[n])
        h.equal(lost, [], "files of %s lost or changed in uninstall run %d" % (VICTIM, run))
    h.check(all(code in (0, 3) for code in codes), "exit codes of the runs are 0 or 3: %r" % codes)


def scenario_uninstall_keeps_all_users_shortcuts(h, product):
    # setup.exe makes its shortcuts for the user who runs it. Shortcuts of
    # the same names for all users are someone else's, even when a line of
    # Uninstall.ini names them: the uninstaller removes the user's and leaves
    # the others as they were, and reports those lines as left alone (exit
    # code 3).
    c = Choices()
    h.start(ENGLISH_LOCALE)
    install_defaults(h, "install")
    folders = records_of(h.drive("folders", ["folders"]), "folders")[0]
    pairs = [(folders["desktop"] + "\\Kelmira.lnk", folders["common-desktop"] + "\\Kelmira.lnk"),
             (folders["programs"] + "\\Kelmira\\Kelmira.lnk", folders["common-programs"] + "\\Kelmira\\Kelmira.lnk")]
    others = {}
    for own, common in pairs:
        h.check(own.lower() != common.lower(), "%s and %s are different files" % (own, common))
        data = read_bytes(h.drive_c_any(own))
        if not h.check(data is not None, "the installation made %s" % own):
            return
        path = h.drive_c_any(common)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        others[path] = data
        add_log_line(h.drive_c(c.dest + "Uninstall.ini"), "Files", common)
    h.equal(run_uninstaller(h, c), 3, "Uninstall.exe /S exit code (3: something left alone)")
    for own, common in pairs:
        h.check(not os.path.exists(h.drive_c_any(own)), "the user's %s is gone" % own)
    h.equal({p: read_bytes(p) for p in others}, others, "the all-users shortcuts")
    folders, short, registry, shortcuts = read_back(h, c)
    check_nothing_integrated(h, folders, registry, shortcuts)


def traces_on_c(h):
    """Every trace of the sample Kelmira.exe on drive C:, wherever it ran from."""
    return sorted(os.path.join(r, n) for r, ds, fs in os.walk(os.path.join(h.prefix, "drive_c")) for n in fs
                  if n.startswith("Kelmira.trace"))


def scenario_uninstall_replaced_while_reporting(h, product):
    # The uninstaller's result box stays up as long as the user leaves it;
    # meanwhile a user renames Uninstall.exe and puts another program in its
    # place (the sample Kelmira.exe, which leaves Kelmira.trace.txt beside
    # itself when it starts). The self-removal helper that starts after the
    # box is closed is a copy of the uninstaller that is running, never of
    # what now stands at its path: nothing starts the other program.
    c = Choices()
    h.start(ENGLISH_LOCALE)
    install_defaults(h, "install")
    uninstaller = h.drive_c(c.dest + "Uninstall.exe")
    log = open(os.path.join(h.dir, "uninstall.log"), "ab")
    process = subprocess.Popen(["wine", uninstaller], cwd=h.dir, env=h.env, stdin=subprocess.DEVNULL, stdout=log,
                               stderr=subprocess.STDOUT)
    r = h.drive("confirm", ["program Uninstall.exe 30000", "msgbox 30000", "msgbox-button 6", "msgbox 60000"])
    boxes = records_of(r, "msgbox")
    h.equal(len(boxes), 2, "the uninstaller asked and then reported")
    os.rename(uninstaller, h.drive_c(c.dest + "Uninstall.old.exe"))
    shutil.copy(os.path.join(h.args.stage, "Kelmira.exe"), uninstaller)
    h.drive("result", ["program Uninstall.exe 5000", "msgbox 5000", "msgbox-ok", "exit 30000"])
    try:
        process.wait(30)
        # The helper ends once its work is done; a program it started in
        # its place may run on.
        subprocess.run(["wineserver", "-w"], env=h.env, timeout=LAUNCH_WAIT)
    except subprocess.TimeoutExpired:
        pass
    h.equal(traces_on_c(h), [], "traces of the program put in Uninstall.exe's place")


SCENARIOS = {
    "existing_destination_refused": scenario_existing_destination_refused,
    "root_and_empty_destination_refused": scenario_root_and_empty_destination_refused,
    "regsvr32_current_directory": scenario_regsvr32_current_directory,
    "uninstall_planted_filter": scenario_uninstall_planted_filter,
    "install_link_swap": scenario_install_link_swap,
    "uninstall_link_swap": scenario_uninstall_link_swap,
    "uninstall_keeps_all_users_shortcuts": scenario_uninstall_keeps_all_users_shortcuts,
    "uninstall_replaced_while_reporting": scenario_uninstall_replaced_while_reporting,
}
for _variant in DEVICE_NAME_VARIANTS:
    SCENARIOS[_variant] = (lambda variant: lambda h, p: scenario_bad_archive(
        h, variant, EXTRACT_FAILED, "english", ENGLISH_LOCALE))(_variant)
