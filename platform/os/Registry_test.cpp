/*
 * Tests the file-backed registry through its public calls, each test in a fresh machine folder
 * whose `registry.json` the tests also read and write directly. Most tests make a change through
 * the Win32-style calls or the helpers and check it back through the other set, through a reload
 * from another folder, or through the raw file text. Forked child processes play the machine's
 * other programs: they write after the parent has read, or write all at once. In the lock test a
 * held flock plays the other program. Hand-written files check how damage is reported and that a
 * damaged file stays byte for byte as it was.
 */
#include "platform/os/Registry.h"

#include "platform/os/KovaHome.h"
#include "platform/os/TestSupport.h"

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace platform::os {
namespace {

// Fixture for every test: `home` gives each test its own machine folder, and the two helpers read
// values and run child processes.
class RegistryTest : public ::testing::Test {
protected:
    // Reads a value the way the system's callers do: a fixed buffer and the reported length.
    static int32_t Query(HKEY key, const std::string& name, std::string& bytes, uint32_t* type = nullptr) {
        // Large enough for every value these tests store, so a call through Query never meets
        // ERROR_MORE_DATA.
        char buffer[2048];
        // The length goes in as the buffer's size and comes back as the stored length, so `bytes`
        // takes exactly the stored bytes, with embedded or missing terminators kept.
        uint32_t length = sizeof buffer;
        int32_t rc = RegQueryValueEx(key, name, type, buffer, &length);
        if (rc == ERROR_SUCCESS) bytes.assign(buffer, length);
        return rc;
    }

    // Runs `body` in a child process and waits for it; the child's exit status is returned.
    template <class F> static int InChild(F body) {
        pid_t pid = ::fork();
        // The child ends with _exit, so it runs no atexit handlers or static destructors belonging
        // to the test process.
        if (pid == 0) ::_exit(body());
        int status = 0;
        ::waitpid(pid, &status, 0);
        // -1 tells the caller the child did not exit normally, for example it was ended by a
        // signal.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The registry file starts absent in each test, so no test sees another's keys; tests that
    // need a second folder make one more.
    TempKovaHome home;
};

TEST_F(RegistryTest, ResultCodesForMissingKeysValuesAndHandles) {
    HKEY key = 0;
    EXPECT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Nowhere", &key), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kova", &key), ERROR_SUCCESS);
    std::string bytes;
    // A missing value in an existing key gives the same code as a missing key, both for the query
    // and for the delete below.
    EXPECT_EQ(Query(key, "Missing", bytes), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValue(key, "Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegFlushKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    // A closed handle and one never handed out are both invalid.
    for (HKEY bad : {key, HKEY(12345)}) {
        // The first pass uses `key`, closed just above, and the second a number no call handed
        // out. Both must fail alike, a second close included.
        uint32_t length = 0;
        EXPECT_EQ(RegQueryValueEx(bad, "x", nullptr, nullptr, &length), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegSetValueEx(bad, "x", REG_SZ, "a", 1), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegFlushKey(bad), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegCloseKey(bad), ERROR_INVALID_HANDLE);
        HKEY sub;
        EXPECT_EQ(RegOpenKey(bad, "", &sub), ERROR_INVALID_HANDLE);
    }
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS); // hives need no closing
}

TEST_F(RegistryTest, ValuesReadBackByteForByteWithTheStoredLength) {
    struct Case {
        const char* name;
        uint32_t type;
        std::string bytes;
    };
    // Explicit lengths build strings that a bare literal would cut at the first zero: Blob's four
    // bytes start with 0x00 and would be empty. WithTerminator is the ten characters plus one
    // zero, 11 bytes, beside WithoutTerminator's 10.
    const Case cases[] = {
        {"WithTerminator", REG_SZ, std::string("/opt/kova\\", 10) + '\0'},
        {"WithoutTerminator", REG_SZ, "/opt/kova\\"},
        {"Empty", REG_SZ, ""},
        {"Level", REG_DWORD, std::string("\x02\x00\x00\x00", 4)},
        {"Blob", REG_BINARY, std::string("\x00\xFF\x00\x7F", 4)},
    };
    HKEY key;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "SOFTWARE\\Kova\\Grantry\\WINPROJ.EXE", &key), ERROR_SUCCESS);
    for (const auto& c : cases)
        ASSERT_EQ(RegSetValueEx(key, c.name, c.type, c.bytes.data(), uint32_t(c.bytes.size())),
                  ERROR_SUCCESS);
    RegCloseKey(key);

    // The key is opened again, so the reads go through a fresh handle, not the one that wrote.
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "SOFTWARE\\Kova\\Grantry\\WINPROJ.EXE", &key), ERROR_SUCCESS);
    for (const auto& c : cases) {
        std::string bytes;
        uint32_t type = 0;
        ASSERT_EQ(Query(key, c.name, bytes, &type), ERROR_SUCCESS) << c.name;
        EXPECT_EQ(bytes, c.bytes) << c.name;
        EXPECT_EQ(type, c.type) << c.name;

        uint32_t length = 0;
        // With a null buffer only the length is reported, and it must equal the stored size, e.g.
        // 11 for WithTerminator and 0 for Empty.
        EXPECT_EQ(RegQueryValueEx(key, c.name, nullptr, nullptr, &length), ERROR_SUCCESS);
        EXPECT_EQ(length, c.bytes.size()) << c.name;
    }
    RegCloseKey(key);
}

