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
};

struct TRegValue {
  std::string Name;
  TRegDataType Type = rdString;
  std::string Text;            // rdString, rdExpandString
  uint32_t Number = 0;         // rdInteger
  std::vector<uint8_t> Bytes;  // rdBinary
};

// Every failure of the store: unreadable or unsafe files, missing or mistyped values.
class ERegistryException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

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
  // upper-case form, character by character.
  std::vector<std::string> GetKeyNames() const;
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
  // commits at once. Throws ERegistryException when no key is open or the file cannot
  // be replaced; the stored file is then unchanged.
  void WriteString(const std::string& AName, const std::string& AValue);
  void WriteExpandString(const std::string& AName, const std::string& AValue);
  void WriteInteger(const std::string& AName, int32_t AValue);
  void WriteBinaryData(const std::string& AName, const void* ABuffer, size_t ASize);

  // Gives the key exactly these values in one commit, creating it (and missing parents)
  // when needed. A key that did not exist appears complete or not at all.
  void WriteKey(const std::string& AKey, const std::vector<TRegValue>& AValues);
  // Removes the key with its sub-keys; false when it does not exist. The key disappears
  // at once (a rename); its files are removed afterwards.
  bool DeleteKey(const std::string& AKey);
  bool KeyExists(const std::string& AKey);

 private:
  class TFolder;
  void StoreValue(TRegValue AValue);
  const TRegValue* FindValue(const std::string& AName) const;

  std::string FRootFolder;
  std::string FCurrentPath;
  std::unique_ptr<TFolder> FKey;
  std::vector<TRegValue> FValues;
};

}  // namespace nvq
