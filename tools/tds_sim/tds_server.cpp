// Options, help text and the shared record of the TDS stand-in.
#include "tools/tds_sim/tds_server.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <regex>
#include <stdexcept>

#include "platform/text.h"

namespace nvq::tds {

// Reads the command line into TSimOptions, holds the help text and keeps the request record that
// the sessions share. The options are parsed first and handed to TServer, which opens the record
// file and gives the rules path to its rule table. Sessions then call Record from their own
// connections; one lock covers both the numbering and the writing, so the order of the lines in
// the file is the order of their "seq" values.
TSimOptions ParseSimOptions(const std::vector<std::string>& AArguments) {
  TSimOptions options;
  for (size_t i = 0; i < AArguments.size(); ++i) {
    const std::string& option = AArguments[i];
    if (option == "--help" || option == "-h") {
      options.Help = true;
      continue;
    }
    // The name is checked before the value, so an unknown option in last place is reported as
    // unknown and not as lacking a value. An option added to the chain below has to be listed here
    // too.
    static const std::set<std::string> kWithValue = {"--port",    "--host",     "--record", "--rules",
                                                     "--account", "--database", "--clock"};
    if (!kWithValue.count(option)) throw std::invalid_argument("unknown option " + option + " (see --help)");
    if (i + 1 >= AArguments.size()) throw std::invalid_argument(option + " wants a value");
    // Moves past the value, so the loop does not take it for an option. The value is used as it
    // stands, even if it begins with dashes.
    const std::string& value = AArguments[++i];
    if (option == "--port") {
      long long port = 0;
      // The parse goes into a long long and the range is checked there, so 70000 is refused here
      // instead of being cut down by the cast.
      if (!ParseInt64(value, port) || port < 0 || port > 65535)
        throw std::invalid_argument("--port wants a number from 0 to 65535, not '" + value + "'");
      options.Port = static_cast<int>(port);
    } else if (option == "--host") {
      options.Host = value;
    } else if (option == "--record") {
      options.RecordPath = value;
    } else if (option == "--rules") {
      options.RulesPath = value;
    } else if (option == "--account") {
      // The first colon divides the two, so a password may hold colons: "sa:a:b" gives user sa and
      // password a:b. An empty password is accepted, an empty user name is not. Naming a user
      // twice keeps the later password.
      const size_t colon = value.find(':');
      if (colon == std::string::npos || colon == 0)
        throw std::invalid_argument("an account is written user:password, not '" + value + "'");
      options.Accounts[value.substr(0, colon)] = value.substr(colon + 1);
    } else if (option == "--database") {
      options.Databases.insert(value);
    } else if (option == "--clock") {
      // All parts need their full width: "2026-01-01 12:00:00.000" passes, while "2026-1-1 12:00"
      // is refused.
      static const std::regex form(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}$)");
      if (!std::regex_match(value, form))
        throw std::invalid_argument("--clock wants YYYY-MM-DD HH:MM:SS.mmm, not '" + value + "'");
      options.Clock = value;
    }
  }
  return options;
}

