// The file-backed registry store: its messages for missing and mistyped values, the
// order of sub-keys, atomic replacement of values files and the refusal of unsafe files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>

#include "platform/registry.h"
#include "platform/registry_file.h"
#include "tests/support/temp_folder.h"

namespace nvq {
namespace {

using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

// Each test gets its own empty store in a temporary folder, so keys made in one test are not seen
// in another. Tests reach the store both through registry_ and directly through the files beneath
// it.
class RegistryTest : public ::testing::Test {
 protected:
  // Writes the values file of KEY (a path with '/') by hand, as an administrator would.
  void HandWrite(const std::string& AKey, const std::string& AText) {
    // A key is a folder and its values live in a file named "values" inside it. Missing parent
    // keys are created on the way, since writing the file would fail without its folder.
    std::filesystem::create_directories(folder_.File(AKey));
    WriteFile(folder_.File(AKey + "/values"), AText);
  }
  // Only ERegistryException is turned into text. An exception of another type passes through and
  // fails the test.
  std::string ThrownBy(const std::function<void()>& AAction) {
    try {
      AAction();
    } catch (const ERegistryException& e) {
      return e.what();
    }
    // A marker that differs from an empty message, so a table can also expect success; the "Exact"
    // case below does so.
    return "(nothing thrown)";
  }

