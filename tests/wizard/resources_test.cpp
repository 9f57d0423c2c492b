// setup.exe's resources, loaded for real: every dialog template with its
// controls (order, id, class, kind, position, text), the string table, the
// icon and the manifest. Russian texts are compared as UTF-16, so the test
// shows that the code page 1251 sources came through unchanged.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "localized_text.h"
#include "setup_state.h"

#include "resources/resource_ids.h"

namespace {

// Compares each resource twice: once as the bytes stored in the executable, once as the windows
// the system builds from them. readTemplate() walks a dialog resource with TemplateReader into a
// StoredTemplate, which expectControls() checks against the tables kPages and kFrame. The dialog
// is then created with a procedure that does nothing, and expectFont() and expectLiveTexts() check
// the live windows against the same tables. SetUpTestSuite() must run first, because it sets the
// shared setupState.instance and registers the control classes. Wide texts pass through utf8() so
// that they can be compared with the narrow literals.
std::string utf8(const std::wstring& wide)
{
    // The length -1 makes the count include the terminator, so an empty text gives 1. The string
    // is sized for that and then cut by one, which leaves no stray zero at its end to spoil
    // comparisons.
    int length = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &narrow[0], length, nullptr, nullptr);
    narrow.resize(static_cast<size_t>(length - 1));
    return narrow;
}

class ResourcesTest : public testing::Test {
protected:
    // Runs once, before the first test of the suite. The list view and progress bar classes must
    // be registered by then: a dialog with a control of an unknown class is not created, so the
    // Modules and Extracting pages would fail.
    static void SetUpTestSuite()
    {
        setupState.instance = GetModuleHandleW(nullptr);
        INITCOMMONCONTROLSEX controls = {sizeof controls,
                                         ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&controls);
    }
};

// --- String table -------------------------------------------------------------

struct StringCase {
    UINT id;
    const char* text;  // UTF-8
};

// Ids are not contiguous: 5 is absent, and the test checks that gap as well as the end after 22. A
// new string needs a row here, and one with id 5 or 23 also breaks the absence checks.
const StringCase kStrings[] = {
    {1, "Select directory for installation ."},
    {2, "Browser"},
    {3, "Extract file error !"},
    {4, "Create file or directory error !"},
    {6, "Installation terminated by user !"},
    {7, u8"Выберете директорию для инсталляции."},
    {8, u8"Инсталляция прервана пользователем !"},
    {9, u8"Ошибка при распаковке файла. Возможно, инсталлятор повреждён."},
    {10, u8"Ошибка при создании файла или директории ."},
    {11, "Sky Star 1 Hard mode (need TechnoTrend 2.x driver)"},
    {12, "Sky Star 1 Soft mode (need TechnoTrend 2.x driver)"},
    {13, "Sky Star 2 PCI or USB (need 4.22 drivers)"},
    {14, "TwinHan compatible"},
    {15, "Broadcast client"},
    {16, "--- Not start device ---"},
    {17, u8"Sky Star 1 Hard mode (нужен TechnoTrend 2.x драйвер)"},
    {18, u8"Sky Star 1 Soft mode (нужен TechnoTrend 2.x драйвер)"},
    {19, u8"Sky Star 2 PCI or USB (нужен драйвер 4.22 или старше)"},
    {20, u8"TwinHan совместимая"},
    {21, u8"Broadcast клиент"},
    {22, u8"--- Не запускать не одно из устройств ---"},
};

TEST_F(ResourcesTest, StringTableHoldsEachTextExactly)
{
    for (const StringCase& s : kStrings) {
        EXPECT_EQ(utf8(loadStringWide(s.id)), s.text) << "string " << s.id;
    }
    wchar_t buffer[100];
    // LoadStringW returns the number of characters copied, so 0 stands for a missing string. Id 5
    // shares a block of sixteen with its neighbours, where an unused slot is stored as an empty
    // entry and reads the same way.
    EXPECT_EQ(LoadStringW(setupState.instance, 5, buffer, 100), 0) << "there is no string 5";
    EXPECT_EQ(LoadStringW(setupState.instance, 23, buffer, 100), 0);
}

