// README's first-install walk-through, run command by command as an operator would type it,
// against a scratch installation: the commands are read from README itself, so the text and
// the programs cannot drift apart.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "admin/svg_chart.h"
#include "tests/support/child_process.h"
#include "tests/support/gateway_sim_process.h"
#include "tests/support/rendered_picture.h"
#include "tests/support/temp_folder.h"

namespace nvq::test {
namespace {

// The shell commands of the first ```sh block under AHeading: comment and blank lines
// dropped, lines ending in '\' joined with the next, a here-document kept with its lines. A
// command may end in a comment ("# exit status 1") that says how it ends when not with 0.
std::vector<std::string> WalkThroughCommands(const std::string& AReadme, const std::string& AHeading) {
  const size_t section = AReadme.find("\n" + AHeading + "\n");
  if (section == std::string::npos) return {};
  const size_t open = AReadme.find("```sh\n", section);
  const size_t close = AReadme.find("\n```", open);
  if (open == std::string::npos || close == std::string::npos) return {};
  std::istringstream block(AReadme.substr(open + 6, close - open - 6));
  std::vector<std::string> commands;
  std::string command, line, hereEnd;
  while (std::getline(block, line)) {
    if (!hereEnd.empty()) {
      command += "\n" + line;
      if (line == hereEnd) {
        commands.push_back(command);
        command.clear();
        hereEnd.clear();
      }
      continue;
    }
    if (command.empty() && (line.empty() || line[0] == '#')) continue;
    const bool continued = !line.empty() && line.back() == '\\';
    command += continued ? line.substr(0, line.size() - 1) : line;
    if (continued) continue;
    if (const size_t here = command.find("<<'"); here != std::string::npos) {
      hereEnd = command.substr(here + 3, command.find('\'', here + 3) - here - 3);
      continue;
    }
    commands.push_back(command);
    command.clear();
  }
  return commands;
}

void ReplaceAll(std::string& AText, const std::string& AFrom, const std::string& ATo) {
  for (size_t at = AText.find(AFrom); at != std::string::npos; at = AText.find(AFrom, at + ATo.size()))
    AText.replace(at, AFrom.size(), ATo);
}

TEST(FirstInstall, EveryCommandOfTheReadmeWalkThroughWorks) {
  const std::vector<std::string> commands =
      WalkThroughCommands(ReadFile(std::string(NVQ_SOURCE_DIR) + "/README.md"),
                          "## First install: from an empty machine to a scheduled installation");
  ASSERT_GE(commands.size(), 15u) << "the walk-through was not found in README.md";

  TempFolder scratch;
  const std::string prefix = scratch.File("opt/nvq"), logs = scratch.File("var/log/nvq");
  GatewaySimProcess sim({"--account", "magaza:gizli"});
  const TEnvironment environment = WithFakeClock(
      "2026-12-16 10:00:00", {{"LANG", "tr_TR.UTF-8"}, {"LC_ALL", ""}, {"NVQ_LOG_DIR", ""},
                              {"NVQ_REGISTRY_DIR", scratch.File("registry")},
                              {"NVQ_SYSTEMD_UNIT_DIR", scratch.File("units")}});
  const bool systemdRuns = std::filesystem::is_directory("/run/systemd/system");

  std::string exports;  // what earlier lines exported, for each later command's shell
  std::map<std::string, ProgramResult> results;
  for (std::string command : commands) {
    if (command.rfind("sudo ", 0) == 0) command = command.substr(5);
    // Starting the service needs a system's systemd; installing it here writes the unit only.
    if (command.rfind("systemctl ", 0) == 0) continue;
    if (systemdRuns && command.find("/INSTALL") != std::string::npos) continue;
    ReplaceAll(command, "/opt/nvq", prefix);
    ReplaceAll(command, "/var/log/nvq", logs);
    ReplaceAll(command, "127.0.0.1:8080", sim.HostPort());
    ReplaceAll(command, "cmake --install build", std::string(NVQ_CMAKE_COMMAND) + " --install " + NVQ_BUILD_DIR);
    // A command README says ends otherwise ("# exit status N") must end so.
    int expected = 0;
    if (const size_t note = command.rfind("# exit status "); note != std::string::npos)
      expected = std::stoi(command.substr(note + 14));
    const ProgramResult result = RunProgram({"/bin/sh", "-c", exports + command}, environment, scratch.Path());
    EXPECT_EQ(result.ExitCode, expected) << command << "\n" << result.Stdout << result.Stderr;
    if (command.rfind("export ", 0) == 0) exports += command + "\n";
    results[command.substr(0, command.find(' ', command.find(' ') + 1))] = result;
  }

  // The sample customer's birthday is shown, queued and sent once.
  EXPECT_NE(results["postilla-admin preview"].Stdout.find("Sayın Ayşe Örnek, doğum gününüz kutlu olsun"),
            std::string::npos)
      << results["postilla-admin preview"].Stdout;
  size_t sent = 0;
  for (const SimMessage& message : sim.State().messages)
    sent += message.text == "Sayın Ayşe Örnek, doğum gününüz kutlu olsun" ? 1 : 0;
  EXPECT_EQ(sent, 1u);
  // The run wrote its log where Settings.xml says, and status found it there.
  EXPECT_TRUE(FileExists(logs + "/Postilla.log"));
  const nlohmann::json status = nlohmann::json::parse(results["postilla-admin status"].Stdout, nullptr, false);
  ASSERT_FALSE(status.is_discarded()) << results["postilla-admin status"].Stdout;
  EXPECT_EQ(status["sonuc"], "tamam") << status.dump(2);
  EXPECT_EQ(status["son_calisma"]["dosya"], logs + "/Postilla.log");
  // The chart, rendered under the Turkish locale, has today's bar.
  const TPicture chart = Rendered(scratch.File("son-hafta.svg"), scratch.Path(), "tr_TR.UTF-8");
  const admin::TChartLayout layout(7, 1);
  EXPECT_NE(chart.ColorAt(layout.BarX(6) + admin::TChartLayout::kBarWidth / 2.0, layout.Y(0.5)), "#ffffff");
  // The service's unit carries the locale and leaves the log folder to Settings.xml; the task
  // starts the installed postilla.
  if (!systemdRuns) {
    const std::string unit = ReadFile(scratch.File("units/NvqAppLaunchService.service"));
    EXPECT_NE(unit.find("Environment=\"LANG=tr_TR.UTF-8\""), std::string::npos) << unit;
    EXPECT_EQ(unit.find("NVQ_LOG_DIR"), std::string::npos) << unit;
  }
  const ProgramResult tasks =
      RunProgram({prefix + "/bin/runvale", "task", "list"}, environment, scratch.Path());
  EXPECT_NE(tasks.Stdout.find(prefix + "/bin/postilla"), std::string::npos) << tasks.Stdout;
}

}  // namespace
}  // namespace nvq::test
