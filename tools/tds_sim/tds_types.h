// The data types of TDS as the stand-in meets them: the TYPE_INFO and value of each RPC
// parameter a client sends (decoded into a JSON record), and the column types and values of
// the results the stand-in answers with (encoded from a rule's JSON).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "tools/tds_sim/tds_buffer.h"

namespace nvq::tds {

// Reads one RPC parameter (name, status flags, TYPE_INFO, value) into
//   {"name", "output", "type", "type_id", "max_length", "precision", "scale", "collation",
//    "plp", "null", "length", "chars", "value"}
// where value is a number (integers, floats, bits), a text (character data as UTF-8,
// decimal and money amounts as exact decimal text, dates as ISO text with as many fraction
// digits as the type carries, binary as hex) or null. Throws TProtocolError for an unknown
// type, a length the type does not allow or a value longer than its declared maximum.
nlohmann::json ReadParameter(TReader& AReader, int AOrdinal);

// A result column type as a rule names it: int, bigint, smallint, tinyint, bit, float,
// money, decimal(p,s), numeric(p,s), nvarchar(n|max), varchar(n), datetime, datetime2(s),
// date. Throws std::invalid_argument for anything else.
struct TColumnType {
  uint8_t TypeId = 0;
  uint32_t MaxLength = 0;  // bytes; 0xFFFF for the (max) types
  uint8_t Precision = 0;
  uint8_t Scale = 0;
  std::string Name;  // as given, for messages
};
TColumnType ParseColumnType(const std::string& AText);

// Writes the TYPE_INFO of AType (COLMETADATA and RETURNVALUE use it alike).
void WriteTypeInfo(TWriter& AWriter, const TColumnType& AType);
// Writes AValue (JSON null for NULL) in the form AType takes in a ROW token. Throws
// std::invalid_argument when the value does not fit the type.
void WriteValue(TWriter& AWriter, const TColumnType& AType, const nlohmann::json& AValue);

// The collation every character column and parameter of the stand-in carries:
// SQL_Latin1_General_CP1_CI_AS.
extern const std::string kCollation;

}  // namespace nvq::tds