TEST_F(ResourcesTest, RussianStringsComeBackInCodePage1251)
{
    // "Инсталляция прервана пользователем !" in code page 1251.
    EXPECT_EQ(loadStringCp1251(IDS_CANCELLED_RU, 200),
              "\xC8\xED\xF1\xF2\xE0\xEB\xEB\xFF\xF6\xE8\xFF \xEF\xF0\xE5\xF0\xE2\xE0\xED\xE0 "
              "\xEF\xEE\xEB\xFC\xE7\xEE\xE2\xE0\xF2\xE5\xEB\xE5\xEC !");
    // The size counts the terminator: 7 leaves room for six characters, the first six letters of
    // the Russian text, one byte each in this code page.
    EXPECT_EQ(loadStringCp1251(IDS_CANCELLED_RU, 7), "\xC8\xED\xF1\xF2\xE0\xEB")
        << "cut to the buffer";
    EXPECT_EQ(loadStringCp1251(IDS_CANCELLED_EN, 200), "Installation terminated by user !");
}

// --- Dialog templates ---------------------------------------------------------

constexpr DWORD kGroupBox = BS_GROUPBOX;
// These style sets leave out WS_CHILD and WS_VISIBLE, which expectControls() adds. SS_LEFT is 0,
// so for a label the bit that really counts is WS_GROUP.
constexpr DWORD kLabel = SS_LEFT | WS_GROUP;
constexpr DWORD kCheckBox = BS_AUTOCHECKBOX | WS_TABSTOP;
constexpr DWORD kRadio = BS_AUTORADIOBUTTON;
constexpr DWORD kPush = BS_PUSHBUTTON | WS_TABSTOP;
constexpr DWORD kTextField = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
// Check boxes in a list view are an extended list view style, set by message at run time, so no
// template can show them here.
constexpr DWORD kCheckList =
    LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOCOLUMNHEADER | WS_TABSTOP;
constexpr int kNoId = 0xFFFF;  // -1 in a template

// One expected control. Position and size are in dialog units, relative to the dialog, and not in
// pixels.
struct ControlLayout {
    int id;
    const char* className;
    DWORD style;
    const char* text;  // UTF-8
    int x, y, width, height;
};

struct TemplateLayout {
    int id;
    bool extended;
    // In template order, which is also the tab order and the order in which expectLiveTexts()
    // meets the windows.
    std::vector<ControlLayout> controls;
};

