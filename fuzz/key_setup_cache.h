#pragma once
// The cipher's key set-up for the passwords the fuzz targets use, kept.
// setCryptKey leaves cryptKey and substTable as a function of the password
// alone, and costs a quarter of a millisecond per two characters under the
// sanitizers: redone for every encrypted entry of every walk, one password's
// set-up would take most of a target's time. A password met before gets the
// state its first set-up left; a new one goes through setCryptKey.

namespace fuzzsupport {

// setCryptKey(password), from the kept set-ups when there is one.
void setCryptKeyKept(const char* password);

// Makes the archive reader set up its keys through setCryptKeyKept.
void useKeptKeySetUps();

}  // namespace fuzzsupport
