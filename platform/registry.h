// TRegistry: the file-backed store that stands in for the Windows registry. A key is a
// folder under the store's root (sub-keys are sub-folders); the values of a key live in
// the text file "values" inside it, one typed value a line, readable and editable by hand.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace nvq {

// $NVQ_REGISTRY_DIR when set and not empty, else /var/lib/nvq/registry.
std::string RegistryFolder();

enum TRegDataType : uint8_t {
  rdString,        // "sz": text
  rdExpandString,  // "expand_sz": text whose %VARIABLE% references are kept as stored
  rdInteger,       // "dword": 32-bit number
  rdBinary,        // "binary": bytes
  rdOther,         // "hex(N)": any other registry type (multi-string, QWORD ...), kept as raw bytes
};

struct TRegValue {
  std::string Name;
  TRegDataType Type = rdString;
  std::string Text;            // rdString, rdExpandString
  uint32_t Number = 0;         // rdInteger
  std::vector<uint8_t> Bytes;  // rdBinary, rdOther
  uint32_t OtherType = 0;      // rdOther: the registry's type number (7 multi-string, 11 QWORD ...)
};

// Every failure of the store: unreadable or unsafe files, missing or mistyped values.
class ERegistryException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reading one value out of a key's values, with the store's rules and messages (below);
// names are matched without regard to ASCII letter case.
const TRegValue* FindRegValue(const std::vector<TRegValue>& AValues, const std::string& AName);
std::string ReadStringValue(const std::vector<TRegValue>& AValues, const std::string& AName);
int32_t ReadIntegerValue(const std::vector<TRegValue>& AValues, const std::string& AName);
void ReadBinaryValue(const std::vector<TRegValue>& AValues, const std::string& AName, void* ABuffer, size_t ASize);

class TRegistryLock;

// One open key at a time, like the registry object it replaces. Key paths are written
// with '\' between their parts and are relative to the store's root; names of keys and
// values are matched without regard to ASCII letter case.
//
// Only the administrator may change the store: every folder from the root down to the
// open key, and its values file, must belong to root or to the user running this
// process and must not be writable by group or others; anything else is refused with
// an ERegistryException, so a task planted by another user is never read.
//
// Writes replace the values file through a temporary file and a rename under an
// exclusive lock of the key's folder: readers see the old or the new file, never a
// part of one, and writers from several processes do not lose each other's values.
// Keys are made and removed under the lock of their parent. A writer killed half-way
// leaves a temporary name holding '\', which no reader takes for a key or a values
// file; the next writer holding the same lock removes it.
class TRegistry {
 public:
  explicit TRegistry(std::string ARootFolder = RegistryFolder());
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  // Opens the key and loads its values. Missing parts (the root folder too) are created
  // when ACanCreate is true; otherwise a missing key gives false. Throws
  // ERegistryException when the store cannot be read, is unsafe, or a name is not
  // allowed: ".", "..", one holding '/', or "values" in any letter case (the name of
  // the values file). Empty parts are skipped, so "\\A\\B" is "A\\B".
  bool OpenKey(const std::string& AKey, bool ACanCreate);
  void CloseKey();
  // The path of the open key as it was opened; "" when none is open.
  const std::string& CurrentPath() const { return FCurrentPath; }

  // Names of the open key's sub-keys, sorted as the registry lists them: by their
  // upper-case form, character by character. Leftovers of writers killed while making
  // or removing a sub-key are removed on the way when no writer is busy in the key.
  std::vector<std::string> GetKeyNames() const;
  // The values of the open key's direct sub-key AName (its stored name, or one matching
  // without regard to case), read from the open key's folder with the checks of OpenKey
  // and its messages, so a whole list is read without walking the store again for each
  // sub-key. Throws ERegistryException when it is missing, no folder, unsafe or unreadable.
  std::vector<TRegValue> ReadSubKeyValues(const std::string& AName) const;
  // The open key's values in the order they are stored.
  const std::vector<TRegValue>& GetValues() const { return FValues; }
  bool ValueExists(const std::string& AName) const;

  // The text of a string or expandable string value; "" when the value is missing.
  // Throws "Invalid data type for '<name>'" for a value of another type.
  std::string ReadString(const std::string& AName) const;
  // A 32-bit number, as signed. Throws "Failed to get data for '<name>'" when missing,
  // "Invalid data type for '<name>'" for another type.
  int32_t ReadInteger(const std::string& AName) const;
  // Exactly ASize bytes of a binary value into ABuffer. Throws "Failed to get data for
  // '<name>'" when missing or longer, "Invalid data type for '<name>'" for another
  // type or fewer bytes.
  void ReadBinaryData(const std::string& AName, void* ABuffer, size_t ASize) const;

  // Each write stores one value in the open key (replacing one of the same name) and
  // commits at once. Throws ERegistryException when no key is open, the file cannot be
  // replaced, or the store could not read the values back as given (too large, say:
  // FormatStorableValuesFile); the stored file is then unchanged. So do the writes below.
  void WriteString(const std::string& AName, const std::string& AValue);
  void WriteExpandString(const std::string& AName, const std::string& AValue);
  void WriteInteger(const std::string& AName, int32_t AValue);
  void WriteBinaryData(const std::string& AName, const void* ABuffer, size_t ASize);

  // Gives the key exactly these values in one commit, creating it (and missing parents)
  // when needed. A key that did not exist appears complete or not at all.
  void WriteKey(const std::string& AKey, const std::vector<TRegValue>& AValues);
  // Changes only the listed values of an existing key, in one commit under its lock:
  // ASet replace the values of the same name (keeping the stored name's case) or are
  // added, values named in ADelete are removed, all others stay as they are, including
  // those written by another process since this one read the key. Throws
  // ERegistryException when the key does not exist or cannot be written.
  void MergeKey(const std::string& AKey, const std::vector<TRegValue>& ASet, const std::vector<std::string>& ADelete);
  // Removes the key with its sub-keys; false when it does not exist. The key disappears
  // at once (a rename); its files are removed afterwards.
  bool DeleteKey(const std::string& AKey);
  bool KeyExists(const std::string& AKey);

 private:
  friend class TRegistryLock;
  class TFolder;
  void StoreValue(TRegValue AValue);

  std::string FRootFolder;
  std::string FCurrentPath;
  std::unique_ptr<TFolder> FKey;
  std::vector<TRegValue> FValues;
};

// An exclusive hold on a whole store by one process: a lock on the file AName in the
// store's root folder (made with mode 0600, so no other user can open it, let alone hold
// it). The lock lasts as long as the object and ends with the process however it ends.
class TRegistryLock {
 public:
  // Creates the root folder when missing. Throws ERegistryException when the root is
  // unsafe (as OpenKey refuses it) or the lock file cannot be made or is not a plain file
  // of this process's user.
  TRegistryLock(const std::string& ARootFolder, const std::string& AName);
  ~TRegistryLock();
  TRegistryLock(const TRegistryLock&) = delete;
  TRegistryLock& operator=(const TRegistryLock&) = delete;

  // False when another process holds the lock.
  bool Held() const { return FHeld; }
  // The process id the holder wrote into the file; 0 when unknown.
  long Holder() const { return FHolder; }
  // The lock file's path, for messages.
  const std::string& FileName() const { return FFileName; }

 private:
  int FFd = -1;
  bool FHeld = false;
  long FHolder = 0;
  std::string FFileName;
};

}  // namespace nvq