// The two languages of a page share control ids but not always the order: 1019 is second in the
// English destination page and sixth in the Russian one. Rows must therefore follow each template
// and cannot be copied from its twin.
const TemplateLayout kPages[] = {
    {IDD_LANGUAGE,
     false,
     {{kNoId, "Static", kLabel, "Select language :", 20, 19, 56, 8},
      {1007, "Button", kRadio, "English", 28, 34, 58, 10},
      {1008, "Button", kRadio, "Russian", 28, 46, 58, 10},
      {kNoId, "Button", kGroupBox, "", 7, 4, 228, 109}}},
    {IDD_DESTINATION_EN,
     false,
     {{1001, "Button", kCheckBox, "Register Elecard filters for software mode", 18, 17, 180, 10},
      {1019, "Button", kCheckBox, "Register thsource.ax for TwinHan", 18, 30, 121, 10},
      {1023, "ComboBox", CBS_DROPDOWNLIST | CBS_AUTOHSCROLL | WS_TABSTOP, "", 18, 59, 208, 115},
      {1002, "Edit", kTextField, "", 18, 90, 187, 14},
      {1003, "Button", kPush, "...", 212, 90, 14, 14},
      {kNoId, "Static", kLabel, "Destination directory :", 18, 80, 69, 8},
      {kNoId, "Button", kGroupBox, "", 7, 4, 228, 109},
      {kNoId, "Static", kLabel, "Select card/mode of Kelmira after installation :", 18, 49, 152,
       8}}},
    {IDD_DESTINATION_RU,
     false,
     {{1001, "Button", kCheckBox, u8"Зарегистрировать Elecard фильтры", 18, 17, 180, 10},
      {1002, "Edit", kTextField, "", 18, 90, 187, 14},
      {1003, "Button", kPush, "...", 212, 90, 14, 14},
      {kNoId, "Static", kLabel, u8"Директория для инсталляции :", 18, 80, 106, 8},
      {kNoId, "Button", kGroupBox, "", 7, 4, 228, 109},
      {1019, "Button", kCheckBox, u8"Зарегистрировать thsource.ax для TwinHan", 18, 30, 162, 10},
      {kNoId, "Static", kLabel, u8"Выберете тип карты (режим Kelmira после инсталляции)", 18, 49,
       198, 8},
      {1023, "ComboBox", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, "", 18, 59, 208, 91}}},
    {IDD_TIMESHIFT_EN,
     false,
     {{kNoId, "Button", kGroupBox, " Timeshift ", 7, 4, 228, 109},
      {1026, "Button", kRadio, "In memory", 20, 22, 48, 10},
      {1027, "Button", kRadio, "In file", 20, 37, 33, 10},
      {1002, "Edit", kTextField, "", 31, 50, 185, 14},
      {kNoId, "Static", kLabel, "Buffer size :", 34, 79, 38, 8},
      {1029, "Edit", kTextField, "", 74, 79, 40, 14},
      {kNoId, "Static", kLabel, "MByte", 119, 79, 21, 8}}},
    {IDD_TIMESHIFT_RU,
     false,
     {{kNoId, "Button", kGroupBox, " Timeshift ", 7, 4, 228, 109},
      {1026, "Button", kRadio, u8"В памяти", 20, 22, 47, 10},
      {1027, "Button", kRadio, u8"В файле", 20, 37, 44, 10},
      {1002, "Edit", kTextField, "", 31, 50, 185, 14},
      {kNoId, "Static", kLabel, u8"Размер буфера :", 34, 79, 58, 8},
      {1029, "Edit", kTextField, "", 96, 79, 40, 14},
      {kNoId, "Static", kLabel, u8"мегобайт", 138, 79, 33, 8}}},
    {IDD_MODULES_EN,
     true,
     {{kNoId, "Button", kGroupBox, " Modules ", 7, 4, 228, 109},
      {1014, "SysListView32", kCheckList, "", 14, 16, 214, 76},
      {kNoId, "Static", kLabel, "Other modules && plugins you can download from kelmira.example",
       15, 98, 213, 8}}},
    {IDD_MODULES_RU,
     true,
     {{kNoId, "Button", kGroupBox, u8" Модули ", 7, 4, 228, 109},
      {1014, "SysListView32", kCheckList, "", 14, 16, 214, 76},
      {kNoId, "Static", kLabel, u8"Остальные модули вы можете скачать с kelmira.example", 14, 98,
       201, 8}}},
    {IDD_EXTRACTING_EN,
     false,
     {{1005, "msctls_progress32", WS_BORDER, "", 16, 35, 209, 11},
      {kNoId, "Static", kLabel, "Extracting files ...", 15, 20, 54, 8},
      {kNoId, "Button", kGroupBox, "", 7, 4, 228, 109}}},
    {IDD_EXTRACTING_RU,
     false,
     {{1005, "msctls_progress32", WS_BORDER, "", 16, 35, 209, 11},
      {kNoId, "Static", kLabel, u8"Идёт распаковка файлов...", 15, 20, 106, 8},
      {kNoId, "Button", kGroupBox, "", 7, 4, 228, 109}}},
    {IDD_FINISH_EN,
     false,
     {{1009, "Static", kLabel, "Installation successfully completed.", 18, 18, 111, 8},
      {kNoId, "Button", kGroupBox, "", 7, 4, 228, 109},
      {1010, "Button", kCheckBox, "Run Kelmira", 18, 34, 71, 10},
      {kNoId, "Static", kLabel, "You can change device in Settings->Device list .", 15, 98, 154,
       8}}},
    {IDD_FINISH_RU,
     false,
     {{1009, "Static", kLabel, u8"Инсталляция успешно завершена.", 18, 18, 118, 8},
      {kNoId, "Button", kGroupBox, "", 7, 4, 228, 109},
      {1010, "Button", kCheckBox, u8"Запустить Kelmira сейчас.", 18, 34, 120, 10},
      {kNoId, "Static", kLabel, u8"Сменить устройство можно в \"Настройки->\"Список устройств\"",
       14, 98, 216, 8}}},
};

