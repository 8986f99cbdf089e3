// TDatabaseLease: the right to work on one business database, kept in that database (the one
// row of tbQZNKilit) so that every runner meets it: the runs of any installation, the workers
// of one run, the operator's tool. It says who works on the database (program, machine,
// process, since when) and until when; that moment is set and judged by the database server's
// clock only. The holder renews it on a thread of its own while it works, and every commit of
// its work confirms it inside the committing transaction (Confirm), so no work is committed
// once another runner has taken the database over, whatever the clocks say.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "db/connection.h"
#include "dispatcher/lease_settings.h"

namespace nvq {

// The lease is another runner's and has not run out; what() names that holder ("postilla,
// makine X, işlem N, başlangıç ..., bitiş ...").
class TLeaseHeld : public std::runtime_error {
 public:
  explicit TLeaseHeld(const std::string& AHolder) : std::runtime_error(AHolder) {}
};

class TDatabaseLease {
 public:
  // Makes a connection of the holder's own to the same database, not yet connected.
  using TConnectionMaker = std::function<std::unique_ptr<db::Connection>()>;

  // Takes the lease of the database AConnection reaches (connected here when it is not), in
  // one short transaction, in the name of AProgram ("postilla", "postilla-admin"), and keeps it
  // renewed on AConnection, which it owns and uses on a thread of its own from then on. A lease
  // is free when it was given back or, for a holder on another system, when it ran out by the
  // server's clock. A holder on this very system is judged by its process instead: a killed run
  // on this machine is taken over at once, a live one is waited for whatever the clocks say.
  // Throws TLeaseHeld when it is not free; DatabaseError when it cannot be taken (no connection,
  // table missing, database read-only or locked past the wait).
  TDatabaseLease(std::unique_ptr<db::Connection> AConnection, const TLeaseSettings& ASettings,
                 const std::string& AProgram);
  // The same on the holder's working connection AWork (connected, not owned; it must outlive
  // the lease and have no transaction open when the lease ends), which takes the lease and
  // gives it back, so that a database is opened once for its lease and its work. Renewals run
  // on a connection of their own, made with AMakeConnection only when the first renewal is due:
  // work shorter than a quarter of the lease's time opens no second connection.
  TDatabaseLease(db::Connection& AWork, TConnectionMaker AMakeConnection,
                 const TLeaseSettings& ASettings, const std::string& AProgram);
  // Stops renewing and gives the lease back while it is still this holder's; a lease that
  // cannot be given back runs out by itself. Never throws.
  ~TDatabaseLease();
  TDatabaseLease(const TDatabaseLease&) = delete;
  TDatabaseLease& operator=(const TDatabaseLease&) = delete;

  // True once the lease is known to be another's: a renewal or a confirmation found another
  // holder. A renewal that fails (database unreachable, busy) is tried again and loses nothing:
  // the lease stays this holder's until another runner takes it.
  bool Lost() const { return FLost; }
  // Runs, inside the transaction open on AWork (a connection to the same database), the write
  // that confirms the lease is still this holder's and holds off any taker until that
  // transaction ends. Returns false, and Lost() is true from then on, when it is not. Throws
  // DatabaseError when the write fails.
  bool Confirm(db::Connection& AWork);
  // The error that ends the work on the database once the lease is lost (of the whole
  // database, so each run driver gives the database up at that point).
  db::DatabaseError LostError() const;

 private:
  // Connects when needed, takes the lease and starts the renewing thread.
  void Start();
  void Take();
  void KeepRenewed();
  bool Renew();
  // The connection renewals run on: the lease's own, made at the first call. Throws when it
  // cannot be made.
  db::Connection& RenewalConnection();
  void GiveBack() noexcept;

  // The connection of its own the lease was given, if any; it then takes, renews and gives back.
  std::unique_ptr<db::Connection> FOwned;
  // Where the lease is taken and given back.
  db::Connection& FConnection;
  TConnectionMaker FMakeConnection;
  // Made on the renewing thread at the first renewal, when the lease has no connection of its own.
  std::unique_ptr<db::Connection> FRenewal;
  const TLeaseSettings FSettings;
  const std::string FProgram;
  // Names this holder's lease: the system, process and start of the holder, and a random part
  // that tells apart the leases one process takes one after the other.
  const std::string FToken;
  std::atomic<bool> FLost{false};
  std::mutex FMutex;
  std::condition_variable FWake;
  bool FStopping = false;
  std::thread FKeeper;
};

}  // namespace nvq
