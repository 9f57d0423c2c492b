#pragma once
// For the decoder's small functions that its loops must have in line in
// every build: the sanitizer and coverage builds would otherwise make some
// of them calls, as an optimising build does not.
#if defined(__GNUC__)
#define KELMIRA_ALWAYS_INLINE __attribute__((always_inline)) inline
#else
#define KELMIRA_ALWAYS_INLINE inline
#endif