// Kept apart from kPages because its style and size differ. Id 1007 is the Back button here and a
// radio button on the language page; the two don't clash, since an id is looked up within its own
// parent window. Id 2 is IDCANCEL, which the dialog manager also sends for Esc.
const TemplateLayout kFrame = {
    IDD_FRAME,
    false,
    {{1006, "Button", BS_DEFPUSHBUTTON | WS_TABSTOP, "Next", 125, 121, 50, 14},
     {2, "Button", kPush, "Cancel", 185, 121, 50, 14},
     {1007, "Button", kPush, "Back", 65, 121, 50, 14}}};

// Returns TRUE for WM_INITDIALOG, so the system sets the focus itself, and FALSE otherwise, which
// leaves the message to default handling. Nothing changes the controls, so what the tests see
// comes from the template alone.
INT_PTR CALLBACK passiveDialogProc(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG;
}

// --- Reading a template as stored ----------------------------------------------

struct StoredControl {
    DWORD style = 0, exStyle = 0;
    int x = 0, y = 0, width = 0, height = 0;
    // Just the low 16 bits, so that -1 is 0xFFFF in both template formats.
    int id = 0;
    std::string className;
    std::wstring text;
};

// A template that isn't found leaves these defaults. Its empty control list then fails the size
// check in expectControls().
struct StoredTemplate {
    bool extended = false;
    DWORD style = 0;
    int width = 0, height = 0;
    std::wstring caption;
    int pointSize = 0;
    std::wstring face;
    std::vector<StoredControl> controls;
};

// A reader over a dialog resource (DLGTEMPLATE or DLGTEMPLATEEX).
class TemplateReader {
public:
    // The data is borrowed and must outlive the reader. No length is kept, so the caller has to
    // read every field in its stored order and width; one wrong step shifts everything after it.
    explicit TemplateReader(const BYTE* data) : at_(data) {}
    WORD word()
    {
        WORD value;
        // Copying instead of casting the pointer keeps the read valid at any address.
        std::memcpy(&value, at_, 2);
        at_ += 2;
        return value;
    }
    DWORD dword()
    {
        DWORD value;
        std::memcpy(&value, at_, 4);
        at_ += 4;
        return value;
    }
    // Coordinates are signed 16-bit values: 0xFFFF is -1, not 65535.
    short coordinate() { return static_cast<short>(word()); }
    std::wstring text()
    {
        std::wstring value;
        // The terminating zero is consumed too, which leaves the reader on the field after the
        // string.
        for (WORD c = word(); c != 0; c = word())
            value += static_cast<wchar_t>(c);
        return value;
    }
    // A menu, class or title field: nothing, an ordinal, or a string.
    std::wstring nameOrOrdinal(WORD& ordinal)
    {
        // Cleared first, so a nonzero value afterwards tells the caller that the field held an
        // ordinal and not a string.
        ordinal = 0;
        const WORD first = word();
        if (first == 0)
            return std::wstring();
        if (first == 0xFFFF) {
            ordinal = word();
            return std::wstring();
        }
        // The word read as a possible marker was already the first character. For "Next", `first`
        // is 'N' and text() supplies "ext".
        std::wstring value(1, static_cast<wchar_t>(first));
        value += text();
        return value;
    }
    void alignToDword()
    {
        // Rounds the address up to a multiple of 4: one ending in 6 moves to 8, one ending in 8
        // stays. It works on the address, not the offset, so the template itself must start on
        // such a boundary.
        at_ = reinterpret_cast<const BYTE*>((reinterpret_cast<uintptr_t>(at_) + 3) & ~uintptr_t{3});
    }
    void skip(size_t bytes) { at_ += bytes; }

private:
    const BYTE* at_;
};

