// Delivery status codes and their explanations.
#include "gateway/report_status_texts.h"

#include "platform/text.h"

namespace nvq {
namespace {

struct TStatusText {
  std::string_view Code;
  std::string_view Text;
};

// EXP and BLK begin with a space, ABN, EBN and JNK end without a full stop: stored rows and
// the reports that read them carry these texts as they are.
constexpr TStatusText kStatusTexts[] = {
    {"QUE", "Gönderim kuyruğunda bekliyor."},
    {"RQU", "Tekrar denenmek için gönderim kuyruğunda bekliyor."},
    {"SNT", "Gönderilmiş."},
    {"PND", "Henüz raporu oluşmadı."},
    {"OPN", "İletildi."},
    {"FLD", "Gönderimde hata alındı."},
    {"FLX", "Operatörden hata alındı."},
    {"HBN", "Kalıcı bir hatadan dolayı gönderilemedi (örneğin geçersiz cep telefonu numarası)."},
    {"SBN", "Geçici bir sebepten dolayı ulaştırılamamış mesaj (örneğin dolu mesaj kutusu)."},
    {"EXP", " Sistem kaynaklı sebeplerden zaman aşımına uğradı."},
    {"SXP", "Zaman aşımına uğradı."},
    {"BLK", " Kullanıcı tarafından yasaklanmış alan adı filtresine takıldı."},
    {"NOR", "Gönderim raporu istenmedi."},
    {"ABN", "Bouncer tarafından belirlenen BadMail"},
    {"EBN", "Kullanıcı tarafından belirlenen BadMail"},
    {"DUP", "Yinelenen gönderim adresi filtresine takıldı."},
    {"UKN", "Uzun zamandır bilgi alınmadığı için rapor durumu bilinmiyor."},
    {"JNK", "Önemsiz e-posta mesajı"},
};

}  // namespace

std::string RaporDurumuAciklamasi(std::string_view AStatus) {
  for (const TStatusText& entry : kStatusTexts)
    if (EqualsNoCase(entry.Code, AStatus)) return std::string(entry.Text);
  return "NVQ kodu bilinmiyor: " + std::string(AStatus);
}

}  // namespace nvq
