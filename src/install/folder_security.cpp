/*
 * Supplies the security descriptors for the product folder and the settings file, and judges
 * whether an existing folder's descriptor is acceptable. The first two are parsed from SDDL text.
 * The judgement reads the owner first and then the access list entry by entry, refusing as soon as
 * something cannot be read or grants too much.
 */
#include "install/folder_security.h"

#include <sddl.h>

namespace {

OwnedDescriptor fromText(const char* sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The call allocates the descriptor, which is then handed to the OwnedDescriptor; text that
    // cannot be parsed gives a default-constructed one.
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor,
                                                              nullptr))
        return OwnedDescriptor();
    return OwnedDescriptor(descriptor);
}

bool isSid(PSID sid, WELL_KNOWN_SID_TYPE type)
{
    BYTE known[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof known;
    return CreateWellKnownSid(type, nullptr, known, &size) && EqualSid(sid, known);
}

// The groups that every user who can log on belongs to.
bool isEveryUser(PSID sid)
{
    return isSid(sid, WinBuiltinUsersSid) || isSid(sid, WinAuthenticatedUserSid) ||
           isSid(sid, WinWorldSid) || isSid(sid, WinInteractiveSid);
}

// FILE_APPEND_DATA is also FILE_ADD_SUBDIRECTORY, FILE_WRITE_DATA also
// FILE_ADD_FILE on a folder.
constexpr DWORD kChangingRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                                  FILE_WRITE_ATTRIBUTES | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                  WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

}  // namespace

OwnedDescriptor productFolderSecurity()
{
    // P keeps the parent's entries from being inherited; OICI hands these down to files and
    // subfolders.
    return fromText("D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)");
}

OwnedDescriptor settingsFileSecurity()
{
    // 0x1201bf: FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE.
    return fromText("D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;BU)(A;;0x1201bf;;;BU)");
}

bool isTrustedExistingFolder(PSECURITY_DESCRIPTOR descriptor)
{
    PSID owner = nullptr;
    BOOL ownerDefaulted = FALSE;
    if (!GetSecurityDescriptorOwner(descriptor, &owner, &ownerDefaulted) || owner == nullptr)
        return false;
    // An owner can rewrite the access list whatever it says, so a good list under another owner
    // proves nothing.
    if (!isSid(owner, WinBuiltinAdministratorsSid) && !isSid(owner, WinLocalSystemSid))
        return false;

    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    // A missing or null DACL grants everyone full access, unlike an empty one, which grants
    // nothing.
    if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present ||
        dacl == nullptr)
        return false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry))
            return false;
        const ACE_HEADER* header = static_cast<const ACE_HEADER*>(entry);
        switch (header->AceType) {
        case ACCESS_ALLOWED_ACE_TYPE:
        case ACCESS_ALLOWED_CALLBACK_ACE_TYPE: {
            // Both lay out the mask and the SID alike.
            ACCESS_ALLOWED_ACE* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
            // One changing right is enough to refuse, and a deny entry elsewhere in the list does
            // not offset it.
            if ((allowed->Mask & kChangingRights) != 0 && isEveryUser(&allowed->SidStart))
                return false;
            break;
        }
        // Object entries may carry GUIDs ahead of the SID, so SidStart would not find it; they are
        // refused unread.
        case ACCESS_ALLOWED_COMPOUND_ACE_TYPE:
        case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
        case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE: return false;
        default: break;  // denied and audit entries give nobody anything
        }
    }
    return true;
}
