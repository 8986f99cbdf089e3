// TAdminContext: what every command of postilla-admin works with: the settings file, the
// control database and the business databases it lists (by their name, `veritabani`), their
// leases, the operator's input and output, and the clock. Connections are made on first use.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "db/connection.h"
#include "platform/clock.h"
#include "dispatcher/database_lease.h"
#include "dispatcher/run_environment.h"
#include "admin/admin_error.h"

namespace nvq::admin {

class TAdminContext {
 public:
  // AClock is the local clock of the commands and of the runs they stand in for; it must
  // outlive the context.
  TAdminContext(std::istream& AIn, std::ostream& AOut, const Clock& AClock);
  ~TAdminContext();

  // Settings.xml beside the program file unless set (--settings FILE).
  void SetSettingsPath(const std::string& APath);
  const std::string& SettingsPath() const { return FSettingsPath; }

  // The run environment a postilla run would have with these settings (the context's clock).
  const TRunEnvironment& Environment();
  // The control database's connection values. Throws TAdminError naming the settings file.
  db::ConnectionSettings ControlSettings();
  // The control database, connected on first use. Throws TAdminError.
  db::Connection& Control();
  // The names (veritabani) of every row of tbQZNVeriTabani, in id order.
  std::vector<std::string> BusinessNames();
  // The connection values of the business database named AName. Throws TAdminError listing
  // the names there are when none matches.
  db::ConnectionSettings BusinessSettings(const std::string& AName);
  // A new, connected connection to the business database AName. Throws TAdminError.
  std::unique_ptr<db::Connection> OpenBusiness(const std::string& AName);
  // The same with AName's connection values already read, and the clock an embedded
  // database's server reads.
  std::unique_ptr<db::Connection> OpenBusiness(const std::string& AName,
                                               const db::ConnectionSettings& AValues,
                                               const Clock& AServerClock);

  // The local time now.
  DateTime Now() const { return FClock.Now(); }

  // Takes the lease of the business database AName in the name of postilla-admin, for a
  // command that changes queue states. Throws TAdminError naming the holder while a run (or
  // another operator) holds it, or saying why it cannot be taken; nothing is changed then.
  std::unique_ptr<TDatabaseLease> TakeLease(const std::string& AName);

  std::istream& In() { return FIn; }
  std::ostream& Out() { return FOut; }

 private:
  // The separators of dates and amounts a run would use (locale and BolgeselAyarlar).
  TRegionalSettings Regional() const;
  // How long a lease lasts (Kilit/Sure), as for a run.
  TLeaseSettings LeaseSettings() const;
  // A new connection made from AValues, not connected.
  std::unique_ptr<db::Connection> MakeConnection(const db::ConnectionSettings& AValues);

  std::istream& FIn;
  std::ostream& FOut;
  const Clock& FClock;
  std::string FSettingsPath;
  std::unique_ptr<TRunEnvironment> FEnvironment;
  std::unique_ptr<db::Connection> FControl;
};

}  // namespace nvq::admin
