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

// The patient's name as one text, "last, first" as the hitch holds them;
// empty when both are empty or blank, so that a missing name reads as one.
std::string patient_name(std::string_view last, std::string_view first);