TEST_F(RegistryTest, TooSmallABufferReportsTheNeededLength) {
    HKEY key;
    ASSERT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kova", &key), ERROR_SUCCESS);
    // The literal's 10 characters plus its terminating zero make 11 stored bytes, more than the
    // 8-byte buffer below.
    ASSERT_EQ(RegSetValueEx(key, "Path", REG_SZ, "/opt/kova/", 11), ERROR_SUCCESS);
    char buffer[8];
    // The '#' fill shows that a failed query copies nothing, not even a prefix.
    std::memset(buffer, '#', sizeof buffer);
    uint32_t length = sizeof buffer;
    EXPECT_EQ(RegQueryValueEx(key, "Path", nullptr, buffer, &length), ERROR_MORE_DATA);
    // The length is overwritten with the needed 11, so a caller can size a second buffer from it.
    EXPECT_EQ(length, 11u);
    EXPECT_EQ(std::string(buffer, 8), "########");
    char exact[11];
    length = sizeof exact; // exactly the stored length is enough
    EXPECT_EQ(RegQueryValueEx(key, "Path", nullptr, exact, &length), ERROR_SUCCESS);
    EXPECT_EQ(std::string(exact, length), std::string("/opt/kova/", 11));
    RegCloseKey(key);
}

TEST_F(RegistryTest, NamesMatchWithoutRegardToCaseAndKeepTheirFirstCase) {
    HKEY key;
    // These spellings are the first given, so they are the ones the file must keep.
    ASSERT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows", &key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, "Path", REG_SZ, "a", 1), ERROR_SUCCESS);
    RegCloseKey(key);

    // The differently cased path must reuse the three existing keys and add only "App Paths"; the
    // file check below proves no second spelling was stored.
    ASSERT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, "Software\\microsoft\\WINDOWS\\App Paths", &key),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // Leading and trailing separators are accepted around the path.
    ASSERT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, "\\software\\MICROSOFT\\windows\\", &key), ERROR_SUCCESS);
    std::string bytes;
    EXPECT_EQ(Query(key, "PATH", bytes), ERROR_SUCCESS);
    EXPECT_EQ(bytes, "a");
    ASSERT_EQ(RegSetValueEx(key, "path", REG_SZ, "bc", 2), ERROR_SUCCESS); // replaces, does not add
    EXPECT_EQ(Query(key, "Path", bytes), ERROR_SUCCESS);
    EXPECT_EQ(bytes, "bc");
    RegCloseKey(key);

    std::string file;
    // The raw file shows the case of first use: the later spellings of the same keys and value
    // appear nowhere in it.
    ASSERT_TRUE(ReadWholeFile(home.path() / "registry.json", file));
    EXPECT_NE(file.find("\"SOFTWARE\""), std::string::npos);
    EXPECT_NE(file.find("\"Microsoft\""), std::string::npos);
    EXPECT_NE(file.find("\"Path\""), std::string::npos);
    EXPECT_EQ(file.find("\"Software\""), std::string::npos);
    EXPECT_EQ(file.find("\"path\""), std::string::npos);
    EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\MICROSOFT\\WINDOWS\\APP PATHS"));
}

