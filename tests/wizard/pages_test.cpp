// The page dialog procedure and the module list, on the real templates:
// each page's defaults, the language buttons relabelling the frame, the
// "In memory" cap and the check list round trip. Russian texts are compared
// as UTF-16, whatever the system code page the test runs under.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>

#include "localized_text.h"
#include "module_table.h"
#include "physical_memory.h"
#include "setup_state.h"
#include "wizard.h"

#include "resources/resource_ids.h"

namespace {

// With -1 as the input length the count includes the closing zero, so the string is sized for it
// and then shortened by one: "Next" gives 5, and the result has 4 characters. Without the resize
// the extra zero would make every comparison fail.
std::wstring utf16(const char* utf8)
{
    int length = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, &wide[0], length);
    wide.resize(static_cast<size_t>(length - 1));
    return wide;
}

// Reads at most 299 characters plus the closing zero; a longer text would be cut.
std::wstring windowText(HWND window)
{
    wchar_t text[300] = L"";
    GetWindowTextW(window, text, 300);
    return text;
}

// Goes through the system code page, so it is used here only for paths and numbers in ASCII.
// Russian texts are read with the wide calls instead.
std::string ansiText(HWND page, int id)
{
    char text[300] = "";
    GetDlgItemTextA(page, id, text, sizeof text);
    return text;
}

// TRUE for WM_INITDIALOG lets the system set the initial focus, and FALSE for the rest leaves them
// to the default dialog handling. The frame therefore takes no action of its own when a page
// changes its buttons.
INT_PTR CALLBACK passiveDialogProc(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG;
}

// Gives each test a frame made from the real template and at most one open page. The pages work on
// the global setupState, so a test sets the fields its page reads before it calls open().
class PagesTest : public testing::Test {
protected:
    // The order matters: the instance is needed to find the templates, and the list view and
    // progress classes must be registered before a dialog containing them can be created.
    void SetUp() override
    {
        setupState.instance = GetModuleHandleW(nullptr);
        INITCOMMONCONTROLSEX controls = {sizeof controls,
                                         ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&controls);
        setupState.frameWindow = CreateDialogParamW(
            setupState.instance, MAKEINTRESOURCEW(IDD_FRAME), nullptr, passiveDialogProc, 0);
        ASSERT_NE(setupState.frameWindow, nullptr);
    }
    // The page goes before the frame it was created under, while its handle is still valid. The
    // language returns to English for the next test, but installDir and moduleTable keep whatever
    // the test left in them.
    void TearDown() override
    {
        if (page_ != nullptr)
            DestroyWindow(page_);
        DestroyWindow(setupState.frameWindow);
        setupState.frameWindow = nullptr;
        setupState.russian = false;
    }
    // CreateDialogParamW sends WM_INITDIALOG to pageDialogProc before it returns, so the page
    // number must already be stored. The number and the template have to belong together, as
    // nothing here checks them. Returns null if the creation fails.
    HWND open(int pageNumber, int templateId)
    {
        setupState.page = pageNumber;
        if (page_ != nullptr)
            DestroyWindow(page_);
        page_ = CreateDialogParamW(setupState.instance, MAKEINTRESOURCEW(templateId),
                                   setupState.frameWindow, pageDialogProc, 0);
        return page_;
    }
    // Owned by the fixture. The next open() destroys this window, so a handle from an earlier call
    // must not be used afterwards.
    HWND page_ = nullptr;
};

TEST_F(PagesTest, LanguagePageChecksTheStoredLanguage)
{
    for (bool russian : {false, true}) {
        setupState.russian = russian;
        HWND page = open(1, IDD_LANGUAGE);
        ASSERT_NE(page, nullptr);
        // Button 1007 is the English choice. Testing both buttons against the flag also catches a
        // page that checks both or neither.
        EXPECT_EQ(IsDlgButtonChecked(page, 1007) == BST_CHECKED, !russian);
        EXPECT_EQ(IsDlgButtonChecked(page, IDC_RUSSIAN) == BST_CHECKED, russian);
    }
}

