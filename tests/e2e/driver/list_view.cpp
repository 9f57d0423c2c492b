/*
 * Reads and sets the items of a list view that belongs to another process. Remote owns a block of
 * memory inside setup.exe; an LVITEMW is written there, a message carrying its remote address is
 * sent, and any answer is copied back. The structure is laid out as the driver was compiled, so
 * driver and setup.exe need the same pointer size. setupPid must be known before either function
 * is called.
 */
#include "list_view.h"

#include <commctrl.h>

#include <vector>

#include "output.h"
#include "target.h"

namespace kdriver {

namespace {

struct Remote {
    HANDLE process;
    void* memory;
    Remote(size_t size)
    {
        process =
            OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, setupPid);
        if (process == nullptr)
            fail("OpenProcess for remote memory failed");
        memory = VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE);
        if (memory == nullptr)
            fail("VirtualAllocEx failed");
    }
    // MEM_RELEASE frees the whole allocation and requires a size of 0. The process handle has to
    // stay open until that is done.
    ~Remote()
    {
        VirtualFreeEx(process, memory, 0, MEM_RELEASE);
        CloseHandle(process);
    }
    void write(size_t offset, const void* data, size_t size)
    {
        SIZE_T done = 0;
        if (!WriteProcessMemory(process, static_cast<char*>(memory) + offset, data, size, &done) ||
            done != size)
            fail("WriteProcessMemory failed");
    }
    void read(size_t offset, void* data, size_t size)
    {
        SIZE_T done = 0;
        if (!ReadProcessMemory(process, static_cast<char*>(memory) + offset, data, size, &done) ||
            done != size)
            fail("ReadProcessMemory failed");
    }
    // Gives an address that is valid only in setup.exe; the driver must not dereference it.
    LPARAM at(size_t offset)
    {
        return reinterpret_cast<LPARAM>(static_cast<char*>(memory) + offset);
    }
};

int stateImage(HWND list, int index)
{
    DWORD_PTR state = 0;
    if (!send(list, LVM_GETITEMSTATE, index, LVIS_STATEIMAGEMASK, &state))
        fail("LVM_GETITEMSTATE timed out");
    // The state image index sits in bits 12 to 15: a state of 0x2000 gives 2, ticked.
    return static_cast<int>((state & LVIS_STATEIMAGEMASK) >> 12);
}

}  // namespace

void printList(HWND list)
{
    DWORD_PTR count = 0;
    if (!send(list, LVM_GETITEMCOUNT, 0, 0, &count))
        fail("LVM_GETITEMCOUNT timed out");
    Record("list-count").num("count", static_cast<long long>(count)).print();
    const size_t textOffset = 256;
    const int textChars = 260;
    // One block serves all items: the LVITEMW at offset 0, the text from byte 256 on, clear of the
    // structure.
    Remote remote(textOffset + textChars * sizeof(wchar_t));
    for (int i = 0; i < static_cast<int>(count); ++i) {
        LVITEMW item = {};
        item.iSubItem = 0;
        item.pszText = reinterpret_cast<LPWSTR>(remote.at(textOffset));
        item.cchTextMax = textChars;
        remote.write(0, &item, sizeof item);
        const wchar_t empty = 0;
        // Empties the buffer first, so that an item whose text is not filled in does not show the
        // previous item's text.
        remote.write(textOffset, &empty, sizeof empty);
        DWORD_PTR length = 0;
        if (!send(list, LVM_GETITEMTEXTW, i, remote.at(0), &length))
            fail("LVM_GETITEMTEXTW timed out");
        std::vector<wchar_t> text(textChars, L'\0');
        remote.read(textOffset, text.data(), textChars * sizeof(wchar_t));
        text.back() = 0;
        Record("list-item")
            .num("index", i)
            .num("image", stateImage(list, i))
            .str("text", utf8(text.data()))
            .print();
    }
}

void setListCheck(HWND list, int index, bool ticked)
{
    Remote remote(sizeof(LVITEMW));
    LVITEMW item = {};
    item.stateMask = LVIS_STATEIMAGEMASK;
    // Image 2 is ticked and 1 unticked; stateMask limits the change to these bits, leaving
    // selection and focus alone.
    item.state = INDEXTOSTATEIMAGEMASK(ticked ? 2 : 1);
    remote.write(0, &item, sizeof item);
    if (!send(list, LVM_SETITEMSTATE, index, remote.at(0), nullptr))
        fail("LVM_SETITEMSTATE timed out");
    const int image = stateImage(list, index);
    if (image != (ticked ? 2 : 1))
        fail("list item " + std::to_string(index) + " has state image " + std::to_string(image));
    Record("list-set").num("index", index).num("image", image).print();
}

}  // namespace kdriver