TEST_F(RegistryTest, HivesAreSeparate) {
    ASSERT_TRUE(RegistrySetString(HKEY_CURRENT_USER, "Software\\Kova", "Who", "user"));
    ASSERT_TRUE(RegistrySetString(HKEY_LOCAL_MACHINE, "Software\\Kova", "Who", "machine"));
    std::string value;
    ASSERT_TRUE(RegistryGetString(HKEY_CURRENT_USER, "Software\\Kova", "Who", value));
    EXPECT_EQ(value, "user");
    ASSERT_TRUE(RegistryGetString(HKEY_LOCAL_MACHINE, "Software\\Kova", "Who", value));
    EXPECT_EQ(value, "machine");
    // HKEY_CLASSES_ROOT received neither write, so hives share no keys even under the same path.
    EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, "Software\\Kova"));
    EXPECT_FALSE(RegistryGetString(HKEY_CLASSES_ROOT, "Software\\Kova", "Who", value));
}

TEST_F(RegistryTest, TheFileHoldsEverythingAcrossAReload) {
    HKEY key;
    ASSERT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kova", &key), ERROR_SUCCESS);
    // Three bytes with a zero inside and at the end, which must come back whole after a reload.
    ASSERT_EQ(RegSetValueEx(key, "Raw", REG_SZ, "ab\0", 3), ERROR_SUCCESS);
    RegCloseKey(key);
    // 0x01020304 has four different bytes, so any change of byte order on reload would give
    // another number.
    ASSERT_TRUE(RegistrySetDword(HKEY_CURRENT_USER, "Software\\Kova", "Level", 0x01020304));

    // A second machine folder holding a copy of the file: everything must come from the file.
    TempKovaHome other;
    // `other` is already the machine folder when the copy lands, so the tree held in memory for
    // `home` cannot answer the reads below; lower-case names also check matching after the round
    // trip.
    std::filesystem::copy_file(home.path() / "registry.json", other.path() / "registry.json");
    ASSERT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, "software\\kova", &key), ERROR_SUCCESS);
    std::string bytes;
    ASSERT_EQ(Query(key, "raw", bytes), ERROR_SUCCESS);
    EXPECT_EQ(bytes, std::string("ab\0", 3));
    RegCloseKey(key);
    uint32_t level = 0;
    ASSERT_TRUE(RegistryGetDword(HKEY_CURRENT_USER, "Software\\Kova", "Level", level));
    EXPECT_EQ(level, 0x01020304u);
}

TEST_F(RegistryTest, ChangesOfAnotherProcessAreSeen) {
    ASSERT_TRUE(RegistrySetString(HKEY_CURRENT_USER, "Software\\Kova", "Value", "before"));
    std::string value;
    // This read leaves the parent with the registry loaded, so the later read must notice the
    // child's write to the file instead of answering from memory.
    ASSERT_TRUE(RegistryGetString(HKEY_CURRENT_USER, "Software\\Kova", "Value", value));

    ASSERT_EQ(InChild([] {
                  return RegistrySetString(HKEY_CURRENT_USER, "Software\\Kova", "Value", "after") ? 0 : 1;
              }),
              0);
    ASSERT_TRUE(RegistryGetString(HKEY_CURRENT_USER, "Software\\Kova", "Value", value));
    EXPECT_EQ(value, "after");
}

TEST_F(RegistryTest, EachReadFollowsTheMachineFolderNamedNow) {
    const std::string key = "Software\\Kova\\Where";
    ASSERT_TRUE(RegistrySetString(HKEY_CURRENT_USER, key, "Folder", "first"));
    std::string value;
    {
        TempKovaHome other; // another machine folder: another registry
        // The new folder has no file yet, so the key is absent there.
        EXPECT_FALSE(RegistryGetString(HKEY_CURRENT_USER, key, "Folder", value));
        ASSERT_TRUE(RegistrySetString(HKEY_CURRENT_USER, key, "Folder", "second"));
        ASSERT_TRUE(RegistryGetString(HKEY_CURRENT_USER, key, "Folder", value));
        EXPECT_EQ(value, "second");
    }
    // With `other` gone the first folder is named again, and its own value is read, not the one
    // last held in memory.
    ASSERT_TRUE(RegistryGetString(HKEY_CURRENT_USER, key, "Folder", value));
    EXPECT_EQ(value, "first");

    // Without KOVA_HOME the folder is .kova in HOME.
    {
        // An empty KOVA_HOME counts as unset, so the folder falls back to .kova under HOME,
        // pointed here at the test's folder.
        ScopedEnv noFolder("KOVA_HOME", "");
        ScopedEnv user("HOME", home.path().string());
        EXPECT_FALSE(RegistryGetString(HKEY_CURRENT_USER, key, "Folder", value));
        ASSERT_TRUE(RegistrySetString(HKEY_CURRENT_USER, key, "Folder", "home"));
        EXPECT_TRUE(std::filesystem::exists(home.path() / ".kova" / "registry.json"));
    }

    // A relative folder is taken from the working folder of the moment.
    const auto previous = std::filesystem::current_path();
    std::filesystem::create_directories(home.path() / "a");
    std::filesystem::create_directories(home.path() / "b");
    {
        // The relative "machine" resolves to a/machine or b/machine depending on the working
        // folder at each call.
        ScopedEnv relative("KOVA_HOME", "machine");
        std::filesystem::current_path(home.path() / "a");
        ASSERT_TRUE(RegistrySetString(HKEY_CURRENT_USER, key, "Folder", "in a"));
        ASSERT_TRUE(RegistryGetString(HKEY_CURRENT_USER, key, "Folder", value));
        EXPECT_EQ(value, "in a");
        std::filesystem::current_path(home.path() / "b");
        // b/machine has no file, so the same relative name now reaches another, empty registry.
        EXPECT_FALSE(RegistryGetString(HKEY_CURRENT_USER, key, "Folder", value));
        std::filesystem::current_path(home.path() / "a");
        ASSERT_TRUE(RegistryGetString(HKEY_CURRENT_USER, key, "Folder", value));
        EXPECT_EQ(value, "in a");
    }
    // The working folder is restored before the last read, which shows the first folder's value
    // came through every switch.
    std::filesystem::current_path(previous);
    ASSERT_TRUE(RegistryGetString(HKEY_CURRENT_USER, key, "Folder", value));
    EXPECT_EQ(value, "first");
}