  // Must stay declared before registry_: members are initialised in declaration order, and
  // registry_ takes its path from this folder.
  TempFolder folder_;
  TRegistry registry_{folder_.Path()};
};

TEST_F(RegistryTest, ReadsTheFormsAnAdministratorWrites) {
  // A values file as an administrator writes it (also a seed of the values file's fuzz target).
  HandWrite("Tasks/A", ReadFile(std::string(NVQ_SOURCE_DIR) + "/tests/data/registry/administrator_forms.values"));
  ASSERT_TRUE(registry_.OpenKey("Tasks\\A", false));
  EXPECT_EQ(registry_.ReadString("executable"), "/usr/bin/x \"y\"");
  // The text comes back as stored, with %HOME% not replaced by the variable's value.
  EXPECT_EQ(registry_.ReadString("Path"), "%HOME%\\bin");
  EXPECT_EQ(registry_.ReadInteger("Period"), -1);
  EXPECT_EQ(registry_.ReadInteger("Hex"), 30);
  EXPECT_EQ(registry_.ReadInteger("Negative"), -2);
  std::array<uint8_t, 4> bytes{};
  registry_.ReadBinaryData("Date", bytes.data(), bytes.size());
  EXPECT_EQ(bytes, (std::array<uint8_t, 4>{0x00, 0x01, 0xFF, 0xFE}));
  // A type without a name in the file format keeps its number in OtherType; 11 is the number
  // written as hex(b).
  EXPECT_EQ(FindRegValue(registry_.GetValues(), "Counter")->OtherType, 11u);
  EXPECT_THROW(registry_.ReadInteger("Counter"), ERegistryException) << "a QWORD is no dword";
  // A missing string reads as empty and raises nothing, unlike a missing integer or binary value,
  // which gives "Failed to get data".
  EXPECT_EQ(registry_.ReadString("Missing"), "");
}

// The buffer size decides the outcome for binary values. With 8 bytes asked for, 4 stored bytes
// count as a wrong type, 9 do not fit and count as a failure to get data, and exactly 8 succeed.
TEST_F(RegistryTest, MissingAndMistypedValuesGiveTheStoreMessages) {
  HandWrite("K", "\"Text\" = sz:\"x\"\n\"Number\" = dword:1\n\"Short\" = binary:01 02 03 04\n"
                 "\"Long\" = binary:01 02 03 04 05 06 07 08 09\n\"Exact\" = binary:01 02 03 04 05 06 07 08\n");
  ASSERT_TRUE(registry_.OpenKey("K", false));
  uint8_t buffer[8];
  // The reads are stored as functions and run only inside ThrownBy, so an exception is tied to its
  // own expected message.
  const struct {
    std::function<void()> Read;
    std::string Message;
  } cases[] = {
      {[&] { registry_.ReadInteger("Absent"); }, "Failed to get data for 'Absent'"},
      {[&] { registry_.ReadInteger("Text"); }, "Invalid data type for 'Text'"},
      {[&] { registry_.ReadString("Number"); }, "Invalid data type for 'Number'"},
      {[&] { registry_.ReadBinaryData("Absent", buffer, 8); }, "Failed to get data for 'Absent'"},
      {[&] { registry_.ReadBinaryData("Short", buffer, 8); }, "Invalid data type for 'Short'"},
      {[&] { registry_.ReadBinaryData("Long", buffer, 8); }, "Failed to get data for 'Long'"},
      {[&] { registry_.ReadBinaryData("Number", buffer, 8); }, "Invalid data type for 'Number'"},
      {[&] { registry_.ReadBinaryData("Exact", buffer, 8); }, "(nothing thrown)"},
  };
  for (const auto& c : cases) EXPECT_EQ(ThrownBy(c.Read), c.Message);
}

TEST_F(RegistryTest, ListsSubKeysAlphabeticallyWithoutRegardToCase) {
  for (const char* name : {"b", "A_", "AB", "a", "C"}) std::filesystem::create_directories(folder_.File(std::string("T/") + name));
  // Plain files in a key's folder, whether its values or a temporary copy, must not show up as
  // sub-keys.
  WriteFile(folder_.File("T/values"), "");
  WriteFile(folder_.File("T/values.tmp.1.1"), "left by a crash");
  // This one is a folder, but its name contains a backslash. That character separates keys in a
  // path, so no key can have such a name and the listing skips it.
  std::filesystem::create_directories(folder_.File("T/x\\new.1.1"));
  ASSERT_TRUE(registry_.OpenKey("T", false));
  // Upper-case order: 'B' (0x42) sorts before '_' (0x5F).
  EXPECT_EQ(registry_.GetKeyNames(), (std::vector<std::string>{"a", "AB", "A_", "b", "C"}));
  // Lookup ignores case as well: "t\ab" finds the folder T/AB.
  EXPECT_TRUE(registry_.OpenKey("t\\ab", false));
  EXPECT_FALSE(registry_.OpenKey("T\\missing", false));
}

TEST_F(RegistryTest, OpenKeyCreatesMissingKeysOnlyWhenAsked) {
  const TempFolder other;
  // The root folder of this store does not exist yet. Opening without the create flag answers
  // false for that and raises nothing.
  TRegistry fresh(other.File("store"));
  EXPECT_FALSE(fresh.OpenKey("SOFTWARE\\NVQ\\ScheduledTasks", false));
  // With the create flag, the root and each level of the path are made in one call.
  ASSERT_TRUE(fresh.OpenKey("SOFTWARE\\NVQ\\ScheduledTasks", true));
  EXPECT_TRUE(fresh.GetKeyNames().empty());
  EXPECT_TRUE(std::filesystem::is_directory(other.File("store/SOFTWARE/NVQ/ScheduledTasks")));
}

TEST_F(RegistryTest, WritesKeepOtherValuesAndSurviveARoundTrip) {
  ASSERT_TRUE(registry_.OpenKey("K", true));
  // The line break, quotes, tab, backslash and non-ASCII letter each have to survive the one-line
  // quoted form of the values file.
  registry_.WriteString("Text", "satır 1\nsatır \"2\"\t\\ ş");
  registry_.WriteExpandString("Expand", "%PATH%");
  registry_.WriteInteger("Number", -5);
  const uint8_t bytes[] = {1, 2, 3};
  registry_.WriteBinaryData("Bytes", bytes, 3);
  // A change made by hand since the key was opened is kept by the next write.
  WriteFile(folder_.File("K/values"), ReadFile(folder_.File("K/values")) + "\"Manual\" = dword:7\n");
  // The name differs from "Number" only in case, so this replaces the -5 and adds no second value.
  registry_.WriteInteger("number", 6);

  // A second registry object has to read from disk, which shows that the values did not merely
  // stay in the memory of the first.
  TRegistry reader(folder_.Path());
  ASSERT_TRUE(reader.OpenKey("K", false));
  EXPECT_EQ(reader.ReadString("Text"), "satır 1\nsatır \"2\"\t\\ ş");
  EXPECT_EQ(reader.ReadString("Expand"), "%PATH%");
  EXPECT_EQ(reader.ReadInteger("Number"), 6);
  EXPECT_EQ(reader.ReadInteger("Manual"), 7);
  uint8_t read[3];
  reader.ReadBinaryData("Bytes", read, 3);
  EXPECT_EQ(read[2], 3);
  // Text, Expand, Number, Bytes and the hand-written Manual. A sixth would mean that "number" had
  // been added beside "Number".
  EXPECT_EQ(reader.GetValues().size(), 5u);
}

TEST_F(RegistryTest, AWriteReplacesTheFileInsteadOfRewritingIt) {
  ASSERT_TRUE(registry_.OpenKey("K", true));
  // Long enough that overwriting the same file with the short value would visibly damage what an
  // open reader sees.
  registry_.WriteString("A", std::string(10000, 'a'));
  const std::string before = ReadFile(folder_.File("K/values"));
  // A reader that opened the file before the write still reads it whole.
  const int held = open(folder_.File("K/values").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  registry_.WriteString("A", "short");
  // Ten bytes larger than the old content, so that a file that had grown would show up too and not
  // be cut to the expected length.
  std::string seen(before.size() + 10, '\0');
  const ssize_t n = pread(held, seen.data(), seen.size(), 0);
  close(held);
  EXPECT_EQ(seen.substr(0, static_cast<size_t>(n)), before);
  // The key's folder may hold one entry, its values file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.File("K")), {}), 1)
      << "no temporary file is left behind";
}

TEST_F(RegistryTest, WriteKeyCreatesAWholeKeyAndDeleteKeyRemovesIt) {
  // The parts of a value are its name, type, text, number and raw bytes; only the part that fits
  // the type is filled.
  const std::vector<TRegValue> values{{"Executable", rdString, "/bin/x", 0, {}},
                                      {"Period", rdInteger, "", 5, {}}};
  registry_.WriteKey("S\\Task", values);
  ASSERT_TRUE(registry_.OpenKey("S\\Task", false));
  EXPECT_EQ(registry_.ReadInteger("Period"), 5);
  // WriteKey replaces the whole key instead of merging, so Executable is gone afterwards. It finds
  // the existing key despite the different case, and the key keeps its first spelling, "Task".
  registry_.WriteKey("s\\TASK", {{"Period", rdInteger, "", 9, {}}});
  ASSERT_TRUE(registry_.OpenKey("S\\Task", false));
  EXPECT_EQ(registry_.GetValues().size(), 1u);
  EXPECT_EQ(registry_.ReadInteger("Period"), 9);
  ASSERT_TRUE(registry_.OpenKey("S", false));
  EXPECT_EQ(registry_.GetKeyNames(), std::vector<std::string>{"Task"});

  EXPECT_TRUE(registry_.DeleteKey("S\\task"));
  EXPECT_FALSE(registry_.KeyExists("S\\Task"));
  // Deleting a key that is not there answers false and raises nothing.
  EXPECT_FALSE(registry_.DeleteKey("S\\Task"));
  // The raw folder is checked because a half-removed key would be hidden from GetKeyNames.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.File("S")), {}), 0);
}

// Leftovers carry a backslash in their names, so they cannot be mistaken for keys or values. They
// may be cleared away only under the key's lock, because a running writer's temporary entries look
// the same.
TEST_F(RegistryTest, LeftoversOfKilledWritersAreRemovedOnceNoWriterIsBusy) {
  registry_.WriteKey("L\\Task", {{"A", rdInteger, "", 1, {}}});
  // What writers killed half-way leave: a values file being replaced, a key being made
  // and a key being removed.
  WriteFile(folder_.File("L/Task/values\\tmp.99999.1"), "\"A\" = dwo");
  HandWrite("L/Gone\\new.99999.2", "\"A\" = dword:2\n");
  HandWrite("L/Old\\deleted.99999.3", "\"A\" = dword:3\n");
  // Lists what really lies on disk, sorted since directory order is not defined. GetKeyNames would
  // hide the leftovers this test is about.
  const auto entries = [&](const std::string& AFolder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.File(AFolder)))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };

