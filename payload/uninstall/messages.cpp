/*
 * Builds the uninstaller's message boxes in English or Russian and picks the language from an ini
 * file. Callers choose a language once with productLanguage and pass it to the other functions;
 * textsFor turns it into one of two constant tables, so no state is kept between calls. Paths and
 * problem texts arrive as ANSI strings and go through widened before they are joined to the wide
 * texts. Each box blocks until the user closes it.
 */
#include "messages.h"

#include <windows.h>

namespace {

// Both tables below fill this struct by position, and every field has the same type. A field added
// or moved here must be added or moved in both tables as well, since the compiler accepts two
// swapped texts silently.
struct Texts {
    const wchar_t* title;
    const wchar_t* confirm;
    const wchar_t* missing;
    const wchar_t* damaged;
    const wchar_t* driveRoot;
    const wchar_t* ownFileBusy;
    const wchar_t* nothingRemoved;
    const wchar_t* done;
    const wchar_t* notDeleted;
    const wchar_t* stillRegistered;
    const wchar_t* leftAlone;
};

const Texts kEnglish = {
    L"Kelmira Uninstall",
    L"Remove Kelmira and all of its components from this computer?",
    L"The uninstall log was not found:",
    L"The uninstall log is damaged:",
    L"The uninstaller is in the root folder of a drive, which holds far more than Kelmira; "
    L"it removes nothing from there:",
    L"The uninstaller could not keep its own file open (another program may be using it):",
    L"Nothing was removed.",
    L"Kelmira was removed from this computer.",
    L"These files could not be deleted:",
    L"These filters could not be unregistered:",
    L"These entries of the uninstall log lie outside the Kelmira folders and were left alone:",
};

const Texts kRussian = {
    L"Удаление Kelmira",
    L"Удалить Kelmira и все её компоненты с этого компьютера?",
    L"Журнал удаления не найден:",
    L"Журнал удаления повреждён:",
    L"Программа удаления находится в корневой папке диска, где лежит гораздо больше, чем Kelmira; "
    L"оттуда она ничего не удаляет:",
    L"Программе удаления не удалось удержать открытым собственный файл (возможно, его "
    L"использует другая программа):",
    L"Ничего не удалено.",
    L"Kelmira удалена с этого компьютера.",
    L"Эти файлы удалить не удалось:",
    L"Регистрацию этих фильтров отменить не удалось:",
    L"Эти записи журнала удаления лежат вне папок Kelmira и оставлены без изменений:",
};

// Any value other than russian gets the English table. The reference stays valid throughout,
// because both tables are constants with static lifetime.
const Texts& textsFor(Language language)
{
    return language == Language::russian ? kRussian : kEnglish;
}

// Converts in two passes, one to measure and one to write. An input of -1 makes both counts
// include the terminating null: "abc" gives length 4, and the resize to 3 drops that null, which
// would otherwise end up in the middle of a joined message. Empty input or a failed measurement
// gives an empty string.
std::wstring widened(const std::string& text)
{
    if (text.empty()) {
        return std::wstring();
    }
    const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (length <= 0) {
        return std::wstring();
    }
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], length);
    wide.resize(static_cast<size_t>(length - 1));
    return wide;
}

// An empty list adds nothing, not even its heading, so reportResult can pass all three lists
// unconditionally.
void addList(std::wstring& message, const wchar_t* heading, const std::vector<std::string>& paths)
{
    if (paths.empty()) {
        return;
    }
    message += L"\n\n";
    message += heading;
    for (const std::string& path : paths) {
        message += L"\n";
        message += widened(path);
    }
}

}  // namespace

Language productLanguage(const std::string& installDir)
{
    char value[32] = {};
    // installDir must end with a backslash, because the file name is simply appended. The full
    // path matters: given a bare name, this call looks in the Windows directory.
    GetPrivateProfileStringA("Options", "Language", "English", value, sizeof value,
                             (installDir + "Kelmira.ini").c_str());
    return lstrcmpiA(value, "Russian") == 0 ? Language::russian : Language::english;
}

bool confirmRemoval(Language language)
{
    const Texts& texts = textsFor(language);
    // A box that could not be shown returns 0, which counts as No, so a failure here removes
    // nothing.
    return MessageBoxW(nullptr, texts.confirm, texts.title, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void reportUnusableLog(Language language, const std::string& logPath, const std::string& problem)
{
    const Texts& texts = textsFor(language);
    // An empty problem is the only sign of a missing log, so a caller with a damaged log has to
    // pass some text.
    std::wstring message = problem.empty() ? texts.missing : texts.damaged;
    message += L"\n" + widened(logPath);
    if (!problem.empty()) {
        message += L"\n(" + widened(problem) + L")";
    }
    message += L"\n\n";
    message += texts.nothingRemoved;
    MessageBoxW(nullptr, message.c_str(), texts.title, MB_OK | MB_ICONERROR);
}

void reportRefusal(Language language, Refusal refusal, const std::string& path)
{
    const Texts& texts = textsFor(language);
    std::wstring message = refusal == Refusal::driveRoot ? texts.driveRoot : texts.ownFileBusy;
    message += L"\n" + widened(path) + L"\n\n";
    message += texts.nothingRemoved;
    MessageBoxW(nullptr, message.c_str(), texts.title, MB_OK | MB_ICONERROR);
}

void reportResult(Language language, const std::vector<std::string>& notDeleted,
                  const std::vector<std::string>& stillRegistered,
                  const std::vector<std::string>& leftAlone)
{
    const Texts& texts = textsFor(language);
    std::wstring message = texts.done;
    addList(message, texts.notDeleted, notDeleted);
    addList(message, texts.stillRegistered, stillRegistered);
    addList(message, texts.leftAlone, leftAlone);
    // The text for a finished removal always comes first; a single entry in any list is enough to
    // turn the information icon into a warning.
    const UINT icon = notDeleted.empty() && stillRegistered.empty() && leftAlone.empty()
                          ? MB_ICONINFORMATION
                          : MB_ICONWARNING;
    MessageBoxW(nullptr, message.c_str(), texts.title, MB_OK | icon);
}
