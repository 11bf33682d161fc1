// KaUtils: the small text, date and SQL-literal routines every server module calls to
// compare codes and flags, build fixed-width fields (ticket keys are PadZerosInt and
// PadLeft), clean texts before they go into documents, write dates into SQL and pick one
// of two values. Their edge rules are relied on across the system: a longer text is cut
// to its FIRST characters, widths count characters (code points, never bytes), positions
// are 1-based, case-insensitive comparisons upper-case Portuguese accented letters too.
// The routines keep no state except the instance folder (ExeFolder) and are safe on any
// thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"

// ---- Dates -------------------------------------------------------------------------

// "yyyy-mm-dd": characters 1-4, 6-7 and 9-10 are the year, month and day; the two
// separator positions are not looked at. A part that is not a decimal integer raises
// EConvertError, an impossible date EDateEncodeError.
platform::TDateTime IsoStrToDate(std::string_view text);
// Whole years between two dates given in either order; times of day are ignored.
int AgeInYears(platform::TDateTime a, platform::TDateTime b);
// minutes / 1440 as a time value (1500 is one day and 01:00).
platform::TDateTime MinutesToTime(int minutes);
int DayOfDate(platform::TDateTime dt);
int MonthOfDate(platform::TDateTime dt);
int YearOfDate(platform::TDateTime dt);

// ---- Character classes, search and comparison --------------------------------------

// False for ""; true when every character is '0'..'9'.
bool IsDigits(std::string_view text);
// The characters '0'..'9' of the text, in order (cleans CPF, CNPJ and phone numbers).
std::string DigitsOnly(std::string_view text);
int CountChar(char32_t c, std::string_view text);

// Exact (case-sensitive) membership; false for an empty list.
bool IsOneOf(std::string_view text, std::initializer_list<std::string_view> list);
bool IsOneOf(std::string_view text, const std::vector<std::string>& list);
bool IsOneOfIgnoreCase(std::string_view text, std::initializer_list<std::string_view> list);
bool IsOneOfIgnoreCase(std::string_view text, const std::vector<std::string>& list);
// Case-sensitive membership in a comma list read loosely: blanks and control characters
// also end an item unless quoted, blanks before an item are skipped, double quotes around
// an item are removed ('1, 2,3' and '1 2,3' both hold 1, 2 and 3).
bool IsInCommaList(std::string_view text, std::string_view list);

// An empty substring is never found.
bool Contains(std::string_view sub, std::string_view text);
bool ContainsIgnoreCase(std::string_view sub, std::string_view text);
// 1-based character position of the first occurrence ignoring case; 0 when absent or
// when the substring is empty. The From form starts at the given position (below 1 is 1).
int PosIgnoreCase(std::string_view sub, std::string_view text);
int PosIgnoreCaseFrom(std::string_view sub, std::string_view text, int start);
// The system's comparison of codes, flags and parameter values ('S' equals 's').
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
// An empty prefix always matches.
bool StartsWith(std::string_view text, std::string_view prefix, bool ignoreCase = false);

// ---- Fixed-width fields and text building ------------------------------------------

// Right-aligned in exactly n characters; a longer text keeps its FIRST n characters.
std::string PadLeft(std::string_view text, int n, char32_t fill = U' ');
// Left-aligned in exactly n characters; a longer text keeps its first n characters.
std::string PadRight(std::string_view text, int n, char32_t fill = U' ');
// PadLeft with '0'. The width is an 8-bit value: only its low 8 bits count (260 acts as 4).
std::string PadZeros(std::string_view text, int width);
// The number in decimal, sign included, then PadZeros (-5 at 4 gives "00-5").
std::string PadZerosInt(int32_t value, int width);
std::string PadZerosInt64(int64_t value, int width);
std::string Spaces(int n);
std::string RepeatChar(char32_t c, int n);
std::string RightChars(std::string_view text, int n);
std::string LeftChars(std::string_view text, int n);
// Without leading and trailing characters of code 32 or below.
std::string TrimStr(std::string_view text);
// Before / after the first occurrence of c (TextBefore: whole text, TextAfter: "" when
// c does not occur).
std::string TextBefore(std::string_view text, char32_t c);
std::string TextAfter(std::string_view text, char32_t c);
// text + separator + addition, the separator only between two non-empty parts; an
// empty addition leaves the text as it is.
std::string AppendSeparated(std::string_view text, std::string_view separator,
                            std::string_view addition);
// Left to right, never rescanning what was inserted; an empty old text changes nothing.
std::string ReplaceAll(std::string_view text, std::string_view oldText, std::string_view newText);
std::string ReplaceAllIgnoreCase(std::string_view text, std::string_view oldText,
                                 std::string_view newText);
// count characters at the 1-based position replaced by the insertion; a position below 1
// or past the last character leaves the text unchanged.
std::string ReplaceAt(std::string_view text, int position, int count, std::string_view insertion);
// Takes the token before the first delimiter off the front of text (the delimiter goes
// too). An empty text returns false and leaves text and token as they were. Delimiters
// are the characters of the given text; those above U+00FF never count.
bool NextToken(std::string& text, std::string& token, std::string_view delimiters);
bool NextTokenByChar(std::string& text, std::string& token, char32_t delimiter);
// Two upper-case hexadecimal digits per byte, high half first.
std::string StrToHex(std::string_view bytes);
// Same length: / ? \ | ª ° º ƒ become blanks.
std::string RemoveSpecialChars(std::string_view text);
// Same length: accented Latin-1 letters folded to their base letter, and / ? \ | ° º ƒ
// blanked (ª is kept here).
std::string RemoveAccents(std::string_view text);
// The letter folding of RemoveAccents alone.
std::string StripAccents(std::string_view text);

// ---- SQL literals --------------------------------------------------------------------

// "yyyy-mm-dd", "hh:nn:ss" and "yyyy-mm-dd hh:nn:ss", in single quotes when asked.
std::string SqlDate(platform::TDateTime dt, bool quoted = true);
std::string SqlTime(platform::TDateTime dt, bool quoted = true);
std::string SqlDateTime(platform::TDateTime dt, bool quoted = true);
// NULL for exactly 0, else the quoted date.
std::string SqlDateOrNull(platform::TDateTime dt);
// A text as an SQL string literal: single quotes around it, inner quotes doubled. That is
// a complete escape only because every connection runs with NO_BACKSLASH_ESCAPES (a
// backslash is then an ordinary character); a NUL byte is refused with an Exception.
std::string QuotedStr(std::string_view text);

// ---- Process environment and choices ----------------------------------------------

// The instance folder, ending with '/': the folder given by SetExeFolder (the host sets
// it from --home), else the folder of the running executable.
std::string ExeFolder();
void SetExeFolder(const std::string& folder);
// The account name the process runs under; raises Exception with the system's message
// when it cannot be read.
std::string WindowsUserName();

std::string IfThenStr(bool flag, std::string_view a, std::string_view b);
int64_t IfThenInt(bool flag, int64_t a, int64_t b);
platform::Variant IfThenVar(bool flag, const platform::Variant& a, const platform::Variant& b);
