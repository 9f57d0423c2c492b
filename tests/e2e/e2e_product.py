"""setup.exe as the user meets it and the product it installs: the wizard's
texts in either language, the cards, modules and messages it offers, the
registry keys it writes, the choices a user makes on its pages, and the
product packed in its archive (the entries in archive order, the staged
files' bytes).
"""
import os
import subprocess

from e2e_harness import ENGLISH_LOCALE, RUSSIAN_LOCALE, ScenarioFailed

UNINSTALL_KEY = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kelmira"
FILTERS_KEY = "SOFTWARE\\Kelmira\\Filters"

# ---- the wizard's texts, as the user sees them ---------------------------------------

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

# ---- the choices, the archive and the product ----------------------------------------

def excluded(name, modules):
    """Whether the module choices leave the archive entry `name` out: the file of an unticked module."""
    low = name.lower()
    return any(not on and low.endswith(f.lower()) for f, on in zip(MODULE_FILES, modules))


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
