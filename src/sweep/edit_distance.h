#pragma once
// How far two words are apart: the fewest letters put in, taken out or changed that turn
// one into the other (Levenshtein), for suggesting the command a mistyped word meant.
#include <cstddef>
#include <string>

size_t EditDistance(const std::string& from, const std::string& to);
