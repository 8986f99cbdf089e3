// Process start with fork and execve. Between fork and exec the child only makes
// async-signal-safe calls: the daemon has several threads, and anything else (malloc,
// locks) could deadlock in the child. The program is therefore found before the fork.
#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace nvq {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// "'path': " and the system's text for AError, in the language of the locale.
std::string SystemProblem(const std::string& APath, int AError) {
  char buffer[256];
  return "'" + APath + "': " + strerror_r(AError, buffer, sizeof buffer);
}

bool IsExecutableFile(const std::string& APath) {
  struct stat st {};
  return stat(APath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(APath.c_str(), X_OK) == 0;
}

struct TChildOptions {
  bool NewSession;
  bool NullStreams;
};

// Runs in the forked child: prepares the process and executes the program. On failure
// the errno travels back through AErrorFd, which exec closes on success.
[[noreturn]] void ExecuteInChild(const char* APath, char* const* AArgv, char* const* AEnvp, int AErrorFd,
                                 TChildOptions AOptions) {
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &defaultAction, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (AOptions.NewSession) setsid();
  if (AOptions.NullStreams) {
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) {
      const int error = errno;
      (void)!write(AErrorFd, &error, sizeof error);
      _exit(127);
    }
    if (null > 2) close(null);
  }
  // Nothing the daemon holds open (the log, the store) reaches the program.
  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
    for (int fd = 3; fd < 65536; ++fd)
      if (fd != AErrorFd) close(fd);
  execve(APath, AArgv, AEnvp);
  const int error = errno;
  (void)!write(AErrorFd, &error, sizeof error);
  _exit(127);
}

void WaitForExit(pid_t APid, int* AStatus) {
  while (waitpid(APid, AStatus, 0) < 0 && errno == EINTR) {
  }
}

