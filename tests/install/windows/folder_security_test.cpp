#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

#include <string>
#include <vector>

#include "install/folder_security.h"

namespace {

// One entry of a DACL as the security API gives it back.
struct Entry {
    BYTE type;
    BYTE flags;
    DWORD mask;
    WELL_KNOWN_SID_TYPE who;
};

bool isSid(PSID sid, WELL_KNOWN_SID_TYPE type)
{
    BYTE known[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof known;
    return CreateWellKnownSid(type, nullptr, known, &size) && EqualSid(sid, known);
}

const WELL_KNOWN_SID_TYPE kNamed[] = {WinLocalSystemSid, WinBuiltinAdministratorsSid,
                                      WinBuiltinUsersSid};

// The entries of a descriptor's DACL; an entry for anybody but SYSTEM,
// Administrators or Users comes back as WinNullSid, so it cannot match.
std::vector<Entry> entriesOf(PSECURITY_DESCRIPTOR descriptor)
{
    std::vector<Entry> entries;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present ||
        dacl == nullptr)
        return entries;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace))
            break;
        const ACE_HEADER* header = static_cast<ACE_HEADER*>(ace);
        Entry entry{header->AceType, header->AceFlags, 0, WinNullSid};
        if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
            ACCESS_ALLOWED_ACE* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
            entry.mask = allowed->Mask;
            for (WELL_KNOWN_SID_TYPE who : kNamed) {
                if (isSid(&allowed->SidStart, who))
                    entry.who = who;
            }
        }
        entries.push_back(entry);
    }
    return entries;
}

bool operator==(const Entry& a, const Entry& b)
{
    return a.type == b.type && a.flags == b.flags && a.mask == b.mask && a.who == b.who;
}

void PrintTo(const Entry& e, std::ostream* out)
{
    *out << "{type " << int(e.type) << ", flags " << int(e.flags) << ", mask 0x" << std::hex
         << e.mask << std::dec << ", sid type " << int(e.who) << "}";
}

void expectProtectedWithDaclOnly(PSECURITY_DESCRIPTOR descriptor)
{
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PRESENT);
    EXPECT_TRUE(control & SE_DACL_PROTECTED) << "the parent's entries would be inherited";
    // No owner of its own: the folder is owned by whoever creates it, the
    // elevated setup (Administrators).
    PSID owner = nullptr;
    BOOL ownerDefaulted = FALSE;
    ASSERT_TRUE(GetSecurityDescriptorOwner(descriptor, &owner, &ownerDefaulted));
    EXPECT_EQ(owner, nullptr);
}

constexpr BYTE kAllow = ACCESS_ALLOWED_ACE_TYPE;
constexpr BYTE kInherited = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
constexpr DWORD kReadExecute = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;  // 0x1200a9

TEST(FolderSecurity, TheProductFolderIsOpenToSystemAndAdministratorsAndReadableByUsers)
{
    const OwnedDescriptor descriptor = productFolderSecurity();
    ASSERT_TRUE(descriptor);
    expectProtectedWithDaclOnly(descriptor.get());
    const std::vector<Entry> expected = {
        {kAllow, kInherited, FILE_ALL_ACCESS, WinLocalSystemSid},
        {kAllow, kInherited, FILE_ALL_ACCESS, WinBuiltinAdministratorsSid},
        {kAllow, kInherited, kReadExecute, WinBuiltinUsersSid},
    };
    EXPECT_EQ(entriesOf(descriptor.get()), expected);
    EXPECT_EQ(kReadExecute, 0x1200a9u);
}

TEST(FolderSecurity, TheSettingsFileAddsUsersReadAndWriteWithoutDeleteOrPermissions)
{
    const OwnedDescriptor descriptor = settingsFileSecurity();
    ASSERT_TRUE(descriptor);
    expectProtectedWithDaclOnly(descriptor.get());
    const DWORD readWrite = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE;
    const std::vector<Entry> expected = {
        {kAllow, 0, FILE_ALL_ACCESS, WinLocalSystemSid},
        {kAllow, 0, FILE_ALL_ACCESS, WinBuiltinAdministratorsSid},
        {kAllow, 0, kReadExecute, WinBuiltinUsersSid},
        {kAllow, 0, readWrite, WinBuiltinUsersSid},
    };
    const std::vector<Entry> entries = entriesOf(descriptor.get());
    EXPECT_EQ(entries, expected);
    for (const Entry& e : entries) {
        if (e.who == WinBuiltinUsersSid) {
            EXPECT_EQ(e.mask & (DELETE | WRITE_DAC | WRITE_OWNER), 0u);
        }
    }
}

