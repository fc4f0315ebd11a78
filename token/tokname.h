// Names around a TOKEN file: whether a path holds a recording, and the
// patient's name as one text.
#pragma once

#include <string>
#include <string_view>

// Whether path ends in ".tok" in any letter case, the name of a recording.
bool tok_named(std::string_view path);

// Whether path is a file whose header holds the TOKEN magic number: a
// recording, whatever its name. False for a missing or unreadable file.
bool holds_recording(const char *path);

// Whether a file argument name would be read as a recording: a name
// ending in ".tok" in any case, a file that holds the TOKEN magic, or a
// name without an extension that the name rule completes into a file there
// is ("S01" reads S01.tok or S01.TOK, tok_path; "S01.html" is a name of
// its own). A folder, as given, never is (it is refused as one).
bool read_as_recording(const char *name);

enum class value_kind; // cli.h
// What a long option's value of the kind given takes of the run's files
// ("a recording" or "a file"; null when none), so that a forgotten value
// does not eat one. A value given as the next argument ("--subject
// study/P002/v1/L.tok") takes a name read as a recording (read_as_recording)
// and, where the value never names a file (a folder, a text), any other
// file there is but a folder. After "=" the value is what the user wrote:
// an output's ("--html=x.tok") takes a name ending in ".tok" or a file
// that holds a recording, a folder's a file there is, a text's nothing
// (--subject='.*\.tok' is a pattern). Never asked of value_kind::any (a
// number, a list), whose values are not looked at.
const char *value_takes(const char *value, value_kind kind, bool next_argument);

// The patient's name as one text, "last, first" as the hitch holds them;
// empty when both are empty or blank, so that a missing name reads as one.
std::string patient_name(std::string_view last, std::string_view first);
