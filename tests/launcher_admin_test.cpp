// The administrator's task commands through the real program, and the reading of
// Windows registry exports for "task import".
#include <gtest/gtest.h>

#include "launcher/reg_import.h"
#include "launcher/task.h"
#include "platform/utf16.h"
#include "tests/launcher_program_runner.h"
#include "tests/support/temp_folder.h"

namespace nvq {
namespace {

using test::RunRunvale;
using test::TempFolder;

class TaskCommandTest : public ::testing::Test {
 protected:
  test::TRunResult Task(std::vector<std::string> AArguments) {
    AArguments.insert(AArguments.begin(), "task");
    return RunRunvale(AArguments, {{"NVQ_REGISTRY_DIR", folder_.File("registry")}});
  }
  TApplicationLaunch Stored(const std::string& AName) {
    TRegistry registry(folder_.File("registry"));
    EXPECT_TRUE(registry.OpenKey(std::string(kTaskListKey) + "\\" + AName, false));
    return ReadTask(registry, AName);
  }

  TempFolder folder_;
};

TEST_F(TaskCommandTest, AddListAndRemove) {
  EXPECT_EQ(Task({"list"}).Out, "Görev yok.\n");
  const test::TRunResult added =
      Task({"add", "Postilla", "--exe", "/opt/nvq sms/postilla", "--params", "-a \"b c\"", "--every-minutes", "1"});
  EXPECT_EQ(added.Status, 0) << added.Err;
  const TApplicationLaunch minute = Stored("Postilla");
  EXPECT_EQ(minute.Executable, "\"/opt/nvq sms/postilla\"") << "quoted for the Windows rules";
  EXPECT_EQ(minute.Params, "-a \"b c\"");
  EXPECT_EQ(minute.ApplicationTitle, "Postilla");
  EXPECT_EQ(minute.ScheduleType, stMinute);
  EXPECT_EQ(minute.Period, 1);
  EXPECT_EQ(minute.LastRunTime, 0.0) << "due at the next pass";
  EXPECT_FALSE(minute.WaitFor);

  EXPECT_EQ(Task({"add", "Gunluk", "--exe=/bin/true", "--title", "Günlük iş", "--every-days", "1", "--at", "08:30",
                  "--wait", "--last-run", "2024-03-21 08:30:35"})
                .Status,
            0);
  const TApplicationLaunch day = Stored("Gunluk");
  EXPECT_EQ(day.ScheduleType, stDay);
  EXPECT_EQ(DateTime::FromOleDate(day.ScheduledTime).Hour(), 8);
  EXPECT_EQ(DateTime::FromOleDate(day.ScheduledTime).Minute(), 30);
  EXPECT_EQ(day.LastRunTime, DateTime::FromParts(2024, 3, 21, 8, 30, 35).ToOleDate());
  EXPECT_TRUE(day.WaitFor);

  const std::string list = Task({"list"}).Out;
  EXPECT_LT(list.find("[Gunluk]"), list.find("[Postilla]"));
  EXPECT_NE(list.find("  Zamanlama:       her 1 günde bir, saat 08:30\n  Son çalışma:     2024-03-21 08:30:35\n"
                      "  Sonraki çalışma: 2024-03-22 08:30:00 sonrasındaki ilk geçişte\n"),
            std::string::npos)
      << list;

  const test::TRunResult again = Task({"add", "postilla", "--exe", "/bin/true", "--every-minutes", "5"});
  EXPECT_EQ(again.Status, 1);
  EXPECT_EQ(again.Err, "'postilla' adlı görev zaten var\n");
  EXPECT_EQ(Task({"remove", "Postilla"}).Status, 0);
  EXPECT_EQ(Task({"remove", "Postilla"}).Status, 1);
  EXPECT_EQ(Task({"list"}).Out.find("[Postilla]"), std::string::npos);
}

TEST_F(TaskCommandTest, RefusesIncompleteOrContradictoryTasks) {
  const struct {
    std::vector<std::string> Arguments;
    const char* Message;
  } cases[] = {
      {{"add"}, "Görev adı eksik"},
      {{"add", "T", "--every-minutes", "1"}, "--exe eksik"},
      {{"add", "T", "--exe", "/bin/true"}, "--every-minutes ya da --every-days verilmeli (yalnızca biri)"},
      {{"add", "T", "--exe", "/bin/true", "--every-days", "1"}, "--every-days ile --at SS:DD verilmeli"},
      {{"add", "T", "--exe", "/bin/true", "--every-minutes", "1", "--at", "08:00"}, "--at yalnızca --every-days ile kullanılır"},
      {{"add", "T", "--exe", "/bin/true", "--every-minutes", "-1"}, "--every-minutes 0 ile 2147483647 arasında"},
      {{"add", "T", "--exe", "/bin/true", "--every-days", "1", "--at", "25:00"}, "--at SS:DD biçiminde"},
      {{"add", "A\\B", "--exe", "/bin/true", "--every-minutes", "1"}, "Geçersiz görev adı"},
      {{"add", "T", "--exe", "/bin/true", "--every-minutes", "1", "--last-run", "yesterday"}, "--last-run"},
      {{"add", "T", "--exe", "/bin/true", "--every-minutes", "1", "--bogus"}, "Bilinmeyen seçenek: --bogus"},
      {{"frobnicate"}, "Bilinmeyen görev komutu: frobnicate"},
  };
  for (const auto& c : cases) {
    const test::TRunResult result = Task(c.Arguments);
    EXPECT_EQ(result.Status, 2) << c.Message;
    EXPECT_EQ(result.Err.find(c.Message), 0u) << result.Err;
  }
  EXPECT_EQ(Task({"list"}).Out, "Görev yok.\n") << "nothing half-written";
}

std::string Utf16Export(const std::string& AText) { return "\xFF\xFE" + Utf8ToUtf16Le(AText); }

TEST_F(TaskCommandTest, ImportsARegistryExport) {
  // LastRunTime 2024-03-21 08:00:35 and ScheduledTime 08:00 as regedit writes them.
  const auto hex = [](double AOleDate) {
    std::string out;
    for (const uint8_t b : OleDateBytes(AOleDate)) {
      char text[4];
      std::snprintf(text, sizeof text, "%02x", b);
      out += (out.empty() ? "" : ",") + std::string(text);
    }
    return out;
  };
  const std::string reg =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\NVQ\\ScheduledTasks]\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\NVQ\\ScheduledTasks\\Postilla]\r\n"
      "\"Executable\"=hex(2):43,00,3a,00,5c,00,4e,00,56,00,51,00,5c,00,50,00,6f,00,73,00,74,00,\\\r\n"
      "  69,00,6c,00,6c,00,61,00,2e,00,65,00,78,00,65,00,00,00\r\n"
      "\"Params\"=\"\"\r\n"
      "\"LastRunTime\"=hex:" + hex(DateTime::FromParts(2024, 3, 21, 8, 0, 35).ToOleDate()) + "\r\n"
      "\"Period\"=dword:00000001\r\n"
      "\"ScheduledTime\"=hex:" + hex(DateTime::FromParts(1899, 12, 30, 8, 0).ToOleDate()) + "\r\n"
      "\"ScheduleType\"=dword:00000000\r\n"
      "\"ApplicationTitle\"=\"Postilla \\\"SMS\\\" Çalıştırıcı\"\r\n"
      "\"WaitFor\"=dword:00000001\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\r\n"
      "\"Ignored\"=dword:00000001\r\n";
  test::WriteFile(folder_.File("tasks.reg"), Utf16Export(reg));
  const test::TRunResult imported = Task({"import", folder_.File("tasks.reg")});
  EXPECT_EQ(imported.Status, 0) << imported.Err;
  EXPECT_NE(imported.Out.find("'Postilla' görevi aktarıldı.\n1 görev aktarıldı.\nNot: Executable"), std::string::npos)
      << imported.Out;
  const TApplicationLaunch task = Stored("Postilla");
  EXPECT_EQ(task.Executable, "C:\\NVQ\\Postilla.exe");
  EXPECT_EQ(task.ApplicationTitle, "Postilla \"SMS\" Çalıştırıcı");
  EXPECT_EQ(task.LastRunTime, DateTime::FromParts(2024, 3, 21, 8, 0, 35).ToOleDate());
  EXPECT_EQ(task.Period, 1);
  EXPECT_TRUE(task.WaitFor);
  TRegistry registry(folder_.File("registry"));
  ASSERT_TRUE(registry.OpenKey("SOFTWARE\\NVQ\\ScheduledTasks\\Postilla", false));
  EXPECT_EQ(registry.GetValues()[0].Type, rdExpandString);
  EXPECT_FALSE(registry.KeyExists("SOFTWARE\\Other"));
}

