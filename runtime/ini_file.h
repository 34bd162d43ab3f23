// INI settings files: one parsing core over text, and the file front ends with the usual
// private-profile semantics.
//
// Format: "[section]" lines open a section; "key=value" lines inside a section give values;
// lines whose first non-blank character is ";" are comments; other lines are ignored (and
// kept by the writer). Section and key names compare without regard to ASCII case. Blanks,
// tabs and a carriage return that does not end a line are dropped around names and values; a
// value enclosed in a matching pair of double or single quotes loses them. The value runs to
// the end of the line, so it may contain "=" and ";". When a key occurs more than once (also
// in repeated sections of the same name), the first occurrence counts, for reading and
// writing alike. Lines may end in "\n" or "\r\n".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dibx {

// Finds `key` in `section` of INI `text`. Returns true and sets `value` (a view into `text`)
// when it is there.
bool ini_find(std::string_view text, std::string_view section, std::string_view key,
              std::string_view& value) noexcept;

// Sets `key` to `value` in `section` of INI `text` and returns the new text in `out`: the
// first occurrence of the key is replaced; a missing key is added after the last non-blank
// line of the first section of that name; a missing section is appended with the key. Every
// other line stays byte for byte. New lines end like the text's lines ("\r\n" when the text
// has any, else "\n"). Returns false (and leaves `out` alone) for names or values that could
// not be read back: an empty name, a section with "]", a key with "=" or starting with "[" or
// ";", or a line break anywhere.
bool ini_update(std::string_view text, std::string_view section, std::string_view key,
                std::string_view value, std::string& out);

// The path a settings file name opens: a name containing "/" or "\" is used as it is; a bare
// name lies in the per-user configuration directory ($XDG_CONFIG_HOME when set to an absolute
// path, else $HOME/.config), or in the current directory when neither is available.
std::string ini_resolve_path(const char* file);

// Reads `key` of `section` in settings file `file` into `buffer` of `size` bytes (cut at
// size - 1 and terminated). The buffer holds the default on entry and keeps it when the
// file, section or key is missing; a file that is not a regular file (it is never waited
// on), is larger than kSettingsFileCap (1 MiB) or cannot be read counts as missing, with one
// line in the log. Returns the length of the text left in the buffer.
std::size_t ini_get_string(const char* file, const char* section, const char* key, char* buffer,
                           std::size_t size);

// Writes "key=value" into `section` of settings file `file` (see ini_update), creating the
// file, and for a bare name the configuration directory, as needed. The file is replaced
// atomically (a temporary file in the same directory, then a rename; a symbolic link is
// followed and its target replaced), keeping the permissions of an existing file. Returns
// 1 on success, 0 on failure (the file is then unchanged; a file that ini_get_string would
// not use is left alone, and a failed write is logged).
int ini_set_string(const char* file, const char* section, const char* key, const char* value);

}  // namespace dibx