// The system's predefined class atoms. Another value becomes a text such as "atom 134", which
// matches no expected class and so shows the number in the failure.
std::string classOfAtom(WORD atom)
{
    switch (atom) {
    case 0x80: return "Button";
    case 0x81: return "Edit";
    case 0x82: return "Static";
    case 0x83: return "ListBox";
    case 0x84: return "ScrollBar";
    case 0x85: return "ComboBox";
    default: return "atom " + std::to_string(atom);
    }
}

// Reads both template formats in one pass. They hold nearly the same fields but differ in the
// order of the styles, the width of the ids and the font details, hence the branches on
// `extended`.
StoredTemplate readTemplate(int id)
{
    StoredTemplate stored;
    // A null module means the running executable, the same one as setupState.instance. The type is
    // given as a number through the W macro, so the call compiles with or without UNICODE.
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(5) /* RT_DIALOG */);
    if (found == nullptr)
        return stored;
    // LockResource returns a pointer into the loaded module; there is nothing to unlock or free.
    TemplateReader reader(static_cast<const BYTE*>(LockResource(LoadResource(nullptr, found))));
    const WORD first = reader.word(), second = reader.word();
    // The extended format opens with version 1 and the mark 0xFFFF. In the older format these two
    // words are the halves of the style.
    stored.extended = first == 1 && second == 0xFFFF;
    if (stored.extended) {
        reader.dword();  // help id
        reader.dword();  // extended style
        stored.style = reader.dword();
    } else {
        // The low half is stored first. For the frame, 0x0840 and 0x80C8 make 0x80C80840.
        stored.style = first | (static_cast<DWORD>(second) << 16);
        reader.dword();  // extended style
    }
    const WORD count = reader.word();
    reader.coordinate();
    reader.coordinate();
    stored.width = reader.coordinate();
    stored.height = reader.coordinate();
    WORD ordinal;
    // Menu and class are not checked, but they vary in length and must be read to reach the
    // caption.
    reader.nameOrOrdinal(ordinal);  // menu
    reader.nameOrOrdinal(ordinal);  // class
    stored.caption = reader.nameOrOrdinal(ordinal);
    // The font fields are present only with this style bit. Reading them without it would swallow
    // the start of the first control.
    if (stored.style & DS_SETFONT) {
        stored.pointSize = reader.word();
        if (stored.extended)
            reader.skip(4);  // weight, italic, character set
        stored.face = reader.text();
    }
    for (WORD i = 0; i < count; ++i) {
        // Each control starts on a DWORD boundary, while the texts before it can end between two.
        reader.alignToDword();
        StoredControl control;
        // The extended format puts the extended style before the style, the older one after it.
        if (stored.extended) {
            reader.dword();  // help id
            control.exStyle = reader.dword();
            control.style = reader.dword();
        } else {
            control.style = reader.dword();
            control.exStyle = reader.dword();
        }
        control.x = reader.coordinate();
        control.y = reader.coordinate();
        control.width = reader.coordinate();
        control.height = reader.coordinate();
        // The id takes 32 bits in the extended format and 16 in the older one, so the read width
        // matters as much as the mask.
        control.id = stored.extended ? static_cast<int>(reader.dword() & 0xFFFF) : reader.word();
        WORD atom;
        const std::wstring className = reader.nameOrOrdinal(atom);
        control.className = atom != 0 ? classOfAtom(atom) : utf8(className);
        control.text = reader.nameOrOrdinal(ordinal);
        // word() has already moved past the size when skip() adds it; a size of 0 skips nothing.
        reader.skip(reader.word());  // creation data
        stored.controls.push_back(control);
    }
    return stored;
}