  ASSERT_TRUE(registry_.OpenKey("L", false));
  {
    // A writer busy in the key holds its lock: nothing of it may be touched.
    const int busy = open(folder_.File("L").c_str(), O_RDONLY | O_DIRECTORY);
    // A flock lock belongs to the open file description, not to the process. The registry opens
    // the folder for itself, so this lock holds it off even though both are in one process.
    ASSERT_EQ(flock(busy, LOCK_EX), 0);
    EXPECT_EQ(registry_.GetKeyNames(), std::vector<std::string>{"Task"});
    // Task and the two leftovers are still there: listing does not wait for the lock, it just
    // leaves the cleaning undone.
    EXPECT_EQ(entries("L").size(), 3u);
    // Closing the only descriptor releases the lock.
    close(busy);
  }
  // The same call now finds the key unlocked and removes the leftovers while it lists.
  EXPECT_EQ(registry_.GetKeyNames(), std::vector<std::string>{"Task"});
  EXPECT_EQ(entries("L"), std::vector<std::string>{"Task"});

  ASSERT_TRUE(registry_.OpenKey("L\\Task", false));
  EXPECT_EQ(registry_.ReadInteger("A"), 1) << "a leftover is never read";
  // By the time a write to the key is done, the half-written values file beside it is gone as
  // well.
  registry_.WriteInteger("A", 4);
  EXPECT_EQ(entries("L/Task"), std::vector<std::string>{"values"});
}

// OpenKey looks at the mode and owner of folders and of the values file, and its message names the
// exact path that is at fault.
TEST_F(RegistryTest, RefusesKeysAndFilesOtherUsersCanChange) {
  HandWrite("Safe/Task", "");
  HandWrite("Tasks/Open", "\"A\" = dword:1\n");
  HandWrite("Tasks/Foreign", "\"A\" = dword:1\n");
  HandWrite("Tasks/WritableFile", "\"A\" = dword:1\n");
  // 0775 lets the group write to the key's folder, and 0666 below lets everyone write to a values
  // file whose folder is in order.
  chmod(folder_.File("Tasks/Open").c_str(), 0775);
  chmod(folder_.File("Tasks/WritableFile/values").c_str(), 0666);
  // Only root may give a file to another user, so the ownership case runs only under root.
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(folder_.File("Tasks/Foreign/values").c_str(), 4242, 4242), 0);
  }

  EXPECT_EQ(ThrownBy([&] { registry_.OpenKey("Tasks\\Open", false); }),
            "Güvensiz kayıt deposu: '" + folder_.File("Tasks/Open") + "' başka kullanıcılarca değiştirilebilir");
  EXPECT_EQ(ThrownBy([&] { registry_.OpenKey("Tasks\\WritableFile", false); }),
            "Güvensiz kayıt deposu: '" + folder_.File("Tasks/WritableFile/values") +
                "' başka kullanıcılarca değiştirilebilir");
  if (root) {
    EXPECT_EQ(ThrownBy([&] { registry_.OpenKey("Tasks\\Foreign", false); }),
              "Güvensiz kayıt deposu: '" + folder_.File("Tasks/Foreign/values") +
                  "' root'a ya da bu hizmetin kullanıcısına ait değil");
  }
  // Its neighbours under Tasks are refused, yet this key opens: only the folders on its own path
  // count.
  ASSERT_TRUE(registry_.OpenKey("Safe\\Task", false));
  // A writable store root makes every key unsafe.
  chmod(folder_.Path().c_str(), 0777);
  // The same key opened a moment ago, so the modes are looked at again on each opening, from the
  // store root down.
  EXPECT_NE(ThrownBy([&] { registry_.OpenKey("Safe\\Task", false); }).find("başka kullanıcılarca"), std::string::npos);
  chmod(folder_.Path().c_str(), 0700);
}

