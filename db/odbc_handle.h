// OdbcHandle: owns one ODBC handle (environment, connection or statement) and frees it.
// Also converts between the UTF-8 the system works in and ODBC's wide characters (UTF-16).
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <string_view>
#include <utility>

namespace nvq::db {

class OdbcHandle {
 public:
  OdbcHandle() = default;
  // Allocates a handle of AType under AParent (SQL_NULL_HANDLE for an environment).
  // Throws DatabaseError when the driver manager refuses.
  OdbcHandle(SQLSMALLINT AType, SQLHANDLE AParent);
  ~OdbcHandle() { Free(); }
  OdbcHandle(OdbcHandle&& AOther) noexcept
      : FType(AOther.FType), FHandle(std::exchange(AOther.FHandle, SQLHANDLE{})) {}
  OdbcHandle& operator=(OdbcHandle&& AOther) noexcept;
  OdbcHandle(const OdbcHandle&) = delete;
  OdbcHandle& operator=(const OdbcHandle&) = delete;

  SQLHANDLE Get() const { return FHandle; }
  SQLSMALLINT Type() const { return FType; }
  explicit operator bool() const { return FHandle != SQL_NULL_HANDLE; }
  // Frees the handle now (a connection is disconnected first); harmless when freed already.
  void Free() noexcept;

 private:
  SQLSMALLINT FType = 0;
  SQLHANDLE FHandle = SQL_NULL_HANDLE;
};

using WideText = std::basic_string<SQLWCHAR>;

WideText ToWide(std::string_view AUtf8);
std::string FromWide(const SQLWCHAR* AText, size_t ALength);

}  // namespace nvq::db