// The stored template against its table: order, id, class, exact styles,
// position and text of every control.
void expectControls(const StoredTemplate& stored, const TemplateLayout& layout)
{
    // Stops here on a mismatch, because the loop indexes both lists with one counter. ASSERT
    // leaves only this helper, so the calling test goes on.
    ASSERT_EQ(stored.controls.size(), layout.controls.size()) << "template " << layout.id;
    for (size_t index = 0; index < layout.controls.size(); ++index) {
        const ControlLayout& want = layout.controls[index];
        const StoredControl& have = stored.controls[index];
        SCOPED_TRACE("template " + std::to_string(layout.id) + ", control " +
                     std::to_string(index + 1) + " id " + std::to_string(want.id));
        EXPECT_EQ(have.id, want.id);
        EXPECT_STRCASEEQ(have.className.c_str(), want.className);  // class names ignore case
        // The whole style must match, not just the listed bits: a plain label has to be exactly
        // 0x50020000.
        EXPECT_EQ(have.style, want.style | WS_CHILD | WS_VISIBLE) << std::hex << have.style;
        // The list view alone is expected to have a sunken edge; an extended style on another
        // control is a failure.
        EXPECT_EQ(have.exStyle,
                  std::string(want.className) == "SysListView32" ? DWORD{WS_EX_CLIENTEDGE} : 0u);
        EXPECT_EQ(have.x, want.x);
        EXPECT_EQ(have.y, want.y);
        EXPECT_EQ(have.width, want.width);
        EXPECT_EQ(have.height, want.height);
        EXPECT_EQ(utf8(have.text), want.text);
    }
}

void expectFont(const StoredTemplate& stored, HWND dialog)
{
    EXPECT_EQ(stored.pointSize, 8);
    EXPECT_EQ(stored.face, L"MS Sans Serif");
    // WM_GETFONT gives null for a dialog left with the system font. GetObjectW then returns 0 and
    // the assertion below reports it.
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
    LOGFONTW logFont = {};
    ASSERT_NE(GetObjectW(font, sizeof logFont, &logFont), 0);
    EXPECT_STREQ(logFont.lfFaceName, L"MS Sans Serif");
}

// Created for real, the controls show the stored texts unchanged (Russian
// included, whatever the system code page).
void expectLiveTexts(HWND dialog, const TemplateLayout& layout)
{
    size_t index = 0;
    // GetWindow visits direct children from the top of the z-order, which for a fresh dialog is
    // the order of creation and so of the template. The index advances in the loop header, so
    // `continue` counts the skipped control as well.
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT), ++index) {
        // Guards the lookup below against surplus windows; the check after the loop catches
        // missing ones.
        ASSERT_LT(index, layout.controls.size()) << "template " << layout.id;
        const ControlLayout& want = layout.controls[index];
        EXPECT_EQ(GetDlgCtrlID(child) & 0xFFFF, want.id)
            << "template " << layout.id;  // -1 is 32 bits wide in DIALOGEX
        // A combo box's window text is its selection, and nothing has filled or selected anything
        // here.
        if (std::string(want.className) == "ComboBox")
            continue;
        wchar_t text[300] = L"";
        // Returns the raw text, so the doubled ampersand of the Modules page stays doubled; it
        // becomes a single one only when drawn.
        GetWindowTextW(child, text, 300);
        EXPECT_EQ(utf8(text), want.text) << "template " << layout.id << " control " << want.id;
    }
    EXPECT_EQ(index, layout.controls.size()) << "template " << layout.id;
}

TEST_F(ResourcesTest, FrameTemplateIsAHiddenCentredPopUpWithThreeButtons)
{
    const StoredTemplate stored = readTemplate(IDD_FRAME);
    EXPECT_FALSE(stored.extended);
    // An exact comparison: WS_VISIBLE is not among the bits, so the frame must start hidden.
    EXPECT_EQ(stored.style,
              static_cast<DWORD>(DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU));
    EXPECT_EQ(stored.width, 243);
    EXPECT_EQ(stored.height, 142);
    // The space at the end belongs to the stored caption.
    EXPECT_EQ(stored.caption, L"Installation Kelmira ");
    expectControls(stored, kFrame);

    HWND frame = CreateDialogParamW(setupState.instance, MAKEINTRESOURCEW(IDD_FRAME), nullptr,
                                    passiveDialogProc, 0);
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(IsWindowVisible(frame));
    expectFont(stored, frame);
    expectLiveTexts(frame, kFrame);
    DestroyWindow(frame);
}

