// Temporary folders and small file helpers for the suites.
#include "tests/support/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace nvq::test {

// Gives a test its own folder, which the constructor creates and the destructor removes, and reads
// and writes whole files as bytes.
TempFolder::TempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  // mkdtemp overwrites the six X's in place, so it needs a writable buffer; an empty TMPDIR counts
  // as unset.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/nvq-test-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // A test may have taken the owner's rights from the folder, which would stop remove_all; the
  // error codes keep file system errors from leaving the destructor.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::File(const std::string& name) const { return path_ + "/" + name; }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

}  // namespace nvq::test
