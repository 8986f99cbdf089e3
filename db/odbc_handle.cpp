// ODBC handle ownership and wide-text conversion.
#include "db/odbc_handle.h"

#include "db/odbc_check.h"
#include "platform/utf16.h"

namespace nvq::db {

OdbcHandle::OdbcHandle(SQLSMALLINT AType, SQLHANDLE AParent) : FType(AType) {
  // ODBC reports a failed allocation on the parent handle, so errors are looked up under the
  // parent's type; an environment has none.
  const SQLSMALLINT parentType = AType == SQL_HANDLE_ENV   ? 0
                                 : AType == SQL_HANDLE_DBC ? SQL_HANDLE_ENV
                                                           : SQL_HANDLE_DBC;
  CheckOdbc(SQLAllocHandle(AType, AParent, &FHandle), parentType, AParent,
            "ODBC tanıtıcısı alınamadı");
}

OdbcHandle& OdbcHandle::operator=(OdbcHandle&& AOther) noexcept {
  if (this != &AOther) {
    // The handle held so far must go first, or overwriting FHandle would leak it.
    Free();
    FType = AOther.FType;
    FHandle = std::exchange(AOther.FHandle, SQLHANDLE{});
  }
  return *this;
}

void OdbcHandle::Free() noexcept {
  if (FHandle == SQL_NULL_HANDLE) return;
  // ODBC refuses to free a connection handle that is still connected.
  if (FType == SQL_HANDLE_DBC) SQLDisconnect(FHandle);
  SQLFreeHandle(FType, FHandle);
  FHandle = SQL_NULL_HANDLE;
}

WideText ToWide(std::string_view AUtf8) {
  const std::string bytes = Utf8ToUtf16Le(AUtf8);
  WideText wide;
  wide.reserve(bytes.size() / 2);
  // Low byte comes first: 0x31, 0x01 become the unit 0x0131. A surrogate pair yields two units.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    wide.push_back(static_cast<SQLWCHAR>(static_cast<unsigned char>(bytes[i]) |
                                         static_cast<unsigned char>(bytes[i + 1]) << 8));
  return wide;
}

// ALength counts UTF-16 units, not bytes, and zero gives an empty byte string to convert.
std::string FromWide(const SQLWCHAR* AText, size_t ALength) {
  std::string bytes;
  bytes.reserve(ALength * 2);
  for (size_t i = 0; i < ALength; ++i) {
    bytes.push_back(static_cast<char>(AText[i] & 0xFF));
    bytes.push_back(static_cast<char>(AText[i] >> 8));
  }
  return Utf16LeToUtf8(bytes);
}

}  // namespace nvq::db