TEST_F(RegistryTest, ConcurrentWritersLoseNoUpdate) {
    // Each writer sets its own 30 names in one shared key. A change made from a stale copy of the
    // file would drop another writer's names, so all 90 must read back.
    constexpr int kWriters = 3, kValues = 30;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = ::fork();
        if (pid == 0) {
            // A failed set ends the child with status 1, which the parent's check catches.
            for (int i = 0; i < kValues; ++i)
                if (!RegistrySetDword(HKEY_LOCAL_MACHINE, "Software\\Kova\\Counters",
                                      "w" + std::to_string(w) + "-" + std::to_string(i), uint32_t(i)))
                    ::_exit(1);
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kValues; ++i) {
            // 999 is never one of the values 0 to 29 written, so a read that leaves it unset
            // cannot pass.
            uint32_t value = 999;
            EXPECT_TRUE(RegistryGetDword(HKEY_LOCAL_MACHINE, "Software\\Kova\\Counters",
                                         "w" + std::to_string(w) + "-" + std::to_string(i), value));
            EXPECT_EQ(value, uint32_t(i));
        }
}

TEST_F(RegistryTest, DeletingKeysAndValues) {
    HKEY parent, child;
    // The child's handle stays open across the deletion of its key.
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\Kova\\Grantry", &child), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\Kova", &parent), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\Kova"), ERROR_ACCESS_DENIED); // has a subkey
    // Deleting relative to an open key and in another case works once the key has no subkeys; the
    // second try finds nothing.
    EXPECT_EQ(RegDeleteKey(parent, "GRANTRY"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(parent, "Grantry"), ERROR_FILE_NOT_FOUND);
    // The handle outlives its key, but no longer reaches anything.
    EXPECT_EQ(RegSetValueEx(child, "x", REG_SZ, "a", 1), ERROR_KEY_DELETED);
    // Closing the handle of a deleted key still succeeds, so a caller can always release it.
    EXPECT_EQ(RegCloseKey(child), ERROR_SUCCESS);

    ASSERT_EQ(RegSetValueEx(parent, "x", REG_SZ, "a", 1), ERROR_SUCCESS);
    // Value names match without regard to case when deleting too.
    EXPECT_EQ(RegDeleteValue(parent, "X"), ERROR_SUCCESS);
    std::string bytes;
    EXPECT_EQ(Query(parent, "x", bytes), ERROR_FILE_NOT_FOUND);
    RegCloseKey(parent);

    // The empty name writes the key's default value.
    ASSERT_TRUE(RegistrySetString(HKEY_CLASSES_ROOT, "Kova.Thing\\CLSID", "", "{1}"));
    // One call removes Kova.Thing together with its subkey CLSID, matching the name in any case;
    // the second call reports nothing was there.
    EXPECT_TRUE(RegistryDeleteTree(HKEY_CLASSES_ROOT, "kova.thing"));
    EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, "Kova.Thing"));
    EXPECT_FALSE(RegistryDeleteTree(HKEY_CLASSES_ROOT, "Kova.Thing"));
    // Deleting in one hive leaves the other hives' keys.
    EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER, "Software\\Kova"));
}

