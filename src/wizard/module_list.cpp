// The module table on page 4: shown as a list view with check boxes, and read
// back from it on Next.
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "localized_text.h"
#include "module_table.h"

namespace {

constexpr int kEmptyCheckBox = 1;  // state image 1; image 2 is the ticked box

}  // namespace

void ModuleTable::showInList(void* listView) const
{
    HWND list = static_cast<HWND>(listView);
    const LRESULT extendedStyle = SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, extendedStyle | LVS_EX_CHECKBOXES);

    LVCOLUMNW column = {};
    column.mask = LVCF_WIDTH;
    column.cx = 300;
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));

    for (const ModuleEntry& row : rows) {
        // English names are ASCII, Russian ones code page 1251: both widen
        // correctly from 1251, whatever the system code page.
        std::wstring name = widenCp1251(row.displayName);
        LVITEMW item = {};
        item.mask = LVIF_TEXT;
        item.iItem = 255;  // beyond the end: the list appends, so index i is row i
        item.pszText = &name[0];
        const int index = static_cast<int>(
            SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        if (index < 0)
            continue;  // refused: the row keeps its flag (see readFromList)

        LVITEMW state = {};
        state.stateMask = LVIS_STATEIMAGEMASK;
        state.state = INDEXTOSTATEIMAGEMASK(row.enabled ? 2 : kEmptyCheckBox);
        SendMessageW(list, LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(&state));
    }
}

void ModuleTable::readFromList(void* listView)
{
    HWND list = static_cast<HWND>(listView);
    // Only items that exist are read: a row whose insertion was refused keeps
    // the value fill gave it instead of counting as ticked.
    const int itemCount = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int index = 0; index < 4 && index < itemCount; ++index) {
        const LRESULT state = SendMessageW(list, LVM_GETITEMSTATE, index, LVIS_STATEIMAGEMASK);
        const int image = static_cast<int>((state & LVIS_STATEIMAGEMASK) >> 12);
        rows[index].enabled = image != kEmptyCheckBox;
    }
}
