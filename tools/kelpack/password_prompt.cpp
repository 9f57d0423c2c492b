/*
 * Reads a password line from standard input with echo off, and overwrites secrets after use. The
 * EchoOff object in promptPassword restores the terminal on every return, so the caller never has
 * to.
 */
#include "password_prompt.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace kelpack {

namespace {

// Turns echo off for its lifetime, when standard input is a terminal.
class EchoOff {
public:
    EchoOff()
    {
#ifdef _WIN32
        input_ = GetStdHandle(STD_INPUT_HANDLE);
        active_ = GetConsoleMode(input_, &saved_) != 0 &&
                  SetConsoleMode(input_, saved_ & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
#else
        if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_) == 0) {
            termios quiet = saved_;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            // Still echoes the Enter key, so that later output starts on a new line.
            quiet.c_lflag |= ECHONL;
            active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        }
#endif
    }

    ~EchoOff()
    {
        // Restores only what was changed: with redirected input there are no saved settings to put
        // back.
        if (!active_)
            return;
#ifdef _WIN32
        SetConsoleMode(input_, saved_);
        // The Enter key was not echoed either.
        std::fputc('\n', stderr);
#else
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
#endif
    }

    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    bool active_ = false;
#ifdef _WIN32
    HANDLE input_;
    DWORD saved_ = 0;
#else
    termios saved_{};
#endif
};

}  // namespace

bool promptPassword(const char* prompt, std::string& password)
{
    std::fputs(prompt, stderr);
    // The prompt must be visible before the read blocks.
    std::fflush(stderr);

    EchoOff echoOff;
    password.clear();
    // Room up front: growing the string would leave copies in freed memory.
    password.reserve(256);
    // Tells an empty line from the end of input: Enter alone gives true with an empty password,
    // while EOF before any character gives false.
    bool gotAny = false;
    for (int c; (c = std::fgetc(stdin)) != EOF;) {
        gotAny = true;
        if (c == '\n')
            break;
        password += static_cast<char>(c);
    }
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    return gotAny;
}

void wipeSecret(std::string& secret)
{
    // Volatile, because the compiler could otherwise drop writes to characters that are never read
    // again.
    volatile char* bytes = secret.empty() ? nullptr : &secret[0];
    for (std::size_t i = 0; i < secret.size(); ++i)
        bytes[i] = '\0';
    secret.clear();
}

}  // namespace kelpack