TEST_F(PagesTest, LanguageButtonsRelabelTheFrameAtOnce)
{
    HWND page = open(1, IDD_LANGUAGE);
    ASSERT_NE(page, nullptr);
    HWND frame = setupState.frameWindow;
    // The message is sent, not posted, so the click has been handled by the time the frame's texts
    // are read.
    SendDlgItemMessageW(page, IDC_RUSSIAN, BM_CLICK, 0, 0);
    EXPECT_EQ(windowText(GetDlgItem(frame, IDC_NEXT)), utf16(u8"Далее"));
    EXPECT_EQ(windowText(GetDlgItem(frame, IDC_BACK)), utf16(u8"Вернуться"));
    EXPECT_EQ(windowText(GetDlgItem(frame, IDC_CANCEL)), utf16(u8"Отмена"));
    EXPECT_EQ(windowText(frame), L"Installation Kelmira ");
    EXPECT_FALSE(setupState.russian) << "only Next stores the language";

    // Clicking back proves that the English labels are set again, not merely left over from the
    // template.
    SendDlgItemMessageW(page, 1007, BM_CLICK, 0, 0);
    EXPECT_EQ(windowText(GetDlgItem(frame, IDC_NEXT)), L"Next");
    EXPECT_EQ(windowText(GetDlgItem(frame, IDC_BACK)), L"Back");
    EXPECT_EQ(windowText(GetDlgItem(frame, IDC_CANCEL)), L"Cancel");
}

TEST_F(PagesTest, DestinationPageOffersTheCardsOfTheChosenLanguage)
{
    const char* english[6] = {"Sky Star 1 Hard mode (need TechnoTrend 2.x driver)",
                              "Sky Star 1 Soft mode (need TechnoTrend 2.x driver)",
                              "Sky Star 2 PCI or USB (need 4.22 drivers)",
                              "TwinHan compatible",
                              "Broadcast client",
                              "--- Not start device ---"};
    const char* russian[6] = {u8"Sky Star 1 Hard mode (нужен TechnoTrend 2.x драйвер)",
                              u8"Sky Star 1 Soft mode (нужен TechnoTrend 2.x драйвер)",
                              u8"Sky Star 2 PCI or USB (нужен драйвер 4.22 или старше)",
                              u8"TwinHan совместимая",
                              u8"Broadcast клиент",
                              u8"--- Не запускать не одно из устройств ---"};
    // The language flag and the template are switched together, since open() does not derive one
    // from the other.
    for (bool inRussian : {false, true}) {
        SCOPED_TRACE(inRussian ? "russian" : "english");
        setupState.russian = inRussian;
        HWND page = open(2, inRussian ? IDD_DESTINATION_RU : IDD_DESTINATION_EN);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(IsDlgButtonChecked(page, IDC_REGISTER_DECODERS), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(page, IDC_REGISTER_TWINHAN), BST_CHECKED);
        EXPECT_EQ(ansiText(page, IDC_PATH_EDIT), "c:\\Kelmira\\");
        HWND cards = GetDlgItem(page, IDC_DEVICE_LIST);
        // Asserted before the loop, which asks for items 0 to 5 by position; the order of the
        // cards is part of what is tested.
        ASSERT_EQ(SendMessageW(cards, CB_GETCOUNT, 0, 0), 6);
        EXPECT_EQ(SendMessageW(cards, CB_GETCURSEL, 0, 0), 0);
        for (int card = 0; card < 6; ++card) {
            wchar_t text[200] = L"";
            SendMessageW(cards, CB_GETLBTEXT, card, reinterpret_cast<LPARAM>(text));
            EXPECT_EQ(std::wstring(text), utf16(inRussian ? russian[card] : english[card])) << card;
        }
    }
}

TEST_F(PagesTest, TimeshiftPageProposesAFileInTheDestination)
{
    // One folder ends in a backslash and one does not: "d:\\tv" must gain a separator, while the
    // other must not get a second one.
    const struct {
        const char* installDir;
        const char* file;
    } cases[] = {{"c:\\Kelmira\\", "c:\\Kelmira\\timeshift.dat"},
                 {"d:\\tv", "d:\\tv\\timeshift.dat"}};
    for (const auto& c : cases) {
        // Set before open(), because the proposal is expected as soon as the page has been
        // created.
        lstrcpyA(setupState.installDir, c.installDir);
        HWND page = open(3, IDD_TIMESHIFT_EN);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(ansiText(page, IDC_PATH_EDIT), c.file);
        EXPECT_EQ(ansiText(page, IDC_BUFFER_SIZE), "2000");
        EXPECT_EQ(IsDlgButtonChecked(page, 1027), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(page, IDC_IN_MEMORY), BST_UNCHECKED);
    }
}

