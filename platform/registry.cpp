// The store's folders are walked with openat from the root down, so the folder that is
// checked for safety is the very folder that is read, even if names change meanwhile.
#include "platform/registry.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"
#include "platform/registry_file.h"
#include "platform/text.h"

namespace nvq {
namespace {

constexpr const char* kValuesFile = "values";

[[noreturn]] void ThrowSystemError(const std::string& AOperation, const std::string& APath) {
  throw ERegistryException(AOperation + " '" + APath + "': " + std::strerror(errno));
}

// Temporary names carry a '\', which no key name can hold, so a half-made or
// half-deleted key is never taken for a key.
std::string TemporaryName(const std::string& ABase, const char* AWhat) {
  static std::atomic<unsigned> counter{0};
  return ABase + "\\" + AWhat + "." + std::to_string(getpid()) + "." + std::to_string(++counter);
}

std::vector<std::string> SplitKeyPath(const std::string& AKey) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= AKey.size()) {
    size_t end = AKey.find('\\', start);
    if (end == std::string::npos) end = AKey.size();
    std::string part = AKey.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    if (part == "." || part == ".." || part.find('/') != std::string::npos ||
        part.find('\0') != std::string::npos)
      throw ERegistryException("Geçersiz kayıt anahtarı adı: '" + AKey + "'");
    if (EqualsNoCase(part, kValuesFile))
      throw ERegistryException("Geçersiz kayıt anahtarı adı: '" + AKey + "' ('" + kValuesFile +
                               "' adı değerler dosyasına ayrılmıştır)");
    parts.push_back(std::move(part));
  }
  return parts;
}

bool LessAsRegistry(const std::string& a, const std::string& b) {
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const auto ca = static_cast<unsigned char>(upper(a[i]));
    const auto cb = static_cast<unsigned char>(upper(b[i]));
    if (ca != cb) return ca < cb;
  }
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

void CheckSafe(const struct stat& AStat, const std::string& APath) {
  if (AStat.st_uid != 0 && AStat.st_uid != geteuid())
    throw ERegistryException("Güvensiz kayıt deposu: '" + APath +
                             "' root'a ya da bu hizmetin kullanıcısına ait değil");
  if (AStat.st_mode & (S_IWGRP | S_IWOTH))
    throw ERegistryException("Güvensiz kayıt deposu: '" + APath +
                             "' başka kullanıcılarca değiştirilebilir");
}

void CheckSafe(int AFd, const std::string& APath) {
  struct stat st {};
  if (fstat(AFd, &st) != 0) ThrowSystemError("Kayıt deposu okunamadı", APath);
  CheckSafe(st, APath);
}

