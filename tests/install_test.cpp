// The install rules: `cmake --install` lays out exactly what a production installation needs
// (the three programs, the table scripts, an example settings file) and nothing of the
// stand-ins, tests or benchmarks; the example, copied beside the programs, is what they read.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "dispatcher/settings_file.h"
#include "gateway/gateway_settings.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace nvq::test {
namespace {

namespace fs = std::filesystem;

std::set<std::string> FilesBelow(const fs::path& ARoot) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(ARoot))
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), ARoot).string());
  return files;
}

// Every table script of the source tree, but not the stand-in ERP of the embedded default nor
// its sample rows.
std::set<std::string> ShippedSchemaScripts() {
  std::set<std::string> scripts;
  for (const char* family : {"sqlite", "sqlserver"})
    for (const auto& entry : fs::directory_iterator(fs::path(NVQ_SOURCE_DIR) / "schema" / family)) {
      const std::string name = entry.path().filename().string();
      if (entry.path().extension() == ".sql" && name != "erp.sql" && name != "sample_data.sql")
        scripts.insert(std::string("share/nvq/schema/") + family + "/" + name);
    }
  return scripts;
}

TEST(Install, LaysOutTheProgramsTableScriptsAndExampleSettingsOnly) {
  TempFolder prefix;
  const ProgramResult install =
      RunProgram({NVQ_CMAKE_COMMAND, "--install", NVQ_BUILD_DIR, "--prefix", prefix.Path()});
  ASSERT_EQ(install.ExitCode, 0) << install.Stdout << install.Stderr;

  std::set<std::string> expected = ShippedSchemaScripts();
  ASSERT_GE(expected.size(), 3u) << "the table scripts were not found in the source tree";
  expected.insert({"bin/postilla", "bin/postilla-admin", "bin/runvale",
                   "share/nvq/Settings.xml.example"});
  EXPECT_EQ(FilesBelow(prefix.Path()), expected);

  for (const char* program : {"bin/postilla", "bin/postilla-admin", "bin/runvale"}) {
    struct stat info {};
    ASSERT_EQ(::stat(prefix.File(program).c_str(), &info), 0) << program;
    EXPECT_TRUE(S_ISREG(info.st_mode) && (info.st_mode & S_IXOTH)) << program;
  }
}

TEST(Install, TheExampleSettingsCopiedBesideTheProgramsIsRead) {
  TempFolder prefix;
  const ProgramResult install =
      RunProgram({NVQ_CMAKE_COMMAND, "--install", NVQ_BUILD_DIR, "--prefix", prefix.Path()});
  ASSERT_EQ(install.ExitCode, 0) << install.Stdout << install.Stderr;
  const std::string example = prefix.File("share/nvq/Settings.xml.example");

  const IXMLAyarlarType settings = ReadSettingsFile(example);
  EXPECT_FALSE(settings.VeriTabani().Sunucu().empty());
  EXPECT_FALSE(settings.VeriTabani().VeriTabaniAdi().empty());
  EXPECT_EQ(ReadGatewaySettings(settings.Gateway()).Sunucu, "sms.example.com");
  std::vector<std::string> problems;
  RegionalSettingsOf(settings, TRegionalSettings::Turkish(), problems);
  EXPECT_TRUE(problems.empty()) << problems.at(0);

  // The operator's copy, pointed at an embedded control database: the installed tool finds it
  // beside its own program file, whatever the working folder.
  std::string text = ReadFile(example);
  const std::string server = "<Sunucu>" + settings.VeriTabani().Sunucu() + "</Sunucu>";
  ASSERT_NE(text.find(server), std::string::npos);
  text.replace(text.find(server), server.size(), "<Sunucu>sqlite:data</Sunucu>");
  WriteFile(prefix.File("bin/Settings.xml"), text);
  fs::create_directory(prefix.File("bin/data"));
  const std::string admin = prefix.File("bin/postilla-admin");
  const ProgramResult init = RunProgram({admin, "init", "--control"}, {}, "/");
  ASSERT_EQ(init.ExitCode, 0) << init.Stdout << init.Stderr;
  EXPECT_TRUE(FileExists(prefix.File("bin/data/" + settings.VeriTabani().VeriTabaniAdi() + ".db")));
  const ProgramResult list = RunProgram({admin, "db", "list"}, {}, "/");
  EXPECT_EQ(list.ExitCode, 0) << list.Stdout << list.Stderr;
}

}  // namespace
}  // namespace nvq::test