TEST_F(PagesTest, InMemoryCutsTheBufferToHalfThePhysicalMemory)
{
    // Worked out at run time, as the cap depends on the machine; 4095 MB would give 2047 by
    // integer division. The fixed cases below need a half of at least 300 and at most 999999.
    const int half = physicalMemoryMB() / 2;
    ASSERT_GT(half, 0);
    // half + 1 is the smallest value that is cut, and half itself must stay. A negative number or
    // a text that is no number is left as typed.
    const struct {
        std::string typed;
        std::string after;
    } cases[] = {
        {std::to_string(half + 1), std::to_string(half)},
        {"999999", std::to_string(half)},
        {std::to_string(half), std::to_string(half)},
        {"300", "300"},
        {"-20", "-20"},
        {"abc", "abc"},
    };
    HWND page = open(3, IDD_TIMESHIFT_RU);
    ASSERT_NE(page, nullptr);
    for (const auto& c : cases) {
        // The size goes in before the click that applies the cap. Each round ends by choosing
        // button 1027 again, so the next one starts away from "In memory".
        SetDlgItemTextA(page, IDC_BUFFER_SIZE, c.typed.c_str());
        SendDlgItemMessageW(page, IDC_IN_MEMORY, BM_CLICK, 0, 0);
        EXPECT_EQ(ansiText(page, IDC_BUFFER_SIZE), c.after) << c.typed;
        // The cap is applied at the click only.
        SendDlgItemMessageW(page, 1027, BM_CLICK, 0, 0);
    }
}

TEST_F(PagesTest, FinalPageTicksRunKelmira)
{
    HWND page = open(6, IDD_FINISH_RU);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(IsDlgButtonChecked(page, IDC_LAUNCH), BST_CHECKED);
}

// A list view keeps the number of an item's state image in bits 12 to 15 of its state. With check
// boxes 1 is unticked and 2 is ticked, so 0x2000 gives 2; 0 means no image.
int stateImage(HWND list, int index)
{
    return static_cast<int>(
        (SendMessageW(list, LVM_GETITEMSTATE, index, LVIS_STATEIMAGEMASK) & 0xF000) >> 12);
}

TEST_F(PagesTest, ModuleListShowsTheRowsAndReadsTheTicksBack)
{
    const char* names[2][4] = {
        {"EPG", "Scheduler", "WinLirc client", "Broadcast server"},
        {u8"Программа передач", u8"Планировщик", u8"WinLirk клиент", u8"Broadcast сервер"}};
    // The first round leaves EPG off and Broadcast server on in moduleTable, yet the second
    // expects images 2, 2, 1, 1 again. Opening the page must therefore restore the defaults, not
    // show the earlier ticks.
    for (bool russian : {false, true}) {
        SCOPED_TRACE(russian ? "russian" : "english");
        setupState.russian = russian;
        HWND page = open(4, russian ? IDD_MODULES_RU : IDD_MODULES_EN);
        ASSERT_NE(page, nullptr);
        HWND list = GetDlgItem(page, IDC_MODULE_LIST);
        ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 4);
        EXPECT_NE(SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_CHECKBOXES, 0);
        EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0), 300);
        const int expectedImages[4] = {2, 2, 1, 1};
        for (int index = 0; index < 4; ++index) {
            wchar_t text[200] = L"";
            LVITEMW item = {};
            item.iSubItem = 0;
            item.pszText = text;
            item.cchTextMax = 200;
            SendMessageW(list, LVM_GETITEMTEXTW, index, reinterpret_cast<LPARAM>(&item));
            EXPECT_EQ(std::wstring(text), utf16(names[russian][index])) << index;
            EXPECT_EQ(stateImage(list, index), expectedImages[index]) << index;
        }

        // Untick EPG, tick Broadcast server, read back.
        ListView_SetCheckState(list, 0, FALSE);
        ListView_SetCheckState(list, 3, TRUE);
        // Copies the ticks into the global table, which shouldInstallEntry then consults. Rows 1
        // and 2 were not touched and must read back unchanged.
        moduleTable.readFromList(list);
        EXPECT_FALSE(moduleTable.rows[0].enabled);
        EXPECT_TRUE(moduleTable.rows[1].enabled);
        EXPECT_FALSE(moduleTable.rows[2].enabled);
        EXPECT_TRUE(moduleTable.rows[3].enabled);
        EXPECT_FALSE(shouldInstallEntry("Modules\\Wendra.Module"));
        EXPECT_TRUE(shouldInstallEntry("Modules\\Dunmere.Module"));
    }
}

// ListView_GetCheckState computes the image number minus one: 1 gives 0, 2 gives 1, and a missing
// image gives -1, which is not zero and so counts as ticked. Row 3 still has image 1 and shows
// that an ordinary empty box reads as off.
TEST_F(PagesTest, ModuleListCountsAMissingStateImageAsTicked)
{
    HWND page = open(4, IDD_MODULES_EN);
    ASSERT_NE(page, nullptr);
    HWND list = GetDlgItem(page, IDC_MODULE_LIST);
    ListView_SetItemState(list, 2, 0, LVIS_STATEIMAGEMASK);  // no image at all
    moduleTable.readFromList(list);
    EXPECT_TRUE(moduleTable.rows[2].enabled);
    EXPECT_FALSE(moduleTable.rows[3].enabled);
}

}  // namespace
