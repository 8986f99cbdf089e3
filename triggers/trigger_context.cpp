// The services of a trigger's context.
#include "triggers/trigger_context.h"

#include "platform/text.h"
#include "queue/message_names.h"
#include "queue/queue_writer.h"
#include "queue/sms_parts.h"
#include "triggers/trigger_descriptor.h"

namespace nvq {
namespace {

// The text is built at the first call and kept for later ones. QueueMessage gives its values under
// these same column names, so a column added here needs a value there too.
const std::string& HeldBackInsertSql() {
  static const std::string sql =
      db::InsertSql(kIzinsizMesajTablosu, {"mesaj_grubu", "gsm", "kayit_tarihi"});
  return sql;
}

}  // namespace

DateTime ReadServerDateTime(db::Connection& AConnection) {
  db::ResultSet now =
      AConnection.Query("SELECT " + AConnection.SqlDialect().ServerNow() + " AS DateTime");
  return now.AsDateTime("DateTime");
}

TTriggerContext::TTriggerContext(db::Connection& AConnection, const Clock& ALocalClock,
                                 const TRegionalSettings& ARegional, std::string& AErrorRecord,
                                 std::vector<std::string>& ANotes)
    : FConnection(AConnection),
      FLocalClock(ALocalClock),
      FRegional(ARegional),
      FErrorRecord(AErrorRecord),
      FNotes(ANotes) {}

const db::ResultSet& TTriggerContext::LastCheck() {
  if (!FLastCheck) {
    db::ResultSet marks = FConnection.Query("SELECT * FROM tbQZNSonKontrol");
    if (marks.RowCount() == 0) {
      // The marks are moved with UPDATE statements, which would change nothing in an empty table,
      // so a row has to exist before a trigger writes its first mark.
      FConnection.Execute("INSERT INTO tbQZNSonKontrol DEFAULT VALUES");
      marks = FConnection.Query("SELECT * FROM tbQZNSonKontrol");
    }
    // The member is filled last: an error from the queries above leaves it empty, and the next
    // call starts over.
    FLastCheck = std::move(marks);
  }
  return *FLastCheck;
}

void TTriggerContext::ReadMessageSettings() {
  const db::ResultSet account = FConnection.Query("SELECT * FROM tbQZNSMSAyarlari");
  // A database not yet given the column counts in the default alphabets.
  FTurkishShift = !account.Eof() && account.HasColumn(kTurkceKaydirmaSutunu) &&
                  account.AsInteger(kTurkceKaydirmaSutunu) == 1;
  // QueueMessage takes a filled FConsent as the sign that the settings are read. It is set after
  // the alphabet, so an error in either query leaves it empty and both are read again.
  FConsent = ReadConsentSettings(FConnection);
  // Held-back records of this pass are written from here on.
  FPassStart = FLocalClock.Now();
}

TQueued TTriggerContext::QueueMessage(db::TUnitWrites& AUnit, TConsentKind AKind,
                                      TMesajGrubu AMesajGrubu, const std::string& AGsm,
                                      const std::string& AMesaj, bool AHemenGonder,
                                      const DateTime& AGondermeBaslangic,
                                      const DateTime& AGondermeBitis) {
  // This comes before any held-back record is written, so FPassStart is never later than the
  // records NoteHeldBack has to count.
  if (!FConsent) ReadMessageSettings();
  // The test is on the text as handed in, since a refusal footer added first would make a blank
  // text look filled. The count lives in memory and stays even if AUnit is later rolled back.
  if (Trim(AMesaj).empty()) {
    ++FBlankTexts[Ordinal(AMesajGrubu)];
    return TQueued::quBlankText;
  }
  // A kind left to each stored query counts as commercial wherever it was not decided.
  const bool commercial = AKind != TConsentKind::ckInformational;
  if (commercial && FConsent->Check) {
    // A number that ConsentNumber cannot turn into a lookup key leaves consented false, so its
    // message is held back without asking the database.
    const std::optional<std::string> number = ConsentNumber(AGsm);
    bool consented = false;
    if (number) {
      const auto known = FConsentOf.find(*number);
      // Both answers, yes and no, are kept per number, so a customer with several messages in one
      // pass costs one lookup.
      consented = known != FConsentOf.end()
                      ? known->second
                      : FConsentOf.emplace(*number, HasSmsConsent(FConnection, *number)).first->second;
    }
    if (!consented) {
      // The record keeps AGsm as it was given, not the lookup key. Its time comes from the same
      // local clock as FPassStart, which makes the two comparable in NoteHeldBack.
      AUnit.Write(HeldBackInsertSql(), {{"mesaj_grubu", int64_t{Ordinal(AMesajGrubu)}},
                                        {"gsm", AGsm},
                                        {"kayit_tarihi", FLocalClock.Now()}});
      return TQueued::quNoConsent;
    }
  }
  // The footer goes on before the parts are counted, because it can push the message into one more
  // part.
  const std::string text = commercial ? WithFooter(AMesaj, FConsent->Footer) : AMesaj;
  AddQueueRow(AUnit, FLocalClock, AMesajGrubu, AGsm, text, AHemenGonder, AGondermeBaslangic,
              AGondermeBitis, SmsParts(text, FTurkishShift));
  return TQueued::quQueued;
}

std::string TTriggerContext::TemplateRefusal(const TTriggerDescriptor& ATrigger,
                                             const std::string& AColumn,
                                             const std::string& ATemplate) {
  // A column the trigger does not list is not checked and gives the empty answer, which
  // UsableTemplate takes as usable.
  const TSetting* setting = ATrigger.FindSetting(AColumn);
  return setting ? TemplateProblem(*setting, ATemplate) : "";
}

bool TTriggerContext::UsableTemplate(const TTriggerDescriptor& ATrigger, const std::string& AColumn,
                                     const std::string& ATemplate) {
  const std::string problem = TemplateRefusal(ATrigger, AColumn, ATemplate);
  if (problem.empty()) return true;
  Note(ATrigger.Title + ": " + problem +
       "; mesajlar kuyruğa alınmadı, şablon düzeltilince bekleyen iş yapılır");
  return false;
}

std::unique_ptr<db::TUnitWriter> TTriggerContext::NewUnitWriter(
    std::function<void(const db::TUnitOfWork&)> AOnFailed) {
  // The callback holds this context by pointer, so the writer must not outlive it. Each failure
  // replaces the error record, so after several failed units the last one stands; the record is
  // set before AOnFailed runs.
  return std::make_unique<db::TUnitWriter>(
      FConnection, [this, AOnFailed](const db::TUnitOfWork& AUnit, const db::DatabaseError& AError) {
        FErrorRecord = AUnit.Label() + ": " + AError.what();
        if (AOnFailed) AOnFailed(AUnit);
      });
}

void TTriggerContext::WriteWholeUnit(db::TUnitOfWork AUnit) {
  const std::unique_ptr<db::TUnitWriter> writer = NewUnitWriter();
  writer->Add(std::move(AUnit));
  writer->Flush();
}

void TTriggerContext::RecordError(const std::exception& AError) {
  // What goes up is a copy typed db::DatabaseError, so details of a class derived from it are
  // lost. The error record is left untouched on this path.
  if (const auto* database = dynamic_cast<const db::DatabaseError*>(&AError);
      database && database->EndsDatabaseWork())
    throw *database;
  FErrorRecord = AError.what();
}

void TTriggerContext::Note(std::string ANote) { FNotes.push_back(std::move(ANote)); }

void TTriggerContext::NoteHeldBack() {
  for (const auto& [group, count] : FBlankTexts)
    Note(MesajGrubuAdi(group) + ": " + std::to_string(count) +
         " mesajın metni boş çıktı; kuyruğa alınmadı");
  // An empty FConsent means no message was handed over in this pass, so FPassStart was never set.
  // The bound below is inclusive: with a start of 10:00:00, records of 10:00:00 and 10:02:00
  // count, and one of 09:59:59 from an earlier run does not.
  if (!FConsent || !FConsent->Check) return;
  // Counted from what was committed: a unit rolled back held nothing back.
  for (db::ResultSet rows = FConnection.Query(
           std::string("SELECT mesaj_grubu, COUNT(*) AS n FROM ") + kIzinsizMesajTablosu +
               " WHERE kayit_tarihi >= :baslangic GROUP BY mesaj_grubu ORDER BY mesaj_grubu",
           {{"baslangic", FPassStart}});
       !rows.Eof(); rows.Next())
    Note(MesajGrubuAdi(static_cast<int>(rows.AsInteger("mesaj_grubu"))) + ": " +
         rows.AsString("n") + " ticari mesaj, numaranın SMS izni olmadığı için kuyruğa alınmadı");
}

}  // namespace nvq
