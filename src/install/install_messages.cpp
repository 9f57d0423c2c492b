#include "install/install_messages.h"

#include <string>

#include "resources/resource_ids.h"
#include "wizard/localized_text.h"
#include "wizard/setup_state.h"

namespace {

// The texts are read as stored in the string table (UTF-16) and shown
// through the wide API, so the Russian ones read right on a system of any
// code page. Each is held to the length of the buffer it has always had.
std::wstring messageText(UINT english, UINT russian, std::size_t bufferSize)
{
    std::wstring text = loadStringWide(setupState.russian ? russian : english);
    if (text.size() > bufferSize - 1)
        text.resize(bufferSize - 1);
    return text;
}

void markFailed()
{
    setupState.aborted = true;
    setupState.errorReported = true;
}

}  // namespace

bool reportExtractError()
{
    const std::wstring text = messageText(IDS_EXTRACT_FAILED_EN, IDS_EXTRACT_FAILED_RU, 100);
    markFailed();
    showMessage(text, nullptr);
    return true;
}

bool reportWriteError(const char* path)
{
    // The path is in the system code page. The message is not bounded: a
    // path of any length is shown whole instead of overrunning a buffer.
    std::wstring text = messageText(IDS_WRITE_FAILED_EN, IDS_WRITE_FAILED_RU, 360);
    text += L"\n\"";
    text += widenSystem(path);
    text += L"\"";
    markFailed();
    showMessage(text, nullptr);
    return true;
}