// Reads the child's report: 0 when exec succeeded (the pipe closed empty), else errno.
int ReadExecError(int AFd) {
  int error = 0;
  ssize_t n;
  do {
    n = read(AFd, &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  close(AFd);
  return n == static_cast<ssize_t>(sizeof error) ? error : 0;
}

// Launches the program; returns its pid (or the intermediate's pid when ADoubleFork) and
// the exec error, 0 on success. Throws when no process could be created at all.
struct TLaunch {
  pid_t Pid;
  int Error;
};

TLaunch Launch(const std::string& APath, const std::vector<std::string>& AArguments, char* const* AEnvp,
               TChildOptions AOptions, bool ADoubleFork) {
  std::vector<char*> argv;
  for (const std::string& argument : AArguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return {-1, errno};
  const pid_t pid = fork();
  if (pid < 0) {
    const int error = errno;
    close(pipeFds[0]);
    close(pipeFds[1]);
    return {-1, error};
  }
  if (pid == 0) {
    close(pipeFds[0]);
    if (!ADoubleFork) ExecuteInChild(APath.c_str(), argv.data(), AEnvp, pipeFds[1], AOptions);
    // The intermediate ends at once; the grandchild is adopted by init (or the
    // service manager), which reaps it when it ends.
    const pid_t grandchild = fork();
    if (grandchild == 0) ExecuteInChild(APath.c_str(), argv.data(), AEnvp, pipeFds[1], AOptions);
    if (grandchild < 0) {
      const int error = errno;
      (void)!write(pipeFds[1], &error, sizeof error);
    }
    _exit(0);
  }
  close(pipeFds[1]);
  return {pid, ReadExecError(pipeFds[0])};
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view ACommandLine) {
  std::vector<std::string> arguments;
  const std::string_view s = ACommandLine;
  size_t p = 0;
  while (p < s.size() && IsBlank(s[p])) ++p;
  if (p == s.size()) return arguments;

  std::string program;
  bool inQuote = false;
  while (p < s.size() && (inQuote || !IsBlank(s[p]))) {
    if (s[p] == '"')
      inQuote = !inQuote;
    else
      program += s[p];
    ++p;
  }
  arguments.push_back(std::move(program));

  while (true) {
    while (p < s.size() && IsBlank(s[p])) ++p;
    if (p == s.size()) break;
    std::string argument;
    inQuote = false;
    while (true) {
      size_t slashes = 0;
      while (p < s.size() && s[p] == '\\') ++slashes, ++p;
      if (p < s.size() && s[p] == '"') {
        argument.append(slashes / 2, '\\');
        if (slashes % 2 == 1) {
          argument += '"';
          ++p;
        } else if (inQuote && p + 1 < s.size() && s[p + 1] == '"') {
          argument += '"';
          p += 2;
        } else {
          inQuote = !inQuote;
          ++p;
        }
        continue;
      }
      argument.append(slashes, '\\');
      if (p == s.size() || (!inQuote && IsBlank(s[p]))) break;
      argument += s[p++];
    }
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

std::vector<std::string> CurrentEnvironment() {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
  return environment;
}

std::optional<std::string> FindProgram(const std::string& AProgram) {
  if (AProgram.empty()) return std::nullopt;
  if (AProgram.find('/') != std::string::npos)
    return IsExecutableFile(AProgram) ? std::optional(AProgram) : std::nullopt;
  const char* pathVariable = std::getenv("PATH");
  const std::string path = pathVariable ? pathVariable : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string folder = path.substr(start, end - start);
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + AProgram;
    if (IsExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<std::string> ProgramProblem(const std::string& AProgram) {
  if (AProgram.empty()) return "program adı boş";
  if (AProgram.find('/') == std::string::npos) {
    if (FindProgram(AProgram)) return std::nullopt;
    const char* path = std::getenv("PATH");
    return "'" + AProgram + "' PATH üzerinde bulunamadı (PATH=" + (path ? path : "") + ")";
  }
  struct stat st {};
  if (stat(AProgram.c_str(), &st) != 0) return SystemProblem(AProgram, errno);
  if (S_ISDIR(st.st_mode)) return SystemProblem(AProgram, EISDIR);
  if (!S_ISREG(st.st_mode)) return "'" + AProgram + "': düzenli bir dosya değil";
  if (access(AProgram.c_str(), X_OK) != 0) return SystemProblem(AProgram, errno);
  return std::nullopt;
}

TProgramStart StartDetachedProgram(const std::vector<std::string>& AArguments, bool AWait) {
  return StartDetachedProgram(AArguments, AWait, CurrentEnvironment());
}

TProgramStart StartDetachedProgram(const std::vector<std::string>& AArguments, bool AWait,
                                   const std::vector<std::string>& AEnvironment) {
  if (AArguments.empty()) return {"program adı boş"};
  const std::optional<std::string> path = FindProgram(AArguments[0]);
  if (!path) return {ProgramProblem(AArguments[0]).value_or("'" + AArguments[0] + "' bulunamadı")};
  std::vector<char*> envp;
  for (const std::string& entry : AEnvironment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const TLaunch launch = Launch(*path, AArguments, envp.data(), {true, true}, !AWait);
  if (launch.Pid < 0) return {SystemProblem(*path, launch.Error)};
  // Reaps the failed child, or the intermediate that has already ended, or waits for the
  // program itself.
  WaitForExit(launch.Pid, nullptr);
  if (launch.Error == 0) return {};
  struct stat st {};
  // The file is there, so what is missing is the interpreter its "#!" line names (often
  // one with a CR of a script saved with Windows line ends).
  if (launch.Error == ENOENT && stat(path->c_str(), &st) == 0)
    return {SystemProblem(*path, launch.Error) + " (dosya var; \"#!\" satırındaki yorumlayıcı bulunamadı)"};
  return {SystemProblem(*path, launch.Error)};
}

int RunProgramAndWait(const std::vector<std::string>& AArguments) {
  const std::string name = AArguments.empty() ? "" : AArguments[0];
  const std::optional<std::string> path = FindProgram(name);
  if (!path) throw std::runtime_error("Program bulunamadı: '" + name + "'");
  const TLaunch launch = Launch(*path, AArguments, environ, {false, false}, false);
  if (launch.Pid < 0 || launch.Error != 0) {
    if (launch.Pid >= 0) WaitForExit(launch.Pid, nullptr);
    throw std::runtime_error("Program çalıştırılamadı: " + SystemProblem(*path, launch.Error));
  }
  int status = 0;
  WaitForExit(launch.Pid, &status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

}  // namespace nvq
