#pragma once
// Text helpers: numbers as text, counted words, file-name masks.

#include <cstdint>
#include <string>
#include <string_view>

// Upper-case hexadecimal, zero-padded to at least Digits digits: IntToHex(10, 4) is "000A".
std::string IntToHex(std::uint64_t Value, int Digits);
std::string IntToStr(long long Value);
// N and the word for it: Counted(1, "file", "files") is "1 file", Counted(3, ...) "3 files".
std::string Counted(long long N, std::string_view One, std::string_view Many);

// Case-insensitive (ASCII) file-name match with "*" (any run) and "?" (one character).
bool MatchesMask(std::string_view Name, std::string_view Mask);
