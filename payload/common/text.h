// Small text helpers that the product's programs share.
#pragma once

#include <string>

// The text without the blanks and tabs around it; empty for null.
std::string trimmed(const char* text);