TEST_F(RegistryTest, RefusesLinksAndForbiddenNames) {
  std::filesystem::create_directories(folder_.File("Real"));
  // The link points to a proper folder inside the store and is refused all the same.
  std::filesystem::create_directory_symlink(folder_.File("Real"), folder_.File("Link"));
  EXPECT_EQ(ThrownBy([&] { registry_.OpenKey("Link", false); }),
            "Kayıt anahtarı bir klasör değil: '" + folder_.File("Link") + "'");
  // A ".." component would lead out of the key it stands in, so the name is rejected even when
  // creating is allowed.
  EXPECT_NE(ThrownBy([&] { registry_.OpenKey("A\\..\\B", true); }).find("Geçersiz kayıt anahtarı adı"), std::string::npos);
  // A key called "Values" would clash with the "values" file of its parent, as key names are
  // compared without regard to case.
  EXPECT_NE(ThrownBy([&] { registry_.OpenKey("A\\Values", true); }).find("değerler dosyasına"), std::string::npos);
}

TEST(RegistryFileTest, NamesTheLineOfABrokenValuesFile) {
  const struct {
    const char* Text;
    const char* Message;
  } cases[] = {
      {"\"A\" = sz:\"open", "satır 1: kapanmayan tırnak"},
      {"# c\n\"A\" = qword:1", "satır 2: bilinmeyen değer türü 'qword' (sz, expand_sz, dword, binary, hex(N))"},
      {"\"A\" = dword:4294967296", "satır 1: geçersiz ya da 32 bite sığmayan dword sayısı"},
      {"\"A\" = binary:0g", "satır 1: geçersiz onaltılık rakam 'g'"},
      {"\"A\" = binary:012", "satır 1: onaltılık baytlar iki rakamdan oluşur"},
      {"\"A\" = dword:1\n\"a\" = dword:2", "satır 2: 'a' değeri iki kez var"},
      {"A = dword:1", "satır 1: '\"' bekleniyordu"},
      {"\"A\" = hex(4):01 00", "satır 1: hex(4) (dword) değeri 4 bayt olmalı, 2 bayt var"},
      {"\"A\" = hex(x):00", "satır 1: geçersiz değer türü 'hex(x)'"},
      {"\"A\" = hex(b:00", "satır 1: kapanmayan parantez"},
  };
  for (const auto& c : cases) {
    try {
      ParseValuesFile(c.Text, "f");
      // Reached only when the broken text was accepted.
      ADD_FAILURE() << c.Text;
    } catch (const ERegistryException& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Kayıt dosyası bozuk: 'f' ") + c.Message);
    }
  }
}

