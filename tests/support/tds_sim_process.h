// TdsSimProcess: the real nvq-tds-sim (the SQL Server stand-in) as a child process on a free
// loopback port, for the wire suites and the request-count benchmark: its rule table is set
// from JSON, its record of requests read back as JSON, and FreeTDS reaches it through the
// ODBC backend with a configuration of the test's own (never /etc/freetds).
// Header-only so that the benchmarks, which link no test support, use the same code.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/connection.h"
#include "tests/support/stand_in_process.h"

namespace nvq::test {

class TdsSimProcess {
 public:
  // The SQL login the stand-in accepts; the password holds characters a connection string
  // must quote.
  static constexpr const char* kLogin = "nvq";
  static constexpr const char* kPassword = "Gizli;Parola{42";
  static constexpr const char* kDatabase = "Magaza";

  // Starts the stand-in accepting kLogin/kPassword and the database kDatabase, with AOptions
  // added (e.g. "--clock", ...). Points FreeTDS at a configuration file of its own.
  explicit TdsSimProcess(const std::vector<std::string>& AOptions = {})
      : FFolder(MakeFolder()), FProcess("nvq-tds-sim", Options(FFolder, AOptions)) {
    // FreeTDS reads the file named here instead of /etc/freetds/freetds.conf.
    std::ofstream(FFolder + "/freetds.conf") << "[global]\n\ttds version = 7.4\n";
    setenv("FREETDSCONF", (FFolder + "/freetds.conf").c_str(), 1);
  }
  ~TdsSimProcess() {
    FProcess.Stop();
    std::error_code ignored;
    std::filesystem::remove_all(FFolder, ignored);
  }
  TdsSimProcess(const TdsSimProcess&) = delete;
  TdsSimProcess& operator=(const TdsSimProcess&) = delete;

  int Port() const { return FProcess.Port(); }

  // Settings that reach the stand-in through an "odbc:" connection string naming FreeTDS.
  db::ConnectionSettings OdbcSettings() const {
    return Account("odbc:Driver={FreeTDS};Server=127.0.0.1;Port=" + std::to_string(Port()) +
                   ";TDS_Version=7.4");
  }
  // Settings in the SQL Server form ("host,port"): the backend picks the driver and builds
  // the connection string itself.
  db::ConnectionSettings SqlServerSettings() const {
    return Account("127.0.0.1," + std::to_string(Port()));
  }

  // Replaces the rule table (see nvq-tds-sim --help); the stand-in reads it at its next
  // request.
  void SetRules(const nlohmann::json& ARules) const {
    const std::string path = FFolder + "/rules.json";
    {
      std::ofstream(path + ".new") << ARules.dump();
    }
    std::filesystem::rename(path + ".new", path);
  }

  // Every record so far, oldest first.
  std::vector<nlohmann::json> Records() const {
    std::vector<nlohmann::json> records;
    std::ifstream file(FFolder + "/requests.jsonl");
    std::string line;
    while (std::getline(file, line))
      if (!line.empty()) records.push_back(nlohmann::json::parse(line));
    return records;
  }
  // The requests (SQL batches, RPC calls, transaction manager requests) recorded after the
  // first AFrom records.
  std::vector<nlohmann::json> Requests(size_t AFrom = 0) const {
    std::vector<nlohmann::json> requests;
    const std::vector<nlohmann::json> records = Records();
    for (size_t i = AFrom; i < records.size(); ++i) {
      const std::string kind = records[i].value("kind", "");
      if (kind == "batch" || kind == "rpc" || kind == "tm") requests.push_back(records[i]);
    }
    return requests;
  }
  // The number of records so far, to read only what follows with Requests(mark).
  size_t Mark() const { return Records().size(); }

  void Stop() { FProcess.Stop(); }

 private:
  static std::string MakeFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/nvq-tds-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder for nvq-tds-sim");
    return pattern;
  }
  static std::vector<std::string> Options(const std::string& AFolder,
                                          const std::vector<std::string>& AExtra) {
    std::vector<std::string> options = {"--record", AFolder + "/requests.jsonl",
                                        "--rules", AFolder + "/rules.json",
                                        "--account", std::string(kLogin) + ":" + kPassword,
                                        "--database", kDatabase};
    options.insert(options.end(), AExtra.begin(), AExtra.end());
    return options;
  }
  static db::ConnectionSettings Account(const std::string& AServer) {
    db::ConnectionSettings settings;
    settings.provider = "SQLOLEDB";
    settings.server = AServer;
    settings.login = kLogin;
    settings.password = kPassword;
    settings.database = kDatabase;
    return settings;
  }

  std::string FFolder;
  StandInProcess FProcess;
};

}  // namespace nvq::test