TEST_F(RegistryTest, StringHelpersReadEitherFormOfText) {
    HKEY key;
    ASSERT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, "Software\\Kova", &key), ERROR_SUCCESS);
    // Three bytes and no terminator: the getter must return all three, not drop the last as if it
    // were a zero.
    ASSERT_EQ(RegSetValueEx(key, "Bare", REG_SZ, "abc", 3), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, "Number", REG_DWORD, "\x01\x00\x00\x00", 4), ERROR_SUCCESS);
    RegCloseKey(key);
    std::string value;
    ASSERT_TRUE(RegistryGetString(HKEY_LOCAL_MACHINE, "Software\\Kova", "Bare", value));
    EXPECT_EQ(value, "abc");
    // The getters check the type and fail instead of converting: REG_DWORD is no string and REG_SZ
    // no number.
    EXPECT_FALSE(RegistryGetString(HKEY_LOCAL_MACHINE, "Software\\Kova", "Number", value));
    uint32_t number = 0;
    EXPECT_FALSE(RegistryGetDword(HKEY_LOCAL_MACHINE, "Software\\Kova", "Bare", number));

    // What the helper writes is what a Win32-style reader expects: the text and its terminating zero.
    ASSERT_TRUE(RegistrySetString(HKEY_LOCAL_MACHINE, "Software\\Kova", "Full", "abc"));
    ASSERT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, "Software\\Kova", &key), ERROR_SUCCESS);
    std::string bytes;
    ASSERT_EQ(Query(key, "Full", bytes), ERROR_SUCCESS);
    // Four bytes: the text and the zero the helper added.
    EXPECT_EQ(bytes, std::string("abc\0", 4));
    // The raw call reads the REG_DWORD that the string helper refused, so that refusal came from
    // its type, not from a missing value.
    ASSERT_EQ(Query(key, "Number", bytes), ERROR_SUCCESS);
    RegCloseKey(key);
}

// Several values of a key read at once: each as the helpers above read it alone, another process's change
// seen, and a missing key or value told apart.
TEST_F(RegistryTest, SeveralValuesOfAKeyReadAtOnce) {
    ASSERT_TRUE(RegistrySetString(HKEY_LOCAL_MACHINE, "Software\\Kova", "Name", "first"));
    ASSERT_TRUE(RegistrySetDword(HKEY_LOCAL_MACHINE, "Software\\Kova", "Count", 0xfffffffe));
    ASSERT_TRUE(RegistrySetDword(HKEY_LOCAL_MACHINE, "Software\\Kova", "Zero", 0));
    // "kept" marks strings that a read must leave untouched.
    std::string name = "kept", number = "kept";
    // The optionals start empty, so only a value found as a number fills one.
    std::optional<uint32_t> count, zero, text, missing;
    auto read = [&] {
        // A lower-case path and mixed-case names must match the stored ones. Count appears in both
        // lists and Name in both, to check the type rule per list.
        return RegistryGetValues(
            HKEY_LOCAL_MACHINE, "software\\KOVA", {{"name", &name}, {"Count", &number}},
            {{"COUNT", &count}, {"Zero", &zero}, {"Name", &text}, {"Missing", &missing}});
    };
    ASSERT_TRUE(read());
    EXPECT_EQ(name, "first");
    EXPECT_EQ(number, "kept"); // a number is not a text
    // 0xfffffffe checks that all 32 bits come back.
    EXPECT_EQ(count, 0xfffffffeu);
    // A stored 0 must come back as an engaged 0, told apart from an absent value.
    EXPECT_EQ(zero, 0u);
    EXPECT_FALSE(text); // nor a text a number
    EXPECT_FALSE(missing);

    // The child's change after the first read must be seen by the second read, which takes all
    // values from one fresh look at the file.
    ASSERT_EQ(InChild([] {
                  return RegistrySetString(HKEY_LOCAL_MACHINE, "Software\\Kova", "Name", "second") ? 0 : 1;
              }),
              0);
    ASSERT_TRUE(read());
    EXPECT_EQ(name, "second");
    // A missing key gives false and leaves `name` untouched.
    EXPECT_FALSE(RegistryGetValues(HKEY_LOCAL_MACHINE, "Software\\Gone", {{"Name", &name}}, {}));
    EXPECT_EQ(name, "second");
}

