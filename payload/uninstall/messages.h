// What the uninstaller says, in English or in Russian as "Kelmira.ini" names
// ([Options] Language). Shown through the wide API, so that the Russian texts
// read correctly whatever the system's code page; paths are converted from
// the system's ANSI code page.
#pragma once

#include <string>
#include <vector>

enum class Language { english, russian };

// The language named in the product's Kelmira.ini; English when it names
// none or the file is missing.
Language productLanguage(const std::string& installDir);

// Asks whether to remove the product. True for Yes.
bool confirmRemoval(Language language);

// The log could not be used: nothing was removed. problem is empty for a
// missing log.
void reportUnusableLog(Language language, const std::string& logPath, const std::string& problem);

enum class Refusal {
    driveRoot,    // the uninstaller's folder is the root of a drive
    ownFileBusy,  // the uninstaller could not hold its own file (main.cpp)
};

// The uninstaller will not run from where it is: nothing was removed. path is
// the folder or the file concerned.
void reportRefusal(Language language, Refusal refusal, const std::string& path);

// The end of a removal: what could not be deleted, the filters that are
// still registered, and what the log named outside the product's folders
// and was left alone. All empty: all done.
void reportResult(Language language, const std::vector<std::string>& notDeleted,
                  const std::vector<std::string>& stillRegistered,
                  const std::vector<std::string>& leftAlone);
