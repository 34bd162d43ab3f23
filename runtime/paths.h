// Path utilities: separators, file name parts, the current directory and the suite's
// directories. Both "/" and "\" are recognised as separators; the separator written is "/".
#pragma once

#include <string>
#include <string_view>

namespace dibx {

// True when `path` contains "/" or "\".
bool has_separator(std::string_view path) noexcept;

// Appends "/" to a non-empty directory that does not end with "/" or "\".
void add_trailing_separator(std::string& dir);

// The file name part of `path`: the position just after its last "/", "\" or ":" (the whole
// path when there is none). Null gives null.
const char* file_name_part(const char* path) noexcept;

// Makes `path` the current directory: 1 on success, 0 on failure. (There are no drives here:
// a drive prefix such as "C:" is not treated specially.)
int change_directory(const char* path);

// Makes the directory part of `path` (the text before its file name part) the current
// directory. Answers 0 when there is no directory part or the change fails, else 1. A trailing
// separator is dropped unless it follows ":" or is the whole directory (the root).
int change_to_file_directory(const char* path);

// The directory of the running executable with its trailing separator; empty when unknown.
std::string module_directory();

// VORTA_PROGRAMPATH with a trailing separator when set, else module_directory().
std::string program_directory();

// The plot program's directory: VPLOTDIR with a trailing separator when set; otherwise
// `program_dir` + "../VPLOTDIR/" when the file PLOT.CH0 is there; otherwise `program_dir` when
// PLOT.CH0 is there; otherwise `program_dir` + "../VPLOTDIR/".
std::string plot_directory(const std::string& program_dir);

// The help directory: VORTA_HELPPATH with a trailing separator when set; otherwise
// `program_dir` + "../help/" when `help_file` (default "traven.hlp" when null or empty) is
// there; otherwise `program_dir` when the help file is there; otherwise empty.
std::string help_directory(const std::string& program_dir, const char* help_file);

}  // namespace dibx