TEST_F(RegistryTest, AHandWrittenFileIsReadAndABrokenOneIsLeftAlone) {
    // Layout: hive name, its "keys" object, each key's "values" mapping names to a numeric type
    // and data in hexadecimal digits.
    const std::string file = R"({"HKEY_LOCAL_MACHINE": {"keys": {"SOFTWARE": {"values": {
        "Path": {"type": 1, "data": "2F6F70742F"}}}}}})";
    ASSERT_TRUE(WriteFileAtomically(home.path() / "registry.json", file));
    std::string value;
    ASSERT_TRUE(RegistryGetString(HKEY_LOCAL_MACHINE, "software", "path", value));
    EXPECT_EQ(value, "/opt/");

    // Text that is not JSON: every call on it fails and nothing is written.
    ASSERT_TRUE(WriteFileAtomically(home.path() / "registry.json", "{ not json"));
    HKEY key;
    EXPECT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE", &key), ERROR_REGISTRY_CORRUPT);
    EXPECT_FALSE(RegistrySetString(HKEY_LOCAL_MACHINE, "SOFTWARE", "Path", "x"));
    std::string bytes;
    // The file still holds exactly the broken text, so the failed set did not write over it.
    ASSERT_TRUE(ReadWholeFile(home.path() / "registry.json", bytes));
    EXPECT_EQ(bytes, "{ not json");
}

// Hand-edited files damaged in a value or a key: the message names the value and its key from the hive,
// and the file stays as it is.
TEST_F(RegistryTest, DamageNamesTheValueAndItsWholeKey) {
    // The only damage lies in the object given for the key Settings, so each expected message
    // names that key's whole path from the hive.
    const auto file = [](const std::string& settings) {
        return R"({"HKEY_LOCAL_MACHINE": {"keys": {"Software": {"keys": {"Kova": {"keys": {"Settings": )" + settings +
               "}}}}}}}";
    };
    const std::string key = R"(the key "HKEY_LOCAL_MACHINE\Software\Kova\Settings")";
    // Type as a string or a negative number counts as no type, data as a number as no data. Digits
    // must be hexadecimal and even in count, and a REG_DWORD must have 4 bytes. Value, values and
    // key must each be objects.
    const struct {
        const char* settings;
        std::string expected;
    } cases[] = {
        {R"({"values": {"UILanguage": {"type": "4", "data": "09040000"}}})",
         R"(the value "UILanguage" of )" + key + " has no type"},
        {R"({"values": {"UILanguage": {"type": -4, "data": "09040000"}}})",
         R"(the value "UILanguage" of )" + key + " has no type"},
        {R"({"values": {"UILanguage": {"type": 4, "data": 1033}}})",
         R"(the value "UILanguage" of )" + key + " has no data"},
        {R"({"values": {"UILanguage": {"type": 4, "data": "0904zz00"}}})",
         R"(the value "UILanguage" of )" + key + " has an invalid hexadecimal digit"},
        {R"({"values": {"UILanguage": {"type": 4, "data": "090"}}})",
         R"(the value "UILanguage" of )" + key + " has an odd number of hexadecimal digits"},
        {R"({"values": {"UILanguage": {"type": 4, "data": "0904"}}})",
         R"(the value "UILanguage" of )" + key + " is a DWORD of 2 bytes instead of 4"},
        {R"({"values": {"UILanguage": 1033}})", R"(the value "UILanguage" of )" + key + " is not an object"},
        {R"({"values": [1033]})", "the values of " + key + " are not an object"},
        {R"([])", key + " is not an object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        const std::string text = file(c.settings);
        ASSERT_TRUE(WriteFileAtomically(home.path() / "registry.json", text));
        // The message must hold both the case's reason and the file's path.
        const std::string damage = RegistryDamage();
        EXPECT_NE(damage.find(c.expected), std::string::npos) << damage;
        EXPECT_NE(damage.find((home.path() / "registry.json").string()), std::string::npos) << damage;
        // A change to the damaged key fails, and the read-back below shows the file text
        // unchanged.
        EXPECT_FALSE(RegistrySetDword(HKEY_LOCAL_MACHINE, "Software\\Kova\\Settings", "UILanguage", 1033));
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(home.path() / "registry.json", bytes));
        EXPECT_EQ(bytes, text);
    }
}