TEST_F(ResourcesTest, PageTemplatesHoldTheirControlsExactly)
{
    // The pages are child windows and can't be created without a parent, so a frame is made first
    // and kept through the loop.
    HWND frame = CreateDialogParamW(setupState.instance, MAKEINTRESOURCEW(IDD_FRAME), nullptr,
                                    passiveDialogProc, 0);
    ASSERT_NE(frame, nullptr);
    for (const TemplateLayout& layout : kPages) {
        SCOPED_TRACE("template " + std::to_string(layout.id));
        const StoredTemplate stored = readTemplate(layout.id);
        EXPECT_EQ(stored.extended, layout.extended);
        EXPECT_EQ(stored.style, static_cast<DWORD>(DS_SETFONT | WS_CHILD));
        EXPECT_EQ(stored.width, 242);
        // The page ends at 120 units, just above the frame's buttons, which start at 121. A taller
        // page would cover them.
        EXPECT_EQ(stored.height, 120);
        expectControls(stored, layout);

        HWND page = CreateDialogParamW(setupState.instance, MAKEINTRESOURCEW(layout.id), frame,
                                       passiveDialogProc, 0);
        ASSERT_NE(page, nullptr);
        RECT placed;
        GetWindowRect(page, &placed);
        // GetWindowRect gives screen coordinates. The RECT is passed as two points and converted
        // to the frame's client area, where the page must sit at the origin.
        MapWindowPoints(HWND_DESKTOP, frame, reinterpret_cast<POINT*>(&placed), 2);
        EXPECT_EQ(placed.left, 0);
        EXPECT_EQ(placed.top, 0);
        expectFont(stored, page);
        expectLiveTexts(page, layout);
        DestroyWindow(page);
    }
    DestroyWindow(frame);
}

// --- Icon and manifest --------------------------------------------------------

#pragma pack(push, 2)
struct IconGroupEntry {
    BYTE width, height, colourCount, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

TEST_F(ResourcesTest, IconIsOne32By32ImageIn16Colours)
{
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(IDI_KELMIRA),
                                MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */);
    ASSERT_NE(found, nullptr);
    // The group starts with three words: reserved, type and image count. That makes group[2] the
    // count and group + 3 the first entry.
    const WORD* group = static_cast<const WORD*>(LockResource(LoadResource(nullptr, found)));
    ASSERT_EQ(group[2], 1) << "image count";
    const IconGroupEntry* entry = reinterpret_cast<const IconGroupEntry*>(group + 3);
    EXPECT_EQ(entry->width, 32);
    EXPECT_EQ(entry->height, 32);
    EXPECT_EQ(entry->colourCount, 16);
    EXPECT_EQ(entry->bitCount, 4);
    // The group only describes the image, which is a resource of its own; loading the icon shows
    // that both are there.
    EXPECT_NE(LoadIconA(setupState.instance, MAKEINTRESOURCEA(IDI_KELMIRA)), nullptr);
}

TEST_F(ResourcesTest, ManifestAsksForAdministratorAndCommonControls6)
{
    HRSRC found =
        FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */);
    ASSERT_NE(found, nullptr);
    const char* data = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
    // Resource data has no terminator, so the length must come from SizeofResource.
    const std::string manifest(data, SizeofResource(nullptr, found));
    EXPECT_NE(manifest.find("level=\"requireAdministrator\""), std::string::npos);
    // A plain text search: the order of the attributes and the single space between them must
    // match the manifest exactly.
    EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
              std::string::npos);
}

}  // namespace
