// Option parsing and the help text of the gateway stand-in.
#include "tools/gateway_sim/sim_options.h"

#include <fstream>

#include "platform/text.h"

namespace nvq::sim {

// Turns the command line into a TSimOptions and keeps the table of simulated misbehaviours.
// ParseSimOptions walks the arguments once, sends each value through a small parser that checks
// its range, and offers whatever it does not recognise to TMisbehaviour::Add, which decides
// whether it is a misbehaviour flag or an unknown option. Bad input surfaces as
// std::invalid_argument with a text meant for the user. The operation names below serve both as
// the default scope of a flag given without an operation and as the list a given operation is
// checked against.
const std::vector<std::string> kUsedOperations = {"ApiLogin", "SendBulkSMS", "Report"};

namespace {

// Names are held without dashes, the form in which Add stores them and Has looks them up. The
// spelling must match the strings passed to Has exactly: a name absent from this set can never be
// switched on, because Add turns it down.
const std::set<std::string> kMisbehaviours = {
    "refuse-login", "rtcd-zero",   "soap-fault",    "http-500",    "bad-envelope", "malformed",
    "no-result",    "no-rsp-list", "duplicate-eid", "unknown-eid", "bad-eid",      "delay",
    "huge-answer", "echo-fault",  "hang-up"};

// The value is parsed as 64 bits and checked before it is narrowed, so 70000 is refused rather
// than wrapped into another port.
int ParsePort(const std::string& AText) {
  long long value = 0;
  if (!ParseInt64(AText, value) || value < 0 || value > 65535)
    throw std::invalid_argument("--port wants a number from 0 to 65535, not '" + AText + "'");
  return static_cast<int>(value);
}

// Shared by several options, hence AOption, which puts the right name into the message. The upper
// bound fits an int, so the cast cannot lose anything.
int ParseCount(const std::string& AOption, const std::string& AText) {
  long long value = 0;
  if (!ParseInt64(AText, value) || value < 0 || value > 86'400'000)
    throw std::invalid_argument(AOption + " wants a whole number of 0 or more, not '" + AText + "'");
  return static_cast<int>(value);
}

// The cap of 2^62 leaves as much room again below the int64_t maximum, so adding the count of
// stored messages to the first id does not overflow.
int64_t ParseId(const std::string& AText) {
  long long value = 0;
  if (!ParseInt64(AText, value) || value < 1 || value > (1LL << 62))
    throw std::invalid_argument("--first-message-id wants a positive whole number, not '" + AText + "'");
  return value;
}

void AddAccount(const std::string& AText, TSimOptions& AOptions) {
  // The first colon separates, so a password may contain colons: "ann:a:b" gives user "ann" and
  // password "a:b". "ann:" is accepted with an empty password, while ":x" is refused for its empty
  // user.
  const size_t colon = AText.find(':');
  if (colon == std::string::npos || colon == 0)
    throw std::invalid_argument("an account is written user:password, not '" + AText + "'");
  // Assignment rather than insertion: when a user is given twice, the later password wins.
  AOptions.Accounts[AText.substr(0, colon)] = AText.substr(colon + 1);
}

// Returns at least one element, even for an empty text, and SendBulkSMS relies on that when it
// takes an index modulo the number of codes. Empty fields and blanks are kept: "PND,,EXP" gives
// three codes, the middle one empty.
std::vector<std::string> SplitCodes(const std::string& AText) {
  std::vector<std::string> codes;
  size_t start = 0;
  while (true) {
    const size_t comma = AText.find(',', start);
    // When no comma is left, comma is npos and the count is far larger than the rest of the text.
    // substr clips it, so the last code runs to the end.
    codes.push_back(AText.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return codes;
}

}  // namespace

bool TMisbehaviour::Add(const std::string& AFlag) {
  // rfind with position 0 can match only at the start, which makes it a prefix test. The dashes
  // are optional, so "soap-fault" and "--soap-fault" mean the same.
  std::string flag = AFlag.rfind("--", 0) == 0 ? AFlag.substr(2) : AFlag;
  std::string operation;
  // "--soap-fault=Report" splits into the flag "soap-fault" and the operation "Report".
  if (const size_t equals = flag.find('='); equals != std::string::npos) {
    operation = flag.substr(equals + 1);
    flag.resize(equals);
  }
  // This test comes before FModes[flag], which would create an entry for any name. False tells
  // ParseSimOptions that the argument is no option at all.
  if (!kMisbehaviours.count(flag)) return false;
  std::set<std::string>& operations = FModes[flag];
  // No operation means all of them, and "--delay=" counts as "--delay" because its operation is
  // empty too.
  if (operation.empty()) {
    operations.insert(kUsedOperations.begin(), kUsedOperations.end());
    return true;
  }
  bool known = false;
  for (const std::string& used : kUsedOperations) known = known || used == operation;
  if (!known)
    throw std::invalid_argument("--" + flag + ": unknown operation '" + operation +
                                "' (ApiLogin, SendBulkSMS or Report)");
  // Flags add up: "--delay=Report" followed by "--delay=ApiLogin" delays both operations, and
  // repeating one changes nothing.
  operations.insert(operation);
  return true;
}

// AName is compared without dashes. find is used because operator[] would insert an entry and is
// not available on a const map.
bool TMisbehaviour::Has(const std::string& AName, const std::string& AOperation) const {
  const auto found = FModes.find(AName);
  return found != FModes.end() && found->second.count(AOperation);
}

void LoadAccountsFile(const std::string& APath, TSimOptions& AOptions) {
  std::ifstream file(APath);
  if (!file) throw std::invalid_argument("cannot read the accounts file " + APath);
  std::string line;
  while (std::getline(file, line)) {
    // Trimming comes first, so an indented '#' still starts a comment line and a line of blanks is
    // skipped. A '#' further along is ordinary text and may be part of a password.
    line = Trim(line);
    if (!line.empty() && line[0] != '#') AddAccount(line, AOptions);
  }
}

// Options that fill a collection of accounts or refused numbers add up over repeated use; for the
// other valued options the last one wins. The order matters only for such repeats.
TSimOptions ParseSimOptions(const std::vector<std::string>& AArguments) {
  TSimOptions options;
  for (size_t i = 0; i < AArguments.size(); ++i) {
    std::string name = AArguments[i];
    std::string value;
    bool hasValue = false;
    // Only names with leading dashes are split at the first '='. "--account=ann:a=b" therefore
    // yields the name "--account" and the value "ann:a=b".
    if (const size_t equals = name.find('='); equals != std::string::npos && name.rfind("--", 0) == 0) {
      value = name.substr(equals + 1);
      name.resize(equals);
      hasValue = true;
    }
    // Options that always take a value accept "--name value" and "--name=value".
    auto take = [&]() -> const std::string& {
      // A value written after '=' is used even if it is empty. Otherwise the next argument is
      // consumed whatever it looks like, and advancing i keeps the loop from reading it again as
      // an option.
      if (!hasValue) {
        if (i + 1 >= AArguments.size()) throw std::invalid_argument(name + " needs a value");
        value = AArguments[++i];
      }
      return value;
    };
    // Help is only noted here and parsing goes on, so a bad option after it still throws. The last
    // branch hands over the untouched argument, since name has lost its "=OPERATION" by then. A
    // misbehaviour never calls take, so its operation must follow '=': in "--delay Report" the
    // second word is refused as an unknown option.
    if (name == "--help" || name == "-h") options.Help = true;
    else if (name == "--host") options.Host = take();
    else if (name == "--port") options.Port = ParsePort(take());
    else if (name == "--namespace") options.Namespace = take();
    else if (name == "--account") AddAccount(take(), options);
    else if (name == "--accounts") LoadAccountsFile(take(), options);
    else if (name == "--refuse-number") options.RefusedNumbers.insert(take());
    else if (name == "--report-codes") options.ReportCodes = SplitCodes(take());
    else if (name == "--report-delay") options.ReportDelay = ParseCount(name, take());
    else if (name == "--delay-ms") options.DelayMs = ParseCount(name, take());
    else if (name == "--first-message-id") options.FirstMessageId = ParseId(take());
    else if (name == "--answer-charset") options.AnswerCharset = take();
    else if (name == "--huge-answer-mb") options.HugeAnswerMb = ParseCount(name, take());
    else if (name == "--tls-cert") options.TlsCert = take();
    else if (name == "--tls-key") options.TlsKey = take();
    else if (!options.Misbehaviour.Add(AArguments[i]))
      throw std::invalid_argument("unknown option " + AArguments[i] + " (see --help)");
  }
  // Checked after the loop so that the two options may come in either order. The comparison is
  // true when exactly one of them is set.
  if (options.TlsCert.empty() != options.TlsKey.empty())
    throw std::invalid_argument("--tls-cert and --tls-key go together");
  return options;
}

std::string HelpText() {
  // A raw string, printed exactly as laid out here; it ends at the first closing parenthesis
  // followed by a double quote, so the text must not contain that pair. The defaults it quotes,
  // such as 5000 for --delay-ms, are plain text and have to be changed together with the
  // initialisers in TSimOptions, as the list of misbehaviours has to follow kMisbehaviours.
  return R"(nvq-gateway-sim: a local stand-in for the SMS gateway's SOAP 1.2 service,
for the demo, the tests and the benchmarks. Not part of postilla.

Usage: nvq-gateway-sim [OPTIONS]

The first line on standard output is always "listening on HOST:PORT".
It serves, at /Quendrix/4.4/API/ApiService.asmx:
  GET  ?WSDL      the service description (service ApiService, port ApiServiceSoap12)
  POST            SOAP 1.2 calls: ApiLogin, SendBulkSMS, Report; the other four
                  operations (SendOtpSMS, CancelSMS, SendWap, SendEML) answer a SOAP fault.
It is as strict as a real gateway: the Content-Type must be application/soap+xml with an
action parameter that is the namespace followed by the operation; a SOAPAction header is
refused (SOAP 1.2 carries the action in the Content-Type); the envelope and the document
it carries must be well-formed XML 1.0 (characters XML forbids, references to them and
invalid UTF-8 included) without a document type declaration; the operation element must be
in the namespace; a login token serves exactly one call. Refusals are SOAP 1.2 Sender
faults with HTTP 400.

Where and how:
  --host ADDR           address to listen on (default 127.0.0.1, loopback only)
  --port N              port; 0 (the default) picks a free one
  --namespace URI       service namespace (default http://tempuri.org/)
  --account USER:PASS   an account that may log in (repeatable)
  --accounts FILE       accounts from a file, one USER:PASS a line, '#' comments
                        With no account configured every login is accepted.
  --refuse-number GSM   messages to this number get a negative message id (repeatable)
  --report-codes LIST   comma-separated status codes handed to accepted messages in
                        turn (default OPN), e.g. PND,opn,XYZ,EXP
  --report-delay N      a message is left out of the first N report requests that ask
                        about it (default 0: reported at the first one)
  --delay-ms N          how long --delay holds an answer (default 5000)
  --first-message-id N  the message id of the first accepted message (default 1); ids go
                        beyond 32 bits when N does
  --answer-charset CS   answers written in CS (utf-16, windows-1254 ...) without a
                        declaration, the charset named only in the HTTP Content-Type
  --huge-answer-mb N    how many MiB --huge-answer adds to an answer (default 100)
  --tls-cert FILE       serve https with this certificate (PEM) ...
  --tls-key FILE        ... and its private key (PEM)
  --help                this text

Connections are kept open between calls (up to 120 s idle, any number of requests), as a
real gateway's web server keeps them.

Misbehaviours, each for every operation or only for the one given as =OPERATION
(ApiLogin, SendBulkSMS or Report):
  --refuse-login        logins answer RTCD -1
  --rtcd-zero[=OP]      answers carry RTCD 0 (a login still hands out its token)
  --soap-fault[=OP]     a SOAP 1.2 fault with HTTP 500; the call is not carried out
  --http-500[=OP]       a bare HTTP 500; the call is not carried out
  --bad-envelope[=OP]   HTTP 200 with a body that is not XML; not carried out
  --malformed[=OP]      carried out, but the answer document is not well-formed XML
  --no-result[=OP]      carried out, but the envelope lacks the result element
  --no-rsp-list[=OP]    carried out, but the answer has no RSP_LIST
  --duplicate-eid[=OP]  every answer item comes twice, the second with another text
  --unknown-eid[=OP]    an extra answer item for an EID that was never sent
  --bad-eid[=OP]        an extra first answer item whose EID is not a number
  --delay[=OP]          the answer is held back for --delay-ms (the call is carried out)
  --echo-fault[=OP]     a SOAP 1.2 fault (HTTP 500) whose reason repeats the document
                        received, as some gateways do; the call is not carried out
  --huge-answer[=OP]    carried out, but the answer envelope is padded with --huge-answer-mb
                        MiB of blanks, streamed without being held in memory
  --hang-up[=OP]        a call that comes over a kept connection (not the first on it) is
                        carried out, then the connection is closed with no answer at all

Inspection and control (for tests), on the same port:
  GET|POST /sim/state   the state as XML: counters (logins, refused logins, connections
                        that carried service calls), every request (operation, target,
                        Content-Type, SOAPAction header, data document) and every accepted
                        message with its delivery state
  POST /sim/control     body: misbehaviour flags, one per line, replacing the current
                        ones (an empty body makes the stand-in behave again)
)";
}

}  // namespace nvq::sim
