// The file names a set of push codes chooses ("--name TEMPLATE"): literal
// text with fields in braces, filled in when a file is named.
//
//   {date}            the date, 2027-01-04 (strftime's %Y-%m-%d)
//   {time}            the time, 09-41-07 (%H-%M-%S)
//   {date:FORMAT}     the date and time in any strftime form ({date:%d.%m.%y})
//   {counter}         001, 002, ...: the first number that names no file yet
//   {counter:N}       the same with N digits (1 to 9)
//   {destination}     the network destination's or the button's name
//   {device}          the scanner's name
//   {user}            the user's login name
//   {pages}           the file's page count
//   {first-line}      the first line of the recognised text (with --ocr)
//   {text-date}       the first date the recognised text names, 2026-12-31
//   {code}            the text of the code on the sheet that began the
//                     document (--split code)
//   {{ and }}         a brace
//
// The extension follows. Values are made fit for a file name: a character
// that a file name on Linux, or on the Windows and FAT folders that synced
// and shared folders often are, cannot hold (/ \ : * ? " < > | and control
// characters) becomes "_". A template whose own text holds "/" would leave
// the folder and is refused when it is set, as is any field not above.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/local_time.h"

namespace brelvin {

// What the fields of a name are filled with; empty ones are left out.
struct NameFields {
    platform::LocalTime time;
    std::string destination;
    std::string device;
    std::string user;
    int pages = 0;
    std::string first_line;
    std::string text_date;  // YYYY-MM-DD
    std::string code;
};

// Why `name_template` cannot be used (nullopt when it can).
[[nodiscard]] std::optional<std::string> CheckNameTemplate(std::string_view name_template);

// Whether the template numbers its files itself ({counter}); a name of one
// that does not is made free by "-2", "-3", ... before the extension.
[[nodiscard]] bool NumbersItsFiles(std::string_view name_template);

// The name, without extension, that a checked template gives with
// `counter` (1 for the first try). Never empty, never starting with a dot,
// never longer than kLongestTemplateName bytes.
[[nodiscard]] std::string FillNameTemplate(std::string_view name_template, const NameFields& fields,
                                           int counter);

inline constexpr std::size_t kLongestTemplateName = 180;

// `text` made fit for a file name as above, on one line.
[[nodiscard]] std::string FileNameSafe(std::string_view text);

}  // namespace brelvin
