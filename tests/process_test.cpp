// Starting programs: Windows-rule command-line splitting, the detached start (own
// session, /dev/null streams, nothing else inherited), waiting, and no zombies.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>

#include "platform/process.h"
#include "tests/support/temp_folder.h"

namespace nvq {
namespace {

using test::ReadFile;
using test::TempFolder;

const std::string kChild = std::string(NVQ_BIN_DIR) + "/nvq-test-child";

TEST(SplitCommandLineTest, FollowsTheWindowsRules) {
  using Args = std::vector<std::string>;
  const struct {
    const char* Line;
    Args Expected;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"prog", {"prog"}},
      {"prog ", {"prog"}},
      {"  prog  a\tb  ", {"prog", "a", "b"}},
      {"\"/opt/my app/prog\" x", {"/opt/my app/prog", "x"}},
      {"C:\\dir\\\"x y\"\\p.exe a", {"C:\\dir\\x y\\p.exe", "a"}},  // program: backslashes literal
      {"p \"a b\" c", {"p", "a b", "c"}},
      {"p a\\\\b", {"p", "a\\\\b"}},            // backslashes not before a quote stay
      {"p a\\\"b", {"p", "a\"b"}},              // \" is a literal quote
      {"p a\\\\\"b c\"", {"p", "a\\b c"}},      // 2n backslashes + quote: n backslashes, quote groups
      {"p a\\\\\\\"b", {"p", "a\\\"b"}},        // 2n+1: n backslashes and a literal quote
      {"p \"a\"\"b\"", {"p", "a\"b"}},          // "" inside quotes: one literal quote
      {"p \"\"", {"p", ""}},                    // an empty quoted argument is kept
      {"p \"open end", {"p", "open end"}},
      {"p a\"b c\"d", {"p", "ab cd"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.Line), c.Expected) << c.Line;
}

TEST(FindProgramTest, SearchesThePathOnlyForBareNames) {
  EXPECT_EQ(FindProgram(kChild), kChild);
  EXPECT_FALSE(FindProgram("/nonexistent/prog"));
  const TempFolder folder;
  test::WriteFile(folder.File("plain"), "#!/bin/sh\n");
  chmod(folder.File("plain").c_str(), 0644);
  EXPECT_FALSE(FindProgram(folder.File("plain"))) << "not executable";
  EXPECT_FALSE(FindProgram("/tmp")) << "a folder";
  EXPECT_TRUE(FindProgram("sh").has_value());
  EXPECT_FALSE(FindProgram("no-such-program-anywhere"));
}

class StartProgramTest : public ::testing::Test {
 protected:
  std::string Record() const { return ReadFile(folder_.File("record")); }
  TempFolder folder_;
};

TEST_F(StartProgramTest, StartsDetachedWithArgumentsAndNothingInherited) {
  // A descriptor without close-on-exec must still not reach the program.
  const int leaked = open("/dev/zero", O_RDONLY);
  ASSERT_TRUE(StartDetachedProgram({kChild, folder_.File("record"), "quick", "a b", "\"q\""}, true));
  close(leaked);
  const std::string record = Record();
  EXPECT_NE(record.find("session-leader=yes\nstdin=/dev/null\nstdout=/dev/null\nstderr=/dev/null\nopen-fds=0\n"),
            std::string::npos)
      << record;
  EXPECT_NE(record.find("arg=a b\narg=\"q\"\nend\n"), std::string::npos) << record;
}

TEST_F(StartProgramTest, WaitsForTheEndOnlyWhenAsked) {
  ASSERT_TRUE(StartDetachedProgram({kChild, folder_.File("record"), "sleep:300"}, true));
  EXPECT_NE(Record().find("end\n"), std::string::npos) << "returned before the program ended";

  // Not waited for: the program blocks on a pipe nobody writes until we do.
  const std::string fifo = folder_.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string second = folder_.File("second");
  ASSERT_TRUE(StartDetachedProgram({kChild, second, "fifo:" + fifo}, false));
  EXPECT_EQ(ReadFile(second).find("end\n"), std::string::npos);
  test::WriteFile(fifo, "go\n");
  for (int i = 0; i < 500 && ReadFile(second).find("end\n") == std::string::npos; ++i) usleep(10'000);
  EXPECT_NE(ReadFile(second).find("end\n"), std::string::npos);
}

TEST_F(StartProgramTest, LeavesNoChildOfThisProcessBehind) {
  ASSERT_TRUE(StartDetachedProgram({kChild, folder_.File("record"), "quick"}, false));
  ASSERT_TRUE(StartDetachedProgram({kChild, folder_.File("record"), "quick"}, true));
  EXPECT_FALSE(StartDetachedProgram({"/nonexistent"}, false));
  for (int i = 0; i < 500 && Record().find("end\nstart") == std::string::npos; ++i) usleep(10'000);
  // No zombie and no running child: the one not waited for belongs to init now.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST_F(StartProgramTest, ReportsWhyAProgramCannotStart) {
  const std::string script = folder_.File("not-executable");
  test::WriteFile(script, "#!/bin/sh\n");
  chmod(script.c_str(), 0644);
  // A script saved with Windows line ends names the interpreter "/bin/sh\r".
  const std::string badInterpreter = folder_.File("bad-interpreter");
  test::WriteFile(badInterpreter, "#!/bin/sh\r\nexit 0\r\n");
  chmod(badInterpreter.c_str(), 0755);
  const std::string fifo = folder_.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0700), 0);
  const auto system = [](const std::string& APath, int AError) { return "'" + APath + "': " + std::strerror(AError); };
  const struct {
    std::vector<std::string> Arguments;
    std::string Reason;
    bool Checked;  // ProgramProblem says the same before any start
  } cases[] = {
      {{}, "program adı boş", false},
      {{""}, "program adı boş", true},
      {{"/nonexistent/program"}, system("/nonexistent/program", ENOENT), true},
      {{script}, system(script, EACCES), true},
      {{folder_.Path()}, system(folder_.Path(), EISDIR), true},
      {{fifo}, "'" + fifo + "': düzenli bir dosya değil", true},
      {{"no-such-program-anywhere"}, "'no-such-program-anywhere' PATH üzerinde bulunamadı (PATH=", true},
      // Only the start itself finds this one out.
      {{badInterpreter}, system(badInterpreter, ENOENT) + " (dosya var; \"#!\" satırındaki yorumlayıcı bulunamadı)", false},
  };
  for (const auto& c : cases) {
    for (const bool wait : {false, true}) {
      const TProgramStart start = StartDetachedProgram(c.Arguments, wait);
      EXPECT_FALSE(start);
      EXPECT_EQ(start.Failure.substr(0, c.Reason.size()), c.Reason);
    }
    if (c.Checked) {
      EXPECT_EQ(ProgramProblem(c.Arguments[0]).value_or("").substr(0, c.Reason.size()), c.Reason);
    }
  }
  EXPECT_EQ(ProgramProblem(kChild), std::nullopt);
  EXPECT_EQ(ProgramProblem("sh"), std::nullopt);
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

TEST(RunProgramAndWaitTest, GivesTheExitStatus) {
  EXPECT_EQ(RunProgramAndWait({"sh", "-c", "exit 3"}), 3);
  EXPECT_EQ(RunProgramAndWait({"true"}), 0);
  EXPECT_THROW(RunProgramAndWait({"no-such-program-anywhere"}), std::runtime_error);
}

}  // namespace
}  // namespace nvq