// Changes in a group are seen by this process at once and written to the file once, when the outermost
// group ends; a group that changes nothing writes nothing.
TEST_F(RegistryTest, AGroupOfChangesIsWrittenOnceAtItsEnd) {
    const auto file = home.path() / "registry.json";
    // Written before the group, so `written` holds the file as it stands, to compare with while
    // the group is open.
    ASSERT_TRUE(RegistrySetString(HKEY_CURRENT_USER, "Software\\Kova", "Before", "1"));
    std::string written;
    ASSERT_TRUE(ReadWholeFile(file, written));
    {
        RegistryChangeGroup group;
        // Taken inside the outer group before any of its changes.
        const uint64_t generation = RegistryGeneration();
        {
            // An inner group: its end is not the outermost, so the file is still not written after
            // it.
            RegistryChangeGroup inner;
            EXPECT_TRUE(RegistrySetString(HKEY_CLASSES_ROOT, "Lib.Thing\\CLSID", "", "{1}"));
            EXPECT_NE(RegistryGeneration(), generation)
                << "a change in the group is a change of the registry seen";
            EXPECT_TRUE(RegistrySetDword(HKEY_LOCAL_MACHINE, "Software\\Kova", "Count", 2));
        }
        // This removes the key holding "Before", so the final file must lack it.
        EXPECT_TRUE(RegistryDeleteTree(HKEY_CURRENT_USER, "Software\\Kova"));
        std::string value;
        EXPECT_TRUE(RegistryGetString(HKEY_CLASSES_ROOT, "Lib.Thing\\CLSID", "", value));
        EXPECT_EQ(value, "{1}");
        // Reads in the group see its changes, deletion included.
        EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, "Software\\Kova"));
        std::string now;
        ASSERT_TRUE(ReadWholeFile(file, now));
        // The file on disk still matches the text from before the group.
        EXPECT_TRUE(now == written) << "written before the group ended";
        // Ending the outermost group writes the file once; the destructor at the closing brace
        // comes after End.
        EXPECT_EQ(group.End(), ERROR_SUCCESS);
    }
    std::string after;
    ASSERT_TRUE(ReadWholeFile(file, after));
    EXPECT_NE(after.find("Lib.Thing"), std::string::npos);
    EXPECT_NE(after.find("Count"), std::string::npos);
    EXPECT_EQ(after.find("Before"), std::string::npos);
    // The inode tells whether the next group replaces the file.
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    {
        RegistryChangeGroup same;
        // Count already holds 2, so this group changes nothing; it ends by its destructor, without
        // End, and the same inode shows nothing was written.
        EXPECT_TRUE(RegistrySetDword(HKEY_LOCAL_MACHINE, "Software\\Kova", "Count", 2));
    }
    struct stat unchanged {};
    ASSERT_EQ(::stat(file.c_str(), &unchanged), 0);
    EXPECT_EQ(unchanged.st_ino, before.st_ino);
}

// Valid JSON that is no registry (an empty document, a plan saved over it, something beside the hives)
// and keys nested past what a registry holds are damage: named, and never written over.
TEST_F(RegistryTest, AFileThatHoldsAnythingButHivesIsDamage) {
    std::string deep = R"({"HKEY_LOCAL_MACHINE": {"keys": {"Software": )";
    for (int i = 0; i < 40000; ++i)
        deep += R"({"keys": {"a": )";
    // Three objects open before the loop (document, hive, "keys"), each pass opens two more, and
    // "{}" one: 3 + 80000 + 1 = 80004 levels, the number in the expected message. The 2 * 40000 +
    // 3 braces close the rest, so the JSON is valid and only its depth is damage.
    deep += "{}" + std::string(2 * 40000 + 3, '}');
    const struct {
        std::string text;
        std::string reason;
    } cases[] = {
        {"{}", "it holds no hive: it is not a registry"},
        {R"({"format": "kova-msproject-plan", "project": {}, "tasks": []})",
         R"(it holds "format", which is no hive: it is not a registry)"},
        {R"({"HKEY_LOCAL_MACHINE": {}, "HKEY_USERS": {}})", R"(it holds "HKEY_USERS", which is no hive)"},
        {deep,
         R"(the key "HKEY_LOCAL_MACHINE\Software\a" is nested 80004 levels deep, more than the 1028 a registry holds)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        ASSERT_TRUE(WriteFileAtomically(home.path() / "registry.json", c.text));
        const std::string damage = RegistryDamage();
        // The message gives the file's path in quotes, then the reason in parentheses.
        EXPECT_NE(damage.find("The registry \"" + (home.path() / "registry.json").string() +
                              "\" is damaged (" + c.reason),
                  std::string::npos)
            << damage;
        EXPECT_FALSE(RegistrySetDword(HKEY_LOCAL_MACHINE, "Software\\Kova\\Settings", "UILanguage", 1033));
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(home.path() / "registry.json", bytes));
        // Every kind of damage leaves the file as written.
        EXPECT_TRUE(bytes == c.text);
    }
    // A registry of one hive, as hand-made ones are, is sound.
    ASSERT_TRUE(WriteFileAtomically(home.path() / "registry.json", R"({"HKEY_CURRENT_USER": {}})"));
    // An empty message means the registry is sound.
    EXPECT_EQ(RegistryDamage(), "");
}

