// Compact answer documents: the escaping of pugixml's raw format, so answers read the same.
#include "tools/gateway_sim/sim_answer_writer.h"

namespace nvq::sim {
namespace {

// &, < and > as entities; control characters other than tab, LF and CR as two-digit
// character references (a forbidden character stays visible to a strict reader).
void AppendEscaped(std::string& AText, std::string_view AValue) {
  for (const char c : AValue) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '&')
      AText += "&amp;";
    else if (c == '<')
      AText += "&lt;";
    else if (c == '>')
      AText += "&gt;";
    else if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      AText += "&#";
      AText += static_cast<char>('0' + byte / 10);
      AText += static_cast<char>('0' + byte % 10);
      AText += ';';
    } else
      AText += c;
  }
}

}  // namespace

TAnswerWriter::TAnswerWriter(std::string_view ARoot) {
  FText = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
  Open(ARoot);
}

void TAnswerWriter::Add(std::string_view AName, std::string_view AValue) {
  FText += '<';
  FText += AName;
  FText += '>';
  AppendEscaped(FText, AValue);
  FText += "</";
  FText += AName;
  FText += '>';
}

void TAnswerWriter::Open(std::string_view AName) {
  FNesting.Open(FText, AName);
}

void TAnswerWriter::Close() {
  FNesting.Close(FText);
}

std::string TAnswerWriter::Finish() {
  FNesting.CloseAll(FText);
  return std::move(FText);
}

}  // namespace nvq::sim
