// Convert: the platform's number and date conversion routines (FormatFloat,
// FormatDateTime, FloatToStr, StrToInt, StrToDate, Format, ...) with the system's
// Portuguese formats. Parsing is strict: a text that is not wholly a number or a date
// raises EConvertError with a fixed Portuguese message naming the text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/FormatSettings.h"

namespace platform {

class Variant;

// Number masks: "0" digit always shown, "#" digit when significant, "," anywhere in the
// integer part groups thousands, "." places the decimal separator, "E+00" exponent,
// quoted text and other characters copied; ";" separates positive;negative;zero sections.
// The value is rounded half away from zero to the mask's decimals.
std::string FormatFloat(std::string_view mask, double value,
                        const FormatSettings& fs = FormatSettings::Default());
std::string FormatCurr(std::string_view mask, Currency value,
                       const FormatSettings& fs = FormatSettings::Default());

// Date patterns of the platform: d dd ddd dddd ddddd (short date) dddddd (long date),
// m mm mmm mmmm mmmmm (month name with its first letter upper case), yy yyyy, h hh,
// n nn, s ss, z zzz, t tt, am/pm, "/" and ":" as the settings' separators, quoted text.
// "m" right after an hour stands for minutes. Letters are case-insensitive ("YY" is yy).
std::string FormatDateTime(std::string_view pattern, TDateTime dt,
                           const FormatSettings& fs = FormatSettings::Default());

std::string DateToStr(TDateTime dt, const FormatSettings& fs = FormatSettings::Default());
std::string TimeToStr(TDateTime dt, const FormatSettings& fs = FormatSettings::Default());
// Date and time; the time is omitted when it is exactly midnight.
std::string DateTimeToStr(TDateTime dt, const FormatSettings& fs = FormatSettings::Default());

std::string IntToStr(int64_t value);
// 15 significant digits, decimal comma, no thousands separator, exponent form only for
// very large or small magnitudes ("1,5", "0,1", "1E20").
std::string FloatToStr(double value, const FormatSettings& fs = FormatSettings::Default());
// As FloatToStr on the currency value (at most four decimals).
std::string CurrToStr(Currency value, const FormatSettings& fs = FormatSettings::Default());
// Fixed decimals without thousands ("12,50").
std::string FloatToStrF2(double value, int decimals,
                         const FormatSettings& fs = FormatSettings::Default());

// Strict parsers: leading and trailing blanks allowed, nothing else. Errors:
//   StrToInt/StrToInt64: "'abc' não é um valor inteiro válido"
//   StrToFloat/StrToCurr: "'abc' não é um valor de ponto flutuante válido"
//   StrToDate: "'abc' não é uma data válida"; StrToTime: "'abc' não é uma hora válida";
//   StrToDateTime: "'abc' não é uma data e hora válida"
// StrToInt also takes "$FF" and "0x1F" hexadecimal, as the platform does.
int32_t StrToInt(std::string_view text);
int64_t StrToInt64(std::string_view text);
int32_t StrToIntDef(std::string_view text, int32_t def);
int64_t StrToInt64Def(std::string_view text, int64_t def);
bool TryStrToInt(std::string_view text, int32_t& out);
bool TryStrToInt64(std::string_view text, int64_t& out);

double StrToFloat(std::string_view text, const FormatSettings& fs = FormatSettings::Default());
double StrToFloatDef(std::string_view text, double def,
                     const FormatSettings& fs = FormatSettings::Default());
bool TryStrToFloat(std::string_view text, double& out,
                   const FormatSettings& fs = FormatSettings::Default());
Currency StrToCurr(std::string_view text, const FormatSettings& fs = FormatSettings::Default());
bool TryStrToCurr(std::string_view text, Currency& out,
                  const FormatSettings& fs = FormatSettings::Default());

// Dates in the short date order (d/m/y) with the settings' separator; a two-digit year
// is taken in the window 1950..2049; a missing year is the current year.
TDateTime StrToDate(std::string_view text, const FormatSettings& fs = FormatSettings::Default());
TDateTime StrToTime(std::string_view text, const FormatSettings& fs = FormatSettings::Default());
TDateTime StrToDateTime(std::string_view text,
                        const FormatSettings& fs = FormatSettings::Default());
bool TryStrToDate(std::string_view text, TDateTime& out,
                  const FormatSettings& fs = FormatSettings::Default());
bool TryStrToTime(std::string_view text, TDateTime& out,
                  const FormatSettings& fs = FormatSettings::Default());
bool TryStrToDateTime(std::string_view text, TDateTime& out,
                      const FormatSettings& fs = FormatSettings::Default());
TDateTime StrToDateDef(std::string_view text, TDateTime def,
                       const FormatSettings& fs = FormatSettings::Default());

// "yyyy-mm-dd", "yyyy-mm-dd hh:nn:ss[.zzz]", "hh:nn:ss" as MySQL writes them, and back.
TDateTime SqlTextToDateTime(std::string_view text);
std::string DateTimeToSqlText(TDateTime dt, bool withMilliseconds = false);

// The platform's Format: %s %d %u %x %f %e %g %n (thousands) %m (money) %%, with
// [index:][-][width][.prec] as the platform reads them. A placeholder without a matching
// argument, or of the wrong kind, raises EConvertError "Format '...' invalid or
// incompatible with argument".
std::string Format(std::string_view format, std::initializer_list<Variant> args,
                   const FormatSettings& fs = FormatSettings::Default());

}  // namespace platform
