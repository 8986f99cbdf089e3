// MakeSelfSignedCertificate: a certificate and key for 127.0.0.1 made with the openssl
// program, so that a stand-in can serve https and a client can be told to trust it.
// Header-only so that the benchmarks use the same code.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace nvq::test {

struct TlsFiles {
  std::string Certificate;  // PEM; also the file a client trusts
  std::string Key;          // PEM, unencrypted
};

// Writes AFolder/gateway.crt and AFolder/gateway.key (RSA 2048, valid for two days, for the
// address 127.0.0.1). Throws std::runtime_error when openssl fails.
inline TlsFiles MakeSelfSignedCertificate(const std::string& AFolder) {
  TlsFiles files{AFolder + "/gateway.crt", AFolder + "/gateway.key"};
  std::vector<std::string> args = {"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                                   "-keyout", files.Key, "-out", files.Certificate, "-days", "2",
                                   "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("openssl could not make a certificate in " + AFolder);
  return files;
}

}  // namespace nvq::test