// The number in brackets is hexadecimal and may have a leading zero. String types hold UTF-16 with
// the low byte first and drop the closing zero: 61 00 62 00 00 00 is "ab". The dword 1e 00 00 00
// is likewise read low byte first and gives 30.
TEST(RegistryFileTest, ReadsTheHexFormsOfTheNamedTypesAsTheImportDoes) {
  const std::vector<TRegValue> values = ParseValuesFile(
      "\"S\" = hex(01):61 00 62 00 00 00\n\"E\" = hex(2):25 00 00 00\n\"B\" = hex(3):0a 0b\n"
      "\"D\" = hex(04):1e 00 00 00\n\"N\" = hex(0):01\n",
      "f");
  ASSERT_EQ(values.size(), 5u);
  EXPECT_EQ(values[0].Type, rdString);
  EXPECT_EQ(values[0].Text, "ab");
  EXPECT_EQ(values[1].Type, rdExpandString);
  EXPECT_EQ(values[1].Text, "%");
  EXPECT_EQ(values[2].Bytes, (std::vector<uint8_t>{0x0a, 0x0b}));
  EXPECT_EQ(values[3].Number, 30u);
  // Type 0 has no name in the format, so its bytes are kept under rdOther with the number beside
  // them.
  EXPECT_EQ(values[4].Type, rdOther);
  EXPECT_EQ(values[4].OtherType, 0u);
}