TEST(ParseTaskExportTest, RefusesWhatItCannotTakeOverFaithfully) {
  const std::string head = "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\NVQ\\ScheduledTasks\\T]\n";
  const struct {
    std::string Text;
    const char* Message;
  } cases[] = {
      {"just text\n", "satır 1: kayıt dışa aktarım dosyası değil"},
      {head + "\"A\"=hex(7):00,00\n", "satır 3: desteklenmeyen değer türü 'hex(7)'"},
      {head + "\"A\"=dword:123456789\n", "satır 3: geçersiz dword değeri '123456789'"},
      {head + "\"A\"=hex:0g\n", "satır 3: geçersiz onaltılık bayt '0g'"},
      {head + "\"A\"=\"open\n", "satır 3: kapanmayan tırnak"},
      {head + "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\NVQ\\ScheduledTasks\\T]\n", "satır 3: görev silme satırları aktarılamaz"},
      {head + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\NVQ\\ScheduledTasks\\T\\Sub]\n", "satır 3: görev anahtarlarının alt anahtarları"},
  };
  for (const auto& c : cases) {
    try {
      ParseTaskExport(c.Text);
      ADD_FAILURE() << c.Message;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).find(std::string("Kayıt dışa aktarım dosyası, ") + c.Message), 0u) << e.what();
    }
  }
}

TEST(ParseTaskExportTest, ReadsRegedit4AndHexForms) {
  const std::string text =
      "REGEDIT4\r\n\r\n; comment\r\n[HKLM\\software\\nvq\\scheduledtasks\\Eski]\r\n"
      "\"Period\"=hex(4):1e,00,00,00\r\n\"Title\"=\"Y\xFCk\"\r\n\"Gone\"=-\r\n@=\"default\"\r\n\"Empty\"=hex:\r\n";
  const std::vector<TImportedKey> keys = ParseTaskExport(text);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].Name, "Eski");
  ASSERT_EQ(keys[0].Values.size(), 4u);
  EXPECT_EQ(keys[0].Values[0].Number, 30u);
  EXPECT_EQ(keys[0].Values[1].Text, "Yük") << "windows-1254 text";
  EXPECT_EQ(keys[0].Values[2].Name, "");
  EXPECT_TRUE(keys[0].Values[3].Bytes.empty());
}

}  // namespace
}  // namespace nvq