// Another process holds the machine-wide lock: a change waits, says so after a second, and gives up
// at the bound naming the lock file; one whose holder lets go in time is made.
TEST_F(RegistryTest, AChangeWaitsForTheLockSaysSoAndGivesUpAtTheBound) {
    // Created by the first open below and reused by the last one.
    const auto lockPath = home.path() / "registry.json.lock";
    // The bound well past the holder's letting go, and each time measured from the moment it happened:
    // a loaded machine wakes the holder late, and the change is then made later, not given up.
    ScopedEnv bound("KOVA_REGISTRY_LOCK_WAIT", "3");
    // Order matters: the first pass stores "made", and the second reads it back to show its own
    // "lost" was never written.
    for (const bool letGo : {true, false}) {
        SCOPED_TRACE(letGo ? "the holder lets go" : "the holder keeps it");
        int holder = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        ASSERT_GE(holder, 0);
        // This descriptor's flock plays the other program holding the lock; closing it lets go.
        ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        std::thread release;
        std::chrono::steady_clock::time_point released{};
        if (letGo)
            release = std::thread([holder, &released] {
                std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // past the second it says so at
                released = std::chrono::steady_clock::now();
                ::close(holder);
            });
        // Stderr is captured over the change alone, so its waiting and giving-up messages can be
        // checked.
        testing::internal::CaptureStderr();
        const auto start = std::chrono::steady_clock::now();
        const bool stored = RegistrySetString(HKEY_LOCAL_MACHINE, "Software\\Kova", "Held", letGo ? "made" : "lost");
        const auto end = std::chrono::steady_clock::now();
        const double waited = std::chrono::duration<double>(end - start).count();
        const std::string said = testing::internal::GetCapturedStderr();
        // When the holder keeps the lock, it is closed only after the change gave up.
        if (release.joinable()) release.join();
        else ::close(holder);
        // Both passes wait past a second, so the waiting message appears in both.
        EXPECT_NE(said.find("Waiting for the registry lock \"" + lockPath.string() + "\""), std::string::npos) << said;
        std::string value;
        EXPECT_TRUE(RegistryGetString(HKEY_LOCAL_MACHINE, "Software\\Kova", "Held", value));
        EXPECT_EQ(value, "made"); // the change that waited is made, the one given up is not
        EXPECT_EQ(stored, letGo);
        if (letGo) {
            // The change cannot be made before the holder lets go at about 1.5 s.
            EXPECT_GE(waited, 1.4);
            // Made within a second of the holder letting go, not at the bound.
            EXPECT_LT(std::chrono::duration<double>(end - released).count(), 1.0);
            EXPECT_EQ(said.find("still held"), std::string::npos) << said;
        } else {
            // Given up no earlier than the 3 s bound and well before twice it.
            EXPECT_GE(waited, 3.0);
            EXPECT_LT(waited, 6.0);
            const std::string gaveUp = "The registry lock \"" + lockPath.string() + "\" is still held by another program";
            EXPECT_NE(said.find(gaveUp), std::string::npos) << said;
            EXPECT_NE(RegistryLastProblem().find(gaveUp), std::string::npos) << RegistryLastProblem();
        }
    }
    // Having given up once, the process does not wait again while the lock is held; once the holder
    // lets go, changes are made again.
    int holder = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    testing::internal::CaptureStderr();
    auto start = std::chrono::steady_clock::now();
    // The lock is tried once: under 1.5 s where a wait would take 3, and with nothing on stderr.
    EXPECT_FALSE(RegistrySetString(HKEY_LOCAL_MACHINE, "Software\\Kova", "Held", "again"));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(RegistryLastProblem().find(lockPath.string()), std::string::npos);
    ::close(holder);
    // Once the holder lets go the next change is made, which ends the given-up state.
    EXPECT_TRUE(RegistrySetString(HKEY_LOCAL_MACHINE, "Software\\Kova", "Held", "after"));
}

} // namespace
} // namespace platform::os