// A write is checked before the old file is replaced, so a refused one leaves the stored key as it
// was.
TEST_F(RegistryTest, NeverStoresWhatItCouldNotReadBack) {
  const std::vector<TRegValue> stored{{"A", rdInteger, "", 1, {}}};
  registry_.WriteKey("K", stored);
  const std::string before = ReadFile(folder_.File("K/values"));
  // Each raw byte takes about three characters, two digits and a space. With a limit of 300, for
  // instance, 101 bytes already need 302 characters before the name is added.
  const struct {
    TRegValue Value;
    const char* Message;
  } cases[] = {
      {{"Big", rdOther, "", 0, std::vector<uint8_t>(kValuesFileLimit / 3 + 1), 7},
       "'K' anahtarının değerleri kayıt deposuna yazılamaz: değerler dosyası "},
      // Raw bytes of a named type would be read back as that type.
      {{"Raw", rdOther, "", 0, {0x61, 0, 0, 0}, 1}, "'K' anahtarının değerleri kayıt deposuna yazılamaz: 'Raw' değeri"},
  };
  for (const auto& c : cases) {
    // The good value comes first in the list, so a writer that stored values one at a time would
    // be caught. A position of 0 means the message begins with the expected text.
    EXPECT_EQ(ThrownBy([&] { registry_.WriteKey("K", {stored[0], c.Value}); }).find(c.Message), 0u) << c.Message;
    EXPECT_EQ(ReadFile(folder_.File("K/values")), before);
  }
}

// The list covers the edges of the format: characters that need escaping, the largest dword, an
// empty binary value and a type known only by its number.
TEST(RegistryFileTest, FormatsWhatItParses) {
  const std::vector<TRegValue> values{{"T", rdString, "a\"b\\c\x01", 0, {}},
                                      {"E", rdExpandString, "%X%", 0, {}},
                                      {"N", rdInteger, "", 4294967295u, {}},
                                      {"B", rdBinary, "", 0, {0, 0xAB}},
                                      {"Empty", rdBinary, "", 0, {}},
                                      {"Q", rdOther, "", 0, {1, 0}, 11}};
  const std::string text = FormatValuesFile(values, "K");
  // Values keep the order of the list, and hex digits are written in lower case.
  EXPECT_NE(text.find("\"N\" = dword:4294967295\n\"B\" = binary:00 ab\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Q\" = hex(b):01 00\n"), std::string::npos) << text;
  const std::vector<TRegValue> parsed = ParseValuesFile(text, "f");
  // Stops before the loop, which indexes both lists by the same position.
  ASSERT_EQ(parsed.size(), values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(parsed[i].Name, values[i].Name);
    EXPECT_EQ(parsed[i].Type, values[i].Type);
    EXPECT_EQ(parsed[i].Text, values[i].Text);
    EXPECT_EQ(parsed[i].Number, values[i].Number);
    EXPECT_EQ(parsed[i].Bytes, values[i].Bytes);
    EXPECT_EQ(parsed[i].OtherType, values[i].OtherType);
  }
}

}  // namespace
}  // namespace nvq
