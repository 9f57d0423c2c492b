#include "interrupt_cleanup.h"

#include <csignal>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace kelpack {

namespace {

// The handler may touch only what is safe from a signal: a fixed buffer and
// a flag, and then unlink() and raise().
#ifdef _WIN32
wchar_t pendingPath[32768];
#else
char pendingPath[4096];
#endif
volatile std::sig_atomic_t armed = 0;

#ifdef _WIN32
BOOL WINAPI onConsoleEvent(DWORD)
{
    // The file is open with FILE_SHARE_DELETE: deleting marks it, and it
    // goes when the process ends and its handle closes.
    if (armed)
        DeleteFileW(pendingPath);
    return FALSE;  // the default handler then ends the process
}

void installHandlers()
{
    static bool installed = false;
    if (!installed)
        SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    installed = true;
}
#else
const int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE,
                              SIGXCPU, SIGXFSZ, SIGALRM, SIGABRT};

void onEndingSignal(int signal)
{
    if (armed)
        ::unlink(pendingPath);
    armed = 0;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void installHandlers()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    for (const int signal : kEndingSignals) {
        struct sigaction previous {};
        if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
            continue;  // a signal the caller chose to ignore stays ignored (nohup)
        struct sigaction action {};
        action.sa_handler = onEndingSignal;
        sigemptyset(&action.sa_mask);
        for (const int other : kEndingSignals)
            sigaddset(&action.sa_mask, other);
        sigaction(signal, &action, nullptr);
    }
}
#endif

}  // namespace

void removeOnInterrupt(const std::filesystem::path& path)
{
    installHandlers();
    armed = 0;
    const auto& text = path.native();
    const std::size_t length = text.size() < sizeof pendingPath / sizeof pendingPath[0] - 1
                                   ? text.size()
                                   : sizeof pendingPath / sizeof pendingPath[0] - 1;
    std::memcpy(pendingPath, text.c_str(), length * sizeof pendingPath[0]);
    pendingPath[length] = 0;
    armed = length == text.size() ? 1 : 0;  // a cut path would name another file
}

void keepOnInterrupt() { armed = 0; }

#ifdef _WIN32
InterruptsHeld::InterruptsHeld() { installHandlers(); }
InterruptsHeld::~InterruptsHeld() = default;
#else
namespace {
sigset_t heldBefore;
}

InterruptsHeld::InterruptsHeld()
{
    installHandlers();
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : kEndingSignals)
        sigaddset(&ending, signal);
    sigprocmask(SIG_BLOCK, &ending, &heldBefore);
}

InterruptsHeld::~InterruptsHeld() { sigprocmask(SIG_SETMASK, &heldBefore, nullptr); }
#endif

}  // namespace kelpack
