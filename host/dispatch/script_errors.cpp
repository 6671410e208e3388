/*
 * Turns an HRESULT that carries a script engine's error number into the engine's message followed
 * by the whole result in hex. ScriptErrorText first turns away results of other facilities, then
 * binary searches a constant table for the low 16 bits and formats the match. An empty string is
 * the answer for whatever it does not recognise, so a caller can test for that and fall back on
 * another text. No state is kept between calls.
 */
#include "host/dispatch/script_errors.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace zet::host::dispatch {
namespace {

struct ScriptError {
  // The low 16 bits of the HRESULT, in decimal: 438 is the code of 0x800A01B6 and 32811 that of
  // 0x800A802B. The latter would not fit a signed short.
  unsigned short number;
  const char* text;
};

// The VBScript runtime errors a host member can raise, with the engine's own texts; sorted by
// number.
constexpr ScriptError kScriptErrors[] = {
    {5, "Invalid procedure call or argument"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {9, "Subscript out of range"},
    {10, "This array is fixed or temporarily locked"},
    {11, "Division by zero"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {17, "Can't perform requested operation"},
    {28, "Out of stack space"},
    {35, "Sub or Function not defined"},
    {48, "Error in loading DLL"},
    {51, "Internal error"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {57, "Device I/O error"},
    {58, "File already exists"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {74, "Can't rename with different drive"},
    {75, "Path/File access error"},
    {76, "Path not found"},
    {91, "Object variable not set"},
    {92, "For loop not initialized"},
    {94, "Invalid use of Null"},
    {322, "Can't create necessary temporary file"},
    {424, "Object required"},
    {429, "ActiveX component can't create object"},
    {430, "Class doesn't support Automation"},
    {432, "File name or class name not found during Automation operation"},
    {438, "Object doesn't support this property or method"},
    {440, "Automation error"},
    {445, "Object doesn't support this action"},
    {446, "Object doesn't support named arguments"},
    {447, "Object doesn't support current locale setting"},
    {448, "Named argument not found"},
    {449, "Argument not optional"},
    {450, "Wrong number of arguments or invalid property assignment"},
    {451, "Object not a collection"},
    {453, "Specified DLL function not found"},
    {457, "This key is already associated with an element of this collection"},
    {458, "Variable uses an Automation type not supported in VBScript"},
    {462, "The remote server machine does not exist or is unavailable"},
    {500, "Variable is undefined"},
    {501, "Illegal assignment"},
    {502, "Object not safe for scripting"},
    {503, "Object not safe for initializing"},
    {504, "Object not safe for creating"},
    {505, "Invalid or unqualified reference"},
    {506, "Class not defined"},
    {507, "An exception occurred"},
    {32811, "Element not found"},
};

}  // namespace

std::string ScriptErrorText(HRESULT hr) {
  // Both tests matter: 0x80070005 also has code 5 but belongs to another facility, and 0x000A0005
  // has the right facility but reports success.
  if (HRESULT_FACILITY(hr) != FACILITY_CONTROL || !FAILED(hr)) return {};
  const auto number = static_cast<unsigned short>(HRESULT_CODE(hr));
  // The search relies on ascending numbers; an entry added out of order could make itself or
  // others unfindable.
  const auto found =
      std::lower_bound(std::begin(kScriptErrors), std::end(kScriptErrors), number,
                       [](const ScriptError& error, unsigned short n) { return error.number < n; });
  // For a number that is not listed the search stops at its successor or at the end: 8 lands on 9,
  // 40000 on the end. The end is tested first because it must not be dereferenced.
  if (found == std::end(kScriptErrors) || found->number != number) return {};
  // Eight hex digits and the terminator need nine characters.
  char code[16];
  std::snprintf(code, sizeof code, "%08lX", static_cast<unsigned long>(hr));
  return std::string(found->text) + " (0x" + code + ")";
}

}  // namespace zet::host::dispatch
