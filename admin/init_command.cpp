// Without names init covers the control database and every business database it lists.
#include "admin/init_command.h"

#include <memory>

#include "admin/schema_install.h"

namespace nvq::admin {

// Sets up the init command and passes the parsed request on to RunInit. The request is shared with
// the callback, because its fields are filled in only after this function has returned.
void AddInitCommand(TCommand& ARoot, TAdminContext& AContext) {
  auto request = std::make_shared<TInitRequest>();
  TCommand& init = ARoot.AddCommand(
      "init",
      "Sistem tablolarını oluşturur ya da günceller (tekrar çalıştırmak zararsızdır). Ad "
      "verilmezse denetim veri tabanı ve listedeki bütün işletme veri tabanları");
  init.Option("veritabani", request->Databases, "Yalnızca bu işletme veri tabanları");
  init.Flag("--control", request->Control,
            "Denetim veri tabanı (ad verilmeden tek başına: yalnızca o)");
  init.Flag("--print", request->Print, "Çalıştırmak yerine SQL komutlarını gösterir");
  init.Flag("--create", request->Create,
            "Gömülü (sqlite:) işletme veri tabanının dosyası yoksa klasörüyle birlikte oluşturur");
  init.Flag("--sample-erp", request->SampleErp,
            "Denemek için: gömülü veri tabanına ERP benzeri tablolar ve birkaç ÖRNEK VERİ satırı ekler "
            "(SQL Server'da çalışmaz)");
  init.OnChosen([&AContext, request] {
    // Works on a copy, so the defaults set below do not alter the request as it was parsed.
    TInitRequest effective = *request;
    // Only a call with neither names nor --control is widened. "init" covers everything, "init
    // --control" leaves the list of names empty and AllDatabases unset, and "init X" does not turn
    // Control on.
    if (effective.Databases.empty() && !effective.Control) {
      effective.Control = true;
      effective.AllDatabases = true;
    }
    RunInit(AContext, effective);
  });
}

}  // namespace nvq::admin
