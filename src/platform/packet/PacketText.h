// PacketText: the value forms of the XML data packet, shared by its writer and reader and
// usable on their own (the rpc layer and tests format single values with them). Dates are
// "yyyymmdd", times "hh:mm:ssfff" (milliseconds right after the seconds), date-times
// "yyyymmddThh:mm:ssfff"; numbers use a point and no thousands separators; Booleans are
// "TRUE"/"FALSE"; blobs are base64. TDateTime values are days since 1899-12-30 with the
// time of day as the fraction's magnitude (so -1.25 is 1899-12-29 06:00), exact to the ms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace platform::packet_text {

// Calendar day (days since 1899-12-30) and milliseconds of the day of a TDateTime, the
// milliseconds rounded (23:59:59.9996 becomes the next midnight). False for NaN/infinite.
bool SplitDateTime(double value, int64_t& day, int64_t& msOfDay);
double JoinDateTime(int64_t day, int64_t msOfDay);
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d);
void CivilFromDays(int64_t days, int64_t& y, unsigned& m, unsigned& d);

void AppendDate(std::string& out, int64_t day);          // yyyymmdd
void AppendTime(std::string& out, int64_t msOfDay);      // hh:mm:ssfff
void AppendInt(std::string& out, int64_t v);
void AppendDouble(std::string& out, double v, bool single = false);  // shortest exact form
void AppendCurrency(std::string& out, Currency v);       // "12.5", "-0.0001", "3"
// The same forms written at p, answering the end of what was written: for callers that
// gather a value's text in a buffer of their own, which kMaxValueText bytes always hold.
inline constexpr size_t kMaxValueText = 48;
char* WriteDate(char* p, int64_t day);
char* WriteTime(char* p, int64_t msOfDay);
char* WriteInt(char* p, int64_t v);
char* WriteDouble(char* p, double v, bool single = false);
char* WriteCurrency(char* p, Currency v);
// Escapes for an attribute value: & < > " and TAB/CR/LF as references; characters XML
// cannot carry (other control characters, broken UTF-8) become U+FFFD.
void AppendEscaped(std::string& out, std::string_view text);
// A field name as an XML attribute name: characters a name may not hold are written as
// _xHHHH_ (so "Valor Total" is Valor_x0020_Total); valid names are kept as they are.
std::string XmlName(std::string_view name);
// The name XmlName wrote: each _xHHHH_ (or _xHHHHHHHH_) back to its character.
std::string NameFromXml(std::string_view xmlName);

// Readers; false when the text is not wholly of the form.
bool ParseInt(std::string_view s, int64_t& out);
bool ParseDouble(std::string_view s, double& out);
// Exact decimal to four places (the fifth rounded half away from zero).
bool ParseCurrency(std::string_view s, Currency& out);
bool ParseDate(std::string_view s, int64_t& day);
bool ParseTime(std::string_view s, int64_t& msOfDay);
// "yyyymmdd" alone or followed by "T" and a time.
bool ParseDateTime(std::string_view s, double& out);
bool ParseBool(std::string_view s, bool& out);

}  // namespace platform::packet_text