void WriteAll(int AFd, const std::string& AText, const std::string& APath) {
  size_t done = 0;
  while (done < AText.size()) {
    const ssize_t n = write(AFd, AText.data() + done, AText.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ThrowSystemError("Kayıt dosyası yazılamadı", APath);
    done += static_cast<size_t>(n);
  }
}

// Closes a descriptor when the scope ends, however it ends.
class TDescriptor {
 public:
  explicit TDescriptor(int AFd) : FFd(AFd) {}
  ~TDescriptor() {
    if (FFd >= 0) close(FFd);
  }
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  // Hands the descriptor over to the caller, who closes it.
  int Release() {
    const int fd = FFd;
    FFd = -1;
    return fd;
  }

 private:
  int FFd;
};

// Reads and parses the values file at ARelative (below ADirFd). A missing file is a key
// without values. Only the last part of ARelative is opened without following links;
// callers check the folders before it.
std::vector<TRegValue> LoadValuesFile(int ADirFd, const std::string& ARelative, const std::string& APath) {
  // O_NONBLOCK: a planted FIFO must not hang the reader before the type check refuses it.
  const int fd = openat(ADirFd, ARelative.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return {};
    ThrowSystemError("Kayıt dosyası açılamadı", APath);
  }
  const TDescriptor guard(fd);
  struct stat st {};
  if (fstat(fd, &st) != 0) ThrowSystemError("Kayıt deposu okunamadı", APath);
  CheckSafe(st, APath);
  if (!S_ISREG(st.st_mode)) throw ERegistryException("Kayıt dosyası düzenli bir dosya değil: '" + APath + "'");
  // A values file is a few hundred bytes; anything this large is no values file.
  if (st.st_size > static_cast<off_t>(kValuesFileLimit)) throw ERegistryException("Kayıt dosyası çok büyük: '" + APath + "'");
  // One read normally takes the whole file: a regular file gives fewer bytes than asked
  // only at its end, which spares the read that would return 0.
  std::string text(static_cast<size_t>(st.st_size) + 1, '\0');
  size_t have = 0;
  while (true) {
    const ssize_t n = read(fd, text.data() + have, text.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowSystemError("Kayıt dosyası okunamadı", APath);
    have += static_cast<size_t>(n);
    if (have < text.size()) break;
    if (text.size() > kValuesFileLimit)
      throw ERegistryException("Kayıt dosyası çok büyük: '" + APath + "'");
    text.resize(text.size() * 2);
  }
  text.resize(have);
  return ParseValuesFile(text, APath);
}

// Names a killed writer can leave: TemporaryName's forms.
bool IsLeftover(const std::string& AName) {
  for (const char* what : {"\\tmp.", "\\new.", "\\deleted."})
    if (AName.find(what) != std::string::npos) return true;
  return false;
}

// Applies set and delete lists to values, the way a merge or a single write does.
void ApplyChanges(std::vector<TRegValue>& AValues, const std::vector<TRegValue>& ASet,
                  const std::vector<std::string>& ADelete) {
  for (const std::string& name : ADelete)
    std::erase_if(AValues, [&](const TRegValue& v) { return EqualsNoCase(v.Name, name); });
  for (TRegValue value : ASet) {
    const auto found =
        std::find_if(AValues.begin(), AValues.end(), [&](const TRegValue& v) { return EqualsNoCase(v.Name, value.Name); });
    if (found != AValues.end()) {
      value.Name = found->Name;
      *found = std::move(value);
    } else {
      AValues.push_back(std::move(value));
    }
  }
}

}  // namespace

std::string RegistryFolder() {
  const char* configured = std::getenv("NVQ_REGISTRY_DIR");
  return configured && *configured ? configured : "/var/lib/nvq/registry";
}

const TRegValue* FindRegValue(const std::vector<TRegValue>& AValues, const std::string& AName) {
  for (const TRegValue& value : AValues)
    if (EqualsNoCase(value.Name, AName)) return &value;
  return nullptr;
}

std::string ReadStringValue(const std::vector<TRegValue>& AValues, const std::string& AName) {
  const TRegValue* value = FindRegValue(AValues, AName);
  if (!value) return "";
  if (value->Type != rdString && value->Type != rdExpandString)
    throw ERegistryException("Invalid data type for '" + AName + "'");
  return value->Text;
}

int32_t ReadIntegerValue(const std::vector<TRegValue>& AValues, const std::string& AName) {
  const TRegValue* value = FindRegValue(AValues, AName);
  if (!value) throw ERegistryException("Failed to get data for '" + AName + "'");
  if (value->Type != rdInteger) throw ERegistryException("Invalid data type for '" + AName + "'");
  return static_cast<int32_t>(value->Number);
}

void ReadBinaryValue(const std::vector<TRegValue>& AValues, const std::string& AName, void* ABuffer, size_t ASize) {
  const TRegValue* value = FindRegValue(AValues, AName);
  if (!value || (value->Type == rdBinary && value->Bytes.size() > ASize))
    throw ERegistryException("Failed to get data for '" + AName + "'");
  if (value->Type != rdBinary || value->Bytes.size() < ASize)
    throw ERegistryException("Invalid data type for '" + AName + "'");
  std::memcpy(ABuffer, value->Bytes.data(), ASize);
}

// An open, checked folder of the store.
class TRegistry::TFolder {
 public:
  TFolder(int AFd, std::string APath) : FFd(AFd), FPath(std::move(APath)) {}
  ~TFolder() { close(FFd); }
  TFolder(const TFolder&) = delete;
  TFolder& operator=(const TFolder&) = delete;

  int Fd() const { return FFd; }
  const std::string& Path() const { return FPath; }

  static std::unique_ptr<TFolder> OpenRoot(const std::string& ARoot, bool ACanCreate) {
    if (ACanCreate && !EnsureFolder(ARoot)) ThrowSystemError("Kayıt deposu oluşturulamadı", ARoot);
    const int fd = open(ARoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT) return nullptr;
      ThrowSystemError("Kayıt deposu açılamadı", ARoot);
    }
    auto folder = std::make_unique<TFolder>(fd, ARoot);
    CheckSafe(fd, ARoot);
    return folder;
  }

  // The sub-folder's name as stored: the exact name if present, else the first that
  // matches without regard to case; "" when there is none.
  std::string FindChild(const std::string& AName) const {
    struct stat st {};
    if (fstatat(FFd, AName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)))
      return AName;
    for (const std::string& name : ChildNames())
      if (EqualsNoCase(name, AName)) return name;
    return "";
  }

  std::unique_ptr<TFolder> OpenChild(const std::string& AName, bool ACanCreate) const {
    std::string stored = FindChild(AName);
    if (stored.empty()) {
      if (!ACanCreate) return nullptr;
      if (mkdirat(FFd, AName.c_str(), 0755) != 0 && errno != EEXIST)
        ThrowSystemError("Kayıt anahtarı oluşturulamadı", JoinPath(FPath, AName));
      stored = AName;
    }
    return OpenExisting(stored);
  }

  std::unique_ptr<TFolder> OpenExisting(const std::string& AStored) const {
    const std::string path = JoinPath(FPath, AStored);
    const int fd = openat(FFd, AStored.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ELOOP || errno == ENOTDIR)
        throw ERegistryException("Kayıt anahtarı bir klasör değil: '" + path + "'");
      ThrowSystemError("Kayıt anahtarı açılamadı", path);
    }
    auto folder = std::make_unique<TFolder>(fd, path);
    CheckSafe(fd, path);
    return folder;
  }

  // Directory entries that can be keys (folders and links; a link is refused when
  // opened), and the leftovers of killed writers when ALeftovers is given.
  std::vector<std::string> ChildNames(std::vector<std::string>* ALeftovers = nullptr) const {
    const int fd = dup(FFd);
    DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
    if (!dir) {
      if (fd >= 0) close(fd);
      ThrowSystemError("Kayıt anahtarı listelenemedi", FPath);
    }
    rewinddir(dir);
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (name.find('\\') != std::string::npos) {
        if (ALeftovers && IsLeftover(name)) ALeftovers->push_back(name);
        continue;
      }
      unsigned char type = entry->d_type;
      if (type == DT_UNKNOWN) {
        struct stat st {};
        if (fstatat(FFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
      }
      if (type == DT_DIR || type == DT_LNK) names.push_back(name);
    }
    closedir(dir);
    return names;
  }

  // Removes leftovers of killed writers. Only for a holder of this folder's lock: every
  // writer that makes such a name in this folder holds the lock while the name exists,
  // so with the lock held none of them is in use. Failures leave them for a later try.
  void RemoveLeftovers(const std::vector<std::string>& ALeftovers) const noexcept {
    for (const std::string& name : ALeftovers) {
      std::error_code ignored;
      std::filesystem::remove_all(JoinPath(FPath, name), ignored);
    }
  }

  std::vector<TRegValue> LoadValues() const {
    return LoadValuesFile(FFd, kValuesFile, JoinPath(FPath, kValuesFile));
  }

  // The values of the sub-folder AName (as stored, else matched without regard to
  // case); nullopt when there is none. Checked like OpenExisting, with a status query
  // instead of opening the folder: this folder was found safe, so only root or the
  // store's user can change its entries between the query and the read.
  std::optional<std::vector<TRegValue>> LoadChildValues(const std::string& AName) const {
    std::string stored = AName;
    struct stat st {};
    if (fstatat(FFd, stored.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) ThrowSystemError("Kayıt anahtarı açılamadı", JoinPath(FPath, stored));
      stored = FindChild(AName);
      if (stored.empty()) return std::nullopt;
      if (fstatat(FFd, stored.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        ThrowSystemError("Kayıt anahtarı açılamadı", JoinPath(FPath, stored));
    }
    const std::string path = JoinPath(FPath, stored);
    if (!S_ISDIR(st.st_mode)) throw ERegistryException("Kayıt anahtarı bir klasör değil: '" + path + "'");
    CheckSafe(st, path);
    return LoadValuesFile(FFd, stored + "/" + kValuesFile, JoinPath(path, kValuesFile));
  }

  // Replaces the values file: a complete temporary file, flushed, then renamed over it.
  // The caller holds the folder's lock (or the folder is not yet in place).
  void CommitValues(const std::vector<TRegValue>& AValues, const std::string& AKeyPath) const {
    const std::string text = FormatStorableValuesFile(AValues, AKeyPath);
    std::vector<std::string> leftovers;
    ChildNames(&leftovers);
    RemoveLeftovers(leftovers);
    const std::string temporary = TemporaryName(kValuesFile, "tmp");
    const std::string path = JoinPath(FPath, kValuesFile);
    const int fd = openat(FFd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) ThrowSystemError("Kayıt dosyası yazılamadı", path);
    try {
      if (fchmod(fd, 0644) != 0) ThrowSystemError("Kayıt dosyası yazılamadı", path);
      WriteAll(fd, text, path);
      if (fsync(fd) != 0) ThrowSystemError("Kayıt dosyası diske yazılamadı", path);
      if (close(fd) != 0) ThrowSystemError("Kayıt dosyası yazılamadı", path);
    } catch (...) {
      close(fd);
      unlinkat(FFd, temporary.c_str(), 0);
      throw;
    }
    if (renameat(FFd, temporary.c_str(), FFd, kValuesFile) != 0) {
      const int error = errno;
      unlinkat(FFd, temporary.c_str(), 0);
      errno = error;
      ThrowSystemError("Kayıt dosyası değiştirilemedi", path);
    }
    SyncFolder();
  }

  void SyncFolder() const {
    if (fsync(FFd) != 0) ThrowSystemError("Kayıt klasörü diske yazılamadı", FPath);
  }

 private:
  int FFd;
  std::string FPath;
};

namespace {

// Holds the exclusive lock of a key folder for one change of it or of its sub-keys.
class TFolderLock {
 public:
  TFolderLock(int AFd, const std::string& APath) : FFd(AFd) {
    while (flock(FFd, LOCK_EX) != 0)
      if (errno != EINTR) ThrowSystemError("Kayıt anahtarı kilitlenemedi", APath);
  }
  ~TFolderLock() { flock(FFd, LOCK_UN); }
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;

 private:
  int FFd;
};

}  // namespace

TRegistry::TRegistry(std::string ARootFolder) : FRootFolder(std::move(ARootFolder)) {}
TRegistry::~TRegistry() = default;

bool TRegistry::OpenKey(const std::string& AKey, bool ACanCreate) {
  CloseKey();
  const std::vector<std::string> parts = SplitKeyPath(AKey);
  std::unique_ptr<TFolder> folder = TFolder::OpenRoot(FRootFolder, ACanCreate);
  for (const std::string& part : parts) {
    if (!folder) break;
    folder = folder->OpenChild(part, ACanCreate);
  }
  if (!folder) return false;
  FValues = folder->LoadValues();
  FKey = std::move(folder);
  FCurrentPath = AKey;
  return true;
}

void TRegistry::CloseKey() {
  FKey.reset();
  FValues.clear();
  FCurrentPath.clear();
}

std::vector<std::string> TRegistry::GetKeyNames() const {
  if (!FKey) return {};
  std::vector<std::string> leftovers;
  std::vector<std::string> names = FKey->ChildNames(&leftovers);
  // A writer busy in the key holds its lock; the leftovers then wait for a later call.
  if (!leftovers.empty() && flock(FKey->Fd(), LOCK_EX | LOCK_NB) == 0) {
    FKey->RemoveLeftovers(leftovers);
    flock(FKey->Fd(), LOCK_UN);
  }
  std::sort(names.begin(), names.end(), LessAsRegistry);
  return names;
}

std::vector<TRegValue> TRegistry::ReadSubKeyValues(const std::string& AName) const {
  if (!FKey) throw ERegistryException("Kayıt anahtarı açık değil: '" + AName + "' okunamadı");
  const std::vector<std::string> parts = SplitKeyPath(AName);
  if (parts.size() != 1 || parts[0] != AName) throw ERegistryException("Geçersiz kayıt anahtarı adı: '" + AName + "'");
  std::optional<std::vector<TRegValue>> values = FKey->LoadChildValues(AName);
  if (!values) throw ERegistryException("Kayıt anahtarı bulunamadı: '" + FCurrentPath + "\\" + AName + "'");
  return std::move(*values);
}

bool TRegistry::ValueExists(const std::string& AName) const { return FindRegValue(FValues, AName) != nullptr; }

std::string TRegistry::ReadString(const std::string& AName) const { return ReadStringValue(FValues, AName); }

int32_t TRegistry::ReadInteger(const std::string& AName) const { return ReadIntegerValue(FValues, AName); }

void TRegistry::ReadBinaryData(const std::string& AName, void* ABuffer, size_t ASize) const {
  ReadBinaryValue(FValues, AName, ABuffer, ASize);
}

void TRegistry::StoreValue(TRegValue AValue) {
  if (!FKey) throw ERegistryException("Kayıt anahtarı açık değil: '" + AValue.Name + "' yazılamadı");
  TFolderLock lock(FKey->Fd(), FKey->Path());
  // Start from the file as it is now, so a change made since the key was opened stays.
  std::vector<TRegValue> values = FKey->LoadValues();
  ApplyChanges(values, {std::move(AValue)}, {});
  FKey->CommitValues(values, FCurrentPath);
  FValues = std::move(values);
}

void TRegistry::WriteString(const std::string& AName, const std::string& AValue) {
  StoreValue({AName, rdString, AValue, 0, {}});
}

void TRegistry::WriteExpandString(const std::string& AName, const std::string& AValue) {
  StoreValue({AName, rdExpandString, AValue, 0, {}});
}

void TRegistry::WriteInteger(const std::string& AName, int32_t AValue) {
  StoreValue({AName, rdInteger, "", static_cast<uint32_t>(AValue), {}});
}

void TRegistry::WriteBinaryData(const std::string& AName, const void* ABuffer, size_t ASize) {
  const auto* bytes = static_cast<const uint8_t*>(ABuffer);
  StoreValue({AName, rdBinary, "", 0, std::vector<uint8_t>(bytes, bytes + ASize)});
}

void TRegistry::WriteKey(const std::string& AKey, const std::vector<TRegValue>& AValues) {
  CloseKey();
  std::vector<std::string> parts = SplitKeyPath(AKey);
  if (parts.empty()) throw ERegistryException("Kayıt deposunun köküne değer yazılamaz");
  const std::string name = parts.back();
  parts.pop_back();
  std::unique_ptr<TFolder> parent = TFolder::OpenRoot(FRootFolder, true);
  for (const std::string& part : parts) parent = parent->OpenChild(part, true);

  {
    TFolderLock parentLock(parent->Fd(), parent->Path());
    std::vector<std::string> leftovers;
    parent->ChildNames(&leftovers);
    parent->RemoveLeftovers(leftovers);
    if (parent->FindChild(name).empty()) {
      // Build the key under a name no reader takes for a key, then rename it into place.
      const std::string temporary = TemporaryName(name, "new");
      if (mkdirat(parent->Fd(), temporary.c_str(), 0755) != 0)
        ThrowSystemError("Kayıt anahtarı oluşturulamadı", JoinPath(parent->Path(), name));
      try {
        parent->OpenExisting(temporary)->CommitValues(AValues, AKey);
        if (renameat(parent->Fd(), temporary.c_str(), parent->Fd(), name.c_str()) == 0) {
          parent->SyncFolder();
          return;
        }
        if (errno != EEXIST && errno != ENOTEMPTY)
          ThrowSystemError("Kayıt anahtarı oluşturulamadı", JoinPath(parent->Path(), name));
      } catch (...) {
        std::error_code ignored;
        std::filesystem::remove_all(JoinPath(parent->Path(), temporary), ignored);
        throw;
      }
      // Made meanwhile by a writer that opened it with creation (no values yet): replace
      // its values like any other write.
      std::error_code ignored;
      std::filesystem::remove_all(JoinPath(parent->Path(), temporary), ignored);
    }
  }
  std::unique_ptr<TFolder> key = parent->OpenChild(name, false);
  if (!key) throw ERegistryException("Kayıt anahtarı oluşturulamadı: '" + JoinPath(parent->Path(), name) + "'");
  TFolderLock lock(key->Fd(), key->Path());
  key->CommitValues(AValues, AKey);
}

void TRegistry::MergeKey(const std::string& AKey, const std::vector<TRegValue>& ASet,
                         const std::vector<std::string>& ADelete) {
  CloseKey();
  std::unique_ptr<TFolder> key = TFolder::OpenRoot(FRootFolder, false);
  for (const std::string& part : SplitKeyPath(AKey)) {
    if (!key) break;
    key = key->OpenChild(part, false);
  }
  if (!key) throw ERegistryException("Kayıt anahtarı bulunamadı: '" + AKey + "'");
  TFolderLock lock(key->Fd(), key->Path());
  std::vector<TRegValue> values = key->LoadValues();
  ApplyChanges(values, ASet, ADelete);
  key->CommitValues(values, AKey);
}

bool TRegistry::DeleteKey(const std::string& AKey) {
  CloseKey();
  std::vector<std::string> parts = SplitKeyPath(AKey);
  if (parts.empty()) throw ERegistryException("Kayıt deposunun kökü silinemez");
  const std::string name = parts.back();
  parts.pop_back();
  std::unique_ptr<TFolder> parent = TFolder::OpenRoot(FRootFolder, false);
  for (const std::string& part : parts) {
    if (!parent) return false;
    parent = parent->OpenChild(part, false);
  }
  if (!parent) return false;
  TFolderLock lock(parent->Fd(), parent->Path());
  std::vector<std::string> leftovers;
  parent->ChildNames(&leftovers);
  parent->RemoveLeftovers(leftovers);
  const std::string stored = parent->FindChild(name);
  if (stored.empty()) return false;
  const std::string doomed = TemporaryName(stored, "deleted");
  if (renameat(parent->Fd(), stored.c_str(), parent->Fd(), doomed.c_str()) != 0)
    ThrowSystemError("Kayıt anahtarı silinemedi", JoinPath(parent->Path(), stored));
  parent->SyncFolder();
  std::error_code error;
  std::filesystem::remove_all(JoinPath(parent->Path(), doomed), error);
  if (error)
    throw ERegistryException("Silinen kayıt anahtarının dosyaları kaldırılamadı '" +
                             JoinPath(parent->Path(), doomed) + "': " + error.message());
  return true;
}

bool TRegistry::KeyExists(const std::string& AKey) {
  std::unique_ptr<TFolder> folder = TFolder::OpenRoot(FRootFolder, false);
  for (const std::string& part : SplitKeyPath(AKey)) {
    if (!folder) return false;
    folder = folder->OpenChild(part, false);
  }
  return folder != nullptr;
}

TRegistryLock::TRegistryLock(const std::string& ARootFolder, const std::string& AName)
    : FFileName(JoinPath(ARootFolder, AName)) {
  const std::unique_ptr<TRegistry::TFolder> root = TRegistry::TFolder::OpenRoot(ARootFolder, true);
  const int fd = openat(root->Fd(), AName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) ThrowSystemError("Kilit dosyası açılamadı", FFileName);
  TDescriptor file(fd);
  struct stat st {};
  if (fstat(fd, &st) != 0) ThrowSystemError("Kilit dosyası okunamadı", FFileName);
  if (!S_ISREG(st.st_mode) || st.st_uid != geteuid())
    throw ERegistryException("Güvensiz kilit dosyası: '" + FFileName +
                             "' bu hizmetin kullanıcısına ait düzenli bir dosya değil");
  // Nobody else may open it: an open descriptor is all a lock needs.
  if ((st.st_mode & 077) != 0 && fchmod(fd, 0600) != 0) ThrowSystemError("Kilit dosyası korunamadı", FFileName);
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    FHeld = true;
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) == 0) (void)!pwrite(fd, pid.data(), pid.size(), 0);
  } else if (errno == EWOULDBLOCK) {
    char text[32] = {};
    if (pread(fd, text, sizeof text - 1, 0) > 0) FHolder = std::strtol(text, nullptr, 10);
  } else {
    ThrowSystemError("Kilit dosyası kilitlenemedi", FFileName);
  }
  FFd = file.Release();
}

TRegistryLock::~TRegistryLock() {
  if (FFd >= 0) close(FFd);
}

}  // namespace nvq
