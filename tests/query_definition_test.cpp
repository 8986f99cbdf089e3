// Query definition documents as stored: what the typed view reads from each and every way a
// document fails.
#include <gtest/gtest.h>

#include <optional>

#include "triggers/query_definition.h"

namespace nvq {
namespace {

// Everything the view gives, or "!" and the error's text.
std::string ReadAll(const std::string& ABytes) {
  // Both the load and the getters run inside this try, because a leaf that holds more than one
  // text throws only when it is read. Whatever was gathered before the throw is dropped: in
  // element_inside_parameter_leaf the name "a" is read first, yet only the error text comes back.
  try {
    const IXMLOzelSorguType definition = LoadQueryDefinition(ABytes);
    // Both bars are written even when the elements are absent, so a successful read has at least
    // "||" and the result is never an empty string.
    std::string out = definition.SorguAdi() + "|" + definition.SorguAciklama() + "|" +
                      definition.Sorgu();
    for (size_t i = 0; i < definition.Parametre().Count(); ++i) {
      const IXMLParametreType p = definition.Parametre().Items(i);
      // The fields come in this fixed order, not in that of the document: every_element stores
      // Value first and still reads it eighth. Separators inside a value are not escaped, so
      // "1.000,50" in text_unchanged adds a comma of its own.
      out += "[" + p.Adi() + "," + p.Aciklama() + "," + p.VeriTipi() + "," + p.VeriKaynagi() +
             "," + p.LookupSQL() + "," + p.LookupKey() + "," + p.LookupDisplay() + "," +
             p.Value() + "," + p.MultiSelect() + "]";
    }
    return out;
  } catch (const std::exception& error) {
    return std::string("!") + error.what();
  }
}

struct DocumentCase {
  const char* name;
  // A std::string rather than a char pointer, since the UTF-16 cases hold zero bytes and a C
  // string would end at the first one.
  std::string bytes;
  // Must not be empty, as the test looks at its first character to choose between the two kinds of
  // check.
  std::string expected;  // what ReadAll gives; for an error, "!" and a part of its text
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DocumentCase. It puts the case name into test output in place of a dump of the object's bytes.
void PrintTo(const DocumentCase& c, std::ostream* os) { *os << c.name; }

// Right for ASCII only: '<' becomes 3C 00, but each byte of a multi-byte UTF-8 letter would
// wrongly become a character of its own. The result starts with the two-byte mark FF FE, which the
// cases without a mark cut off with substr(2).
std::string Utf16Le(const std::string& AAscii) {
  std::string out = "\xFF\xFE";
  // The braces matter: they build a string of two characters, while parentheses would mean a count
  // and a fill character, giving 60 zero bytes for '<'.
  for (const char c : AAscii) out += std::string{c, '\0'};
  return out;
}

// Names must be unique and use only letters, digits and underscores, as they become test names.
// The encoding cases belong together: the same four Turkish letters must come out of windows-1254
// bytes with or without a declaration, and out of UTF-8 bytes under a declaration that says
// windows-1254. In text_unchanged blanks survive, but "\r\n" reads as "\n", which is XML's own
// line-end rule.
const DocumentCase kDocuments[] = {
    {"every_element",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
     "<OzelSorgu>\n  <SorguAdi>Kampanya</SorguAdi>\n  <SorguAciklama>Mart</SorguAciklama>\n"
     "  <Sorgu>SELECT * FROM tbMusteri WHERE dteKayit &gt; ':tarih'</Sorgu>\n"
     "  <Parametre><Value>01/03/2013</Value><Adi>tarih</Adi><Aciklama>Başlangıç</Aciklama>"
     "<VeriTipi>ftDate</VeriTipi><VeriKaynagi>0</VeriKaynagi><LookupSQL>SELECT 1</LookupSQL>"
     "<LookupKey>k</LookupKey><LookupDisplay>d</LookupDisplay><MultiSelect>False</MultiSelect>"
     "</Parametre>\n  <Parametre><Adi>magaza</Adi><Value>3</Value></Parametre>\n</OzelSorgu>",
     "Kampanya|Mart|SELECT * FROM tbMusteri WHERE dteKayit > ':tarih'"
     "[tarih,Başlangıç,ftDate,0,SELECT 1,k,d,01/03/2013,False][magaza,,,,,,,3,]"},
    {"missing_elements_read_empty", "<OzelSorgu><Parametre/><Parametre><Aciklama/></Parametre></OzelSorgu>",
     "||[,,,,,,,,][,,,,,,,,]"},
    {"no_parameters", "<OzelSorgu><Sorgu>SELECT 1</Sorgu></OzelSorgu>", "||SELECT 1"},
    {"first_of_duplicates_counts",
     "<OzelSorgu><Sorgu>A</Sorgu><Sorgu>B</Sorgu><Parametre><Adi>x</Adi><Adi>y</Adi>"
     "<Value>1</Value></Parametre><Parametre><Adi>x</Adi><Value>2</Value></Parametre></OzelSorgu>",
     "||A[x,,,,,,,1,][x,,,,,,,2,]"},
    {"names_compare_with_case",
     "<OzelSorgu><sorgu>A</sorgu><SORGUADI>B</SORGUADI><parametre><Adi>x</Adi></parametre>"
     "<Parametre><adi>y</adi><VALUE>v</VALUE></Parametre></OzelSorgu>",
     "||[,,,,,,,,]"},
    {"other_children_ignored_parameters_in_document_order",
     "<OzelSorgu><Parametre><Adi>a</Adi></Parametre><Baska><Parametre><Adi>ic</Adi></Parametre>"
     "</Baska><!-- not;a;leaf --><Parametre><Adi>b</Adi></Parametre></OzelSorgu>",
     "||[a,,,,,,,,][b,,,,,,,,]"},
    {"entities_and_cdata_as_plain_text",
     "<OzelSorgu><SorguAdi>A &amp; B &lt;C&gt; &#x130;&#351;</SorguAdi>"
     "<Sorgu><![CDATA[SELECT * FROM t WHERE a < 1 AND b <> '&amp;']]></Sorgu></OzelSorgu>",
     "A & B <C> İş||SELECT * FROM t WHERE a < 1 AND b <> '&amp;'"},
    {"text_unchanged",
     "<OzelSorgu><Sorgu>  SELECT 1\r\n  FROM t  </Sorgu><Parametre><VeriTipi> 007 </VeriTipi>"
     "<Value>1.000,50</Value></Parametre></OzelSorgu>",
     "||  SELECT 1\n  FROM t  [,, 007 ,,,,,1.000,50,]"},
    {"windows1254_bytes",
     "<?xml version=\"1.0\" encoding=\"windows-1254\"?><OzelSorgu><SorguAdi>\xDE\xF0\xFD\xDD</SorguAdi>"
     "</OzelSorgu>",
     "Şğıİ||"},
    {"windows1254_bytes_without_declaration",
     "<OzelSorgu><SorguAdi>\xDE\xF0\xFD\xDD</SorguAdi></OzelSorgu>", "Şğıİ||"},
    // A document read out of a text column is UTF-8 already, whatever its declaration says.
    {"text_column_keeps_declaration",
     "<?xml version=\"1.0\" encoding=\"windows-1254\"?><OzelSorgu><SorguAdi>Şğıİ</SorguAdi></OzelSorgu>",
     "Şğıİ||"},
    {"utf16_with_mark", Utf16Le("<OzelSorgu><Sorgu>SELECT 2</Sorgu></OzelSorgu>"), "||SELECT 2"},
    // What SQL Server makes of CAST(N'...' AS varbinary(max)).
    {"utf16_without_mark", Utf16Le("<OzelSorgu><Sorgu>SELECT 4</Sorgu></OzelSorgu>").substr(2),
     "||SELECT 4"},
    {"utf16_declaration_without_mark",
     Utf16Le("<?xml version=\"1.0\" encoding=\"utf-16\"?><OzelSorgu><Sorgu>SELECT 5</Sorgu></OzelSorgu>").substr(2),
     "||SELECT 5"},
    {"utf8_with_mark", "\xEF\xBB\xBF<OzelSorgu><Sorgu>SELECT 3</Sorgu></OzelSorgu>", "||SELECT 3"},
    {"dtd_never_read",
     "<?xml version=\"1.0\"?><!DOCTYPE OzelSorgu [<!ENTITY xxe SYSTEM \"file:///etc/hostname\">"
     "<!ENTITY ic \"DROP TABLE x\">]><OzelSorgu><Sorgu>&xxe;&ic;</Sorgu></OzelSorgu>",
     "||&xxe;&ic;"},
    {"empty", "", "!Sorgu tanımı okunamadı (konum 0): No document element found"},
    {"blanks_only", "  \n ", "!Sorgu tanımı okunamadı"},
    {"not_xml", "SELECT * FROM tbMusteri", "!Sorgu tanımı okunamadı"},
    {"malformed", "<OzelSorgu><Sorgu>SELECT</OzelSorgu>", "!Start-end tags mismatch"},
    {"two_roots", "<OzelSorgu/><OzelSorgu/>", "!birden çok kök eleman"},
    {"wrong_root", "<Ayarlar><Sorgu>SELECT 1</Sorgu></Ayarlar>", "!kök elemanı 'OzelSorgu' değil: 'Ayarlar'"},
    {"root_in_other_case", "<ozelsorgu/>", "!kök elemanı 'OzelSorgu' değil: 'ozelsorgu'"},
    {"prefixed_root", "<q:OzelSorgu xmlns:q=\"urn:q\"/>", "!kök elemanı 'OzelSorgu' değil: 'q:OzelSorgu'"},
    {"unknown_encoding", "<?xml version=\"1.0\" encoding=\"x-bilinmez\"?><OzelSorgu/>", "!kodlaması bilinmiyor"},
    {"element_inside_leaf", "<OzelSorgu><Sorgu>SELECT <b>1</b></Sorgu></OzelSorgu>", "!'Sorgu' elemanı tek bir metin içermiyor"},
    {"comment_beside_text", "<OzelSorgu><SorguAdi>A<!-- B --></SorguAdi></OzelSorgu>", "!'SorguAdi' elemanı tek bir metin içermiyor"},
    {"comment_alone", "<OzelSorgu><SorguAciklama><!-- boş --></SorguAciklama></OzelSorgu>", "!'SorguAciklama' elemanı"},
    {"text_beside_cdata", "<OzelSorgu><Sorgu>SELECT <![CDATA[1]]></Sorgu></OzelSorgu>", "!'Sorgu' elemanı"},
    {"instruction_beside_text", "<OzelSorgu><Sorgu>SELECT 1<?x y?></Sorgu></OzelSorgu>", "!'Sorgu' elemanı"},
    {"element_inside_parameter_leaf",
     "<OzelSorgu><Parametre><Adi>a</Adi><Value><Deger>1</Deger></Value></Parametre></OzelSorgu>",
     "!'Parametre/Value' elemanı tek bir metin içermiyor"},
};

class QueryDefinitionDocuments : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(QueryDefinitionDocuments, ReadAsTheRulesSay) {
  const DocumentCase& c = GetParam();
  const std::string read = ReadAll(c.bytes);
  if (c.expected.front() == '!') {
    // Checked apart from the text, so that a document that loads and merely contains the expected
    // words cannot pass as a failure.
    EXPECT_EQ(read.front(), '!') << read;
    // The expected part may stand anywhere in the message: malformed names only the parser's
    // complaint, without the words or position around it. substr(1) drops the "!" marker, which
    // need not stand directly before that part.
    EXPECT_NE(read.find(c.expected.substr(1)), std::string::npos) << read;
  } else {
    EXPECT_EQ(read, c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, QueryDefinitionDocuments, ::testing::ValuesIn(kDocuments),
                         [](const ::testing::TestParamInfo<DocumentCase>& info) {
                           // Gives each document a test of its own, such as
                           // Table/QueryDefinitionDocuments.ReadAsTheRulesSay/two_roots, which can
                           // be run alone with a filter.
                           return std::string(info.param.name);
                         });

// A leaf that cannot be read fails only when it is read: the rest of the document serves.
TEST(QueryDefinition, AnUnreadableLeafFailsOnlyWhenRead) {
  // The description holds text, an element and text again, so it is no single text; loading must
  // still succeed.
  const IXMLOzelSorguType definition = LoadQueryDefinition(
      "<OzelSorgu><SorguAciklama>a<br/>b</SorguAciklama><Sorgu>SELECT 1</Sorgu></OzelSorgu>");
  EXPECT_EQ(definition.Sorgu(), "SELECT 1");
  EXPECT_THROW(definition.SorguAciklama(), std::runtime_error);
}

// Views hold the document: a parameter outlives the definition it came from.
TEST(QueryDefinition, ViewsKeepTheDocumentAlive) {
  // The optional lets the definition be destroyed midway while the views taken from it stay in
  // scope.
  std::optional<IXMLOzelSorguType> definition = LoadQueryDefinition(
      "<OzelSorgu><Parametre><Adi>tarih</Adi><Value>01/03/2013</Value></Parametre></OzelSorgu>");
  const IXMLParametreTypeList parameters = definition->Parametre();
  const IXMLParametreType first = parameters.Items(0);
  // From here on only the list and the first parameter can keep the document alive.
  definition.reset();
  EXPECT_EQ(first.Adi(), "tarih");
  // Fetches the item anew, so the list itself must still reach the document; the line before
  // proves this only for an item taken earlier.
  EXPECT_EQ(parameters.Items(0).Value(), "01/03/2013");
  // With one parameter, index 0 is the only valid one. std::out_of_range is not a
  // std::runtime_error, so a bad index stays distinct from an unreadable leaf.
  EXPECT_THROW(parameters.Items(1), std::out_of_range);
}

}  // namespace
}  // namespace nvq
