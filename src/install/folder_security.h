#pragma once
// Who may change the product folder. setup.exe and Uninstall.exe run
// elevated and execute what the folder holds (Uninstall.exe, the filters
// regsvr32 registers, the log that says what to delete), so nobody but the
// system and administrators may write there. The folder the run creates gets
// its own protected access list instead of what its parent would hand down
// (under C:\ that is "Authenticated Users: Modify"); a folder that is already
// there is used only when its descriptor shows the same.

#include <windows.h>

#include <memory>

struct DescriptorRelease {
    void operator()(void* descriptor) const { LocalFree(descriptor); }
};
using OwnedDescriptor = std::unique_ptr<void, DescriptorRelease>;

// For the product folder: protected (nothing inherited from the parent);
// SYSTEM and Administrators full control, Users read and execute, each
// handed down to every file and folder below (object and container
// inherit). Null when the system cannot build it.
OwnedDescriptor productFolderSecurity();

// For Kelmira.ini, which the application rewrites with the user's settings:
// the folder's three entries (without inheritance, a file hands nothing
// down) and one more that lets Users read and write this file, but neither
// delete it nor change who may (no DELETE, no WRITE_DAC). Protected.
OwnedDescriptor settingsFileSecurity();

// Whether an existing folder may become the product folder: owned by
// Administrators (S-1-5-32-544) or SYSTEM (S-1-5-18), with a DACL (a null one
// lets everybody do everything) in which no allowed entry, inherit-only ones
// included, gives Users, Authenticated Users, Everyone or INTERACTIVE any
// right to write, append or add a subfolder, write extended attributes or
// attributes, delete a child, delete, change the DACL or the owner, nor
// GENERIC_WRITE or GENERIC_ALL. An allowed entry of a kind that is not read
// here (object and compound entries) refuses the folder.
bool isTrustedExistingFolder(PSECURITY_DESCRIPTOR descriptor);