// The product folder's own list with an owner, as an existing folder that the
// run made earlier reads back on Windows.
std::string runsOwnFolder(const char* owner)
{
    const OwnedDescriptor descriptor = productFolderSecurity();
    char* text = nullptr;
    if (!descriptor ||
        !ConvertSecurityDescriptorToStringSecurityDescriptorA(
            descriptor.get(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr))
        return std::string();
    const std::string sddl = std::string("O:") + owner + text;
    LocalFree(text);
    return sddl;
}

TEST(FolderSecurity, AnExistingFolderIsTrustedOnlyWhenNoUserCanChangeIt)
{
    const std::string own = runsOwnFolder("BA");
    ASSERT_FALSE(own.empty());
    const char user[] = "S-1-5-21-1004336348-1177238915-682003330-1000";
    const struct {
        std::string sddl;
        bool trusted;
    } cases[] = {
        {"O:BAD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)", true},
        {"O:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;GRGX;;;BU)", true},
        {own, true},
        // Read for everybody, write for administrators, denials for users:
        {"O:BAD:(D;OICI;FA;;;BU)(A;OICI;FA;;;BA)(A;;FR;;;WD)(A;;FR;;;AU)", true},
        {std::string("O:") + user + "D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", false},
        {"O:BUD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", false},
        {"O:BAD:(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)(A;;FW;;;BU)", false},
        {"O:BAD:(A;OICI;FA;;;BA)(A;OICIIO;SDGRGWGX;;;AU)", false},  // Modify, as C:\ hands down
        {"O:BAD:(A;OICI;FA;;;BA)(A;OICI;FA;;;WD)", false},
        {"O:BAD:(A;OICI;FA;;;BA)(A;;SD;;;IU)", false},
        {"O:BAD:(A;OICI;FA;;;BA)(A;OICI;WD;;;BU)", false},  // WRITE_DAC
        {"O:BAD:(A;OICI;FA;;;BA)(A;OICI;WO;;;BU)", false},
        {"O:BAD:(A;OICI;FA;;;BA)(A;OICIIO;FW;;;BU)", false},  // inherit-only still reaches files
        {"O:BAD:(A;OICI;FA;;;BA)(A;;0x4;;;BU)", false},       // add a subfolder
        {"O:BAD:(A;OICI;FA;;;BA)(A;;0x40;;;AU)", false},      // delete a child
        {"O:BAD:(A;OICI;FA;;;BA)(A;;0x100;;;WD)", false},     // write attributes
        {"O:BAD:(A;OICI;FA;;;BA)(A;;0x10;;;IU)", false},      // write extended attributes
        {"O:BAD:(A;OICI;FA;;;BA)(A;OICI;GA;;;WD)", false},
        {"O:BAD:(A;OICI;FA;;;BA)(A;OICI;GW;;;BU)", false},
    };
    for (const auto& c : cases) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(
            c.sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
            << c.sddl;
        EXPECT_EQ(isTrustedExistingFolder(descriptor), c.trusted) << c.sddl;
        LocalFree(descriptor);
    }
}

// Built with the API: wine reads "D:NO_ACCESS_CONTROL" as an empty DACL.
TEST(FolderSecurity, ADescriptorWithoutOwnerOrWithANullDaclIsNotTrusted)
{
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof administrators;
    ASSERT_TRUE(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size));
    SECURITY_DESCRIPTOR descriptor;
    ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
    EXPECT_FALSE(isTrustedExistingFolder(&descriptor));  // no owner, no DACL
    ASSERT_TRUE(SetSecurityDescriptorOwner(&descriptor, administrators, FALSE));
    EXPECT_FALSE(isTrustedExistingFolder(&descriptor));  // no DACL: everybody may do everything
    ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE));
    EXPECT_FALSE(isTrustedExistingFolder(&descriptor));  // a null DACL: the same

    // The same owner with an empty DACL (nobody may do anything) is trusted:
    // what is refused above is the missing list, not the owner.
    ACL empty;
    ASSERT_TRUE(InitializeAcl(&empty, sizeof empty, ACL_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, &empty, FALSE));
    EXPECT_TRUE(isTrustedExistingFolder(&descriptor));
}

}  // namespace