// The raw string needs its own delimiter because the text contains a parenthesis followed by a
// quote, as in "nvarchar(50)", which would end a plain raw string early.
std::string HelpText() {
  return R"HELP(nvq-tds-sim: a stand-in for SQL Server that speaks TDS 7.1-7.4 without encryption,
answers from a rule table, and records every request as one JSON line. It executes no SQL.

  --port N          port to listen on (0: a free one; the first line printed is
                    "listening on HOST:PORT")
  --host ADDRESS    address to listen on (default 127.0.0.1)
  --record FILE     write each request as a JSON line to FILE (emptied at start)
  --rules FILE      rule table (JSON), read again whenever the file changes
  --account U:P     accept only these SQL logins (repeatable; default: any)
  --database NAME   only these databases exist (repeatable; default: any)
  --clock TIME      what GETDATE() answers, YYYY-MM-DD HH:MM:SS.mmm
                    (default 2026-01-01 12:00:00.000)

Rule table: a JSON array; the first rule whose "match" (a case-insensitive regular
expression) is found in a statement, and whose "times" are not used up, answers it:
  {"match": "SELECT .* FROM tbQZNListe",
   "columns": [{"name": "id", "type": "bigint"}, {"name": "gsm", "type": "nvarchar(50)"}],
   "rows": [[1, "05321234567"]]}
  {"match": "^UPDATE", "rowcount": 0}
  {"match": "^UPDATE", "error": {"number": 1222, "message": "Lock request time out period
   exceeded.", "class": 16, "state": 56, "abort": "statement|batch|transaction"}, "times": 1}
  {"match": "^INSERT", "rowcount": 1, "identity": null}     (SCOPE_IDENTITY() afterwards)
  {"match": "WAITFOR", "hang": true, "hang_seconds": 30}     (no answer until the client
   cancels; the connection is closed after hang_seconds)
  "results": [{"rowcount": 1}, {"columns": [...], "rows": [...]}] gives several results.
Column types: int bigint smallint tinyint bit float money decimal(p,s) numeric(p,s)
nvarchar(n|max) varchar(n) datetime datetime2(s) date.

Statements a rule does not answer: transaction statements (BEGIN/COMMIT/ROLLBACK/SAVE
TRAN, IF @@TRANCOUNT > 0 ...), SET, USE, DECLARE of a variable, SELECT of @@VERSION, @@SPID, @@TRANCOUNT,
DB_NAME(), SERVERPROPERTY(...), SCOPE_IDENTITY(), GETDATE(); INSERT/UPDATE/DELETE count
one row (an INSERT one per VALUES row). Anything else is answered with error 50000.
Batches are cut into statements at ';'. RPC: sp_executesql, sp_prepare, sp_prepexec,
sp_execute, sp_unprepare; transaction manager requests begin, commit, rollback, save.

Record: one JSON object a line, written before the answer goes out, each with "seq" (from
1) and "conn" (the connection, from 1) and "kind":
  prelogin   version, encryption (the client's wish), instance, mars
  login      user, database, tds_version, packet_size, app, host, library, features,
             accepted, refusal (never the password)
  batch      sql
  rpc        proc ("sp_prepexec" ...), proc_id, params (every parameter: name, output,
             type (TDS name: NVARCHAR, INTN, DATETIME2N ...), type_id, max_length ("max"
             for the (max) types), precision, scale, null, length, chars, value), and for
             the statement procedures sql, decl ("@P1 NVARCHAR(4000),..."), values (the
             parameters after the procedure's own), handle; batched (0, 1, ...) when the
             driver sent several calls in one message
  tm         request (begin, commit, rollback, save ...), name, isolation, begin_after
  attention  running (whether a statement was still running)
  malformed  error (the connection was closed)
  disconnect open_transaction; hang_expired; internal_error
Requests also carry txn (the transaction descriptor the client sent), outstanding,
in_transaction (the server's view), stale_txn when the two differ, dateformat (what SET
DATEFORMAT of the session set before the request, e.g. "dmy"), and answers (how each
statement was answered: "rule N", "insert", "select", "error 1222" ...).
)HELP";
}

// AOptions is moved from first, so the rule table takes its path from FOptions. This relies on
// FOptions being declared before FRules in the class, since members are initialised in that order.
TServer::TServer(TSimOptions AOptions) : FOptions(std::move(AOptions)), FRules(FOptions.RulesPath) {
  if (FOptions.RecordPath.empty()) return;
  // O_TRUNC empties what an earlier run left. O_APPEND puts each write at the current end of the
  // file, so lines still land correctly if a test empties the file while the server runs.
  FRecordFd = open(FOptions.RecordPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  if (FRecordFd < 0)
    throw std::runtime_error("cannot write " + FOptions.RecordPath + ": " + std::strerror(errno));
}

// The descriptor stays -1 when no record was asked for, and then there is nothing to close.
TServer::~TServer() {
  if (FRecordFd >= 0) close(FRecordFd);
}

// Takes the entry by value because it adds a field of its own. Without a record file it returns
// before the lock and the sequence number stays as it is.
void TServer::Record(nlohmann::json AEntry) {
  if (FRecordFd < 0) return;
  std::lock_guard lock(FRecordLock);
  AEntry["seq"] = ++FSequence;
  // Invalid UTF-8 from a hostile client is kept visible instead of failing the record.
  const std::string line = AEntry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  // write may take only part of the line, so the loop goes on from the first byte not yet written.
  // A signal that interrupts it before any byte is written is simply retried.
  for (size_t written = 0; written < line.size();) {
    const ssize_t n = write(FRecordFd, line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a full disk loses the record, never the answer
    written += static_cast<size_t>(n);
  }
}

}  // namespace nvq::tds
