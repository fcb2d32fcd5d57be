/*
 * Exercises the registry calls and the lock they rest on against real files under zv::Root(). Each
 * Registry test starts with the registry folder removed, so the files it reads are those its own
 * calls made; since trees are not cached, each call after a write also checks the saved text. The
 * FileLockTest cases use folders of their own and clear them first.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/registry/filelock.h"
#include "platform/registry/registry.h"

namespace {

// Seven levels deep, with spaces that must be escaped in the file and a "/" that must not split a
// name.
const char16_t* kPorts = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports";

class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    // Takes the error code form so that a folder that is not there yet does not throw.
    std::error_code ec;
    std::filesystem::remove_all(zv::Root() / "registry", ec);
  }
  static const BYTE* B(const void* p) { return static_cast<const BYTE*>(p); }
};

TEST_F(Registry, CreateSetQueryWithSizeProbe) {
  HKEY k = nullptr;
  DWORD disp = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPorts, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, &disp));
  EXPECT_EQ(REG_CREATED_NEW_KEY, disp);
  const char16_t addr[] = u"127.0.0.1";
  // sizeof counts the terminator: 10 units, 20 bytes. That is the size the probe below expects.
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, u"IPAddress", 0, REG_SZ, B(addr), sizeof(addr)));
  DWORD port = 9100;
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, u"PortNumber", 0, REG_DWORD, B(&port), 4));
  ASSERT_EQ(ERROR_SUCCESS, RegCloseKey(k));

  // Opened again through another spelling of the path.
  ASSERT_EQ(ERROR_SUCCESS,
            RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                          u"system\\currentcontrolset\\CONTROL\\print\\monitors\\standard tcp/ip port\\PORTS", 0,
                          KEY_READ, &k));
  DWORD type = 0, cb = 0;
  // A null buffer with a size asks only for the type and the byte count; the name is spelled in
  // another case on purpose.
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(k, u"ipaddress", nullptr, &type, nullptr, &cb));
  EXPECT_EQ(REG_SZ, type);
  EXPECT_EQ(sizeof(addr), cb);
  BYTE small[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  cb = sizeof(small);
  // Four bytes are too few for 20, and cb must come back as the full size so that a caller can
  // allocate and retry.
  EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExW(k, u"IPAddress", nullptr, &type, small, &cb));
  EXPECT_EQ(sizeof(addr), cb);
  char16_t buf[32] = {};
  cb = sizeof(buf);
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(k, u"IPAddress", nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb));
  EXPECT_EQ(std::u16string(u"127.0.0.1"), buf);
  DWORD got = 0;
  cb = 4;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(k, u"PortNumber", nullptr, &type, reinterpret_cast<BYTE*>(&got), &cb));
  EXPECT_EQ(REG_DWORD, type);
  EXPECT_EQ(9100u, got);
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(k, u"HostName", nullptr, &type, nullptr, &cb));
  // A handle opened for reading may not write.
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegSetValueExW(k, u"HostName", 0, REG_SZ, B(addr), sizeof(addr)));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(k));
  // The first close took the handle out of the set, so the same value is now refused.
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(k));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\Nothing", 0, KEY_READ, &k));
  // The path exists under HKEY_LOCAL_MACHINE only; each root has its own file.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_CURRENT_USER, kPorts, 0, KEY_READ, &k));
}

TEST_F(Registry, EnumeratesKeysInNameOrderAndValuesInSetOrder) {
  HKEY ports = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPorts, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &ports, nullptr));
  for (const char16_t* n : {u"IP_10.0.0.9", u"a port", u"Zeta", u"b%port"}) {
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(ports, n, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
    RegCloseKey(k);
  }
  std::vector<std::u16string> names;
  for (DWORD i = 0;; ++i) {
    char16_t name[256];
    DWORD cch = 256;
    LONG rc = RegEnumKeyExW(ports, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(ERROR_SUCCESS, rc);
    EXPECT_EQ(std::u16string(name).size(), cch);
    names.push_back(name);
  }
  EXPECT_EQ((std::vector<std::u16string>{u"a port", u"b%port", u"IP_10.0.0.9", u"Zeta"}), names);
  char16_t tiny[4];
  DWORD cch = 4;
  EXPECT_EQ(ERROR_MORE_DATA, RegEnumKeyExW(ports, 2, tiny, &cch, nullptr, nullptr, nullptr, nullptr));

  DWORD one = 1, two = 2;
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(ports, u"second", 0, REG_DWORD, B(&two), 4));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(ports, u"first", 0, REG_DWORD, B(&one), 4));
  // An empty name sets the default value. The data begins with a zero byte, so its length must
  // come from the count of 3.
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(ports, u"", 0, REG_BINARY, B("\x00\x01\xFF"), 3));
  const std::u16string expect[] = {u"second", u"first", u""};
  for (DWORD i = 0; i < 3; ++i) {
    char16_t name[32];
    DWORD cchName = 32, type = 0, cb = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegEnumValueW(ports, i, name, &cchName, nullptr, &type, nullptr, &cb));
    EXPECT_EQ(expect[i], name);
  }
  char16_t name[32];
  DWORD cchName = 32;
  // One past the last of the three values.
  EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumValueW(ports, 3, name, &cchName, nullptr, nullptr, nullptr, nullptr));
  RegCloseKey(ports);
}

TEST_F(Registry, DeletesLeafKeysOnlyAndReportsDeletedHandles) {
  HKEY a = nullptr, c = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\A\\B\\C", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &c, nullptr));
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\A", 0, KEY_ALL_ACCESS, &a));
  // B still holds C, so it is refused; once C is deleted through the longer path, the same call
  // succeeds below.
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyW(a, u"B"));
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(a, u"B\\C"));
  DWORD v = 7;
  // The handle is still open and has the right to write, so the call gets as far as the lookup,
  // where the path is gone.
  EXPECT_EQ(ERROR_KEY_DELETED, RegSetValueExW(c, u"x", 0, REG_DWORD, B(&v), 4));
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(a, u"B"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKeyW(a, u"B"));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(a, u"x", 0, REG_DWORD, B(&v), 4));
  // Set as "x" and deleted as "X": value names ignore case too.
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(a, u"X"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueW(a, u"x"));
  RegCloseKey(a);
  RegCloseKey(c);
}

TEST_F(Registry, NarrowCallsConvertTextThroughTheAnsiCodePage) {
  HKEY k = nullptr;
  // Byte E9 is é in code page 1252; the wide open below finds the key only if the name was
  // converted and not widened byte by byte.
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZAVRO\\PRINTER\\Caf\xE9", 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &k, nullptr));
  const char text[] = "Gr\xFC\xDF";  // "Grüß" in code page 1252
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(k, "Name", 0, REG_SZ, B(text), sizeof(text)));
  RegCloseKey(k);
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ZAVRO\\PRINTER\\Caf\u00e9", 0, KEY_READ, &k));
  char16_t w[16] = {};
  DWORD cb = sizeof(w), type = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(k, u"Name", nullptr, &type, reinterpret_cast<BYTE*>(w), &cb));
  EXPECT_EQ(std::u16string(u"Gr\u00fc\u00df"), w);
  // Four letters and the terminator are 5 bytes in the ANSI code page and 10 in UTF-16. The narrow
  // query below must report 5 again.
  EXPECT_EQ(10u, cb);
  char a[16] = {};
  cb = sizeof(a);
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(k, "name", nullptr, &type, reinterpret_cast<BYTE*>(a), &cb));
  EXPECT_EQ(std::string(text), a);
  EXPECT_EQ(5u, cb);
  RegCloseKey(k);
}

TEST_F(Registry, DamagedFileIsReportedAndKeptAsItIs) {
  HKEY k = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Keep", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
  RegCloseKey(k);
  auto file = zv::RegistryFile(HKEY_LOCAL_MACHINE);
  // The text before it stays well formed; only the added line is bad, since "G" is no hex digit.
  // One such line must make the whole file count as damaged.
  std::string damaged = *zv::ReadWholeFile(file) + "V =x 4 0G\n";
  { std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged; }
  EXPECT_EQ(ERROR_BADDB, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Keep", 0, KEY_READ, &k));
  // Creating would save the tree, so this is the call that could overwrite the file; the
  // comparison below shows that it did not.
  EXPECT_EQ(ERROR_BADDB, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
  EXPECT_EQ(damaged, *zv::ReadWholeFile(file));
}

TEST_F(Registry, WritesOfTwoProcessesAreBothKept) {
  HKEY k = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Race", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
  // The child gets a copy of the handle set, so k is valid in both processes, while the lock and
  // the registry file are shared through the disk.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  const char* who = child == 0 ? "child" : "parent";
  for (DWORD i = 0; i < 40; ++i) {
    // The names differ by process, so no write replaces another's value, and a lost update shows
    // up as a missing one.
    std::u16string name = zv::ToU16(std::string(who) + std::to_string(i));
    // The child reports failure by its exit status and leaves with _exit, which keeps it from
    // running the rest of the test program.
    if (RegSetValueExW(k, name.c_str(), 0, REG_DWORD, B(&i), 4) != ERROR_SUCCESS && child == 0) _exit(1);
  }
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  DWORD count = 0;
  for (;; ++count) {
    char16_t name[32];
    DWORD cch = 32;
    if (RegEnumValueW(k, count, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
  }
  // 40 from each process. If reading and saving were not under one exclusive lock, a save from an
  // older tree would drop values.
  EXPECT_EQ(80u, count);
  RegCloseKey(k);
}

// A lock file that cannot be made or opened is a failure, never a lock held.
TEST(FileLockTest, ALockFileThatCannotBeOpenedIsAFailure) {
  std::filesystem::path dir = zv::Root() / "filelock-test";
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir / "a-folder.lock");
  { std::ofstream(dir / "a-file") << "x"; }
  // A dangling link: its target does not exist, and opening the lock must not make it.
  std::filesystem::create_symlink(dir / "elsewhere", dir / "link.lock");
  // A folder in place of the file, a path below a regular file, and the link.
  for (const std::filesystem::path& p : {dir / "a-folder.lock", dir / "a-file" / "below.lock", dir / "link.lock"}) {
    zv::FileLock lock(p, true);
    EXPECT_FALSE(lock.ok()) << p;
    EXPECT_NE(0u, lock.error()) << p;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
  zv::FileLock good(dir / "good.lock", false);
  EXPECT_TRUE(good.ok());
  EXPECT_EQ(0u, good.error());
}

// A lock file that is there is used as it is; one removed since, with its
// folder, is made again with both, shared with the group.
TEST(FileLockTest, ALockFileRemovedSinceIsMadeAgain) {
  const std::filesystem::path dir = zv::Root() / "filelock-again";
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  // The second round runs after the whole folder is removed, so it must make everything again as
  // the first did.
  for (int round = 0; round < 2; ++round) {
    {
      // Only a lock file that is there: nothing is made.
      zv::FileLock none = zv::FileLock::IfThere(dir / "locks" / "a.lock", false);
      EXPECT_FALSE(none.ok());
      EXPECT_EQ(static_cast<unsigned long>(ERROR_FILE_NOT_FOUND), none.error());
      EXPECT_FALSE(std::filesystem::exists(dir / "locks"));
      zv::FileLock first(dir / "locks" / "a.lock", true);
      ASSERT_TRUE(first.ok()) << round;
    }
    // The lock named first was let go at the end of its scope; otherwise this exclusive request
    // would wait for it without end.
    zv::FileLock again = zv::FileLock::IfThere(dir / "locks" / "a.lock", true);
    ASSERT_TRUE(again.ok()) << round;
    again = zv::FileLock();  // lets the exclusive lock go (another would wait for it)
    // Takes the shared lock through a move, so the lock must pass from the temporary to again and
    // not be let go with it.
    again = zv::FileLock(dir / "locks" / "a.lock", false);
    ASSERT_TRUE(again.ok()) << round;
    struct stat st {};
    // lstat does not follow links, so the check below is about the lock file itself.
    ASSERT_EQ(0, ::lstat((dir / "locks" / "a.lock").c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The exact mode, with write for the group: a common umask of 022 applied to 0660 would leave
    // 0640 and fail here.
    EXPECT_EQ(0660u, st.st_mode & 0777);
    std::filesystem::remove_all(dir, ec);
  }
}

}  // namespace
