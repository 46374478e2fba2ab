#pragma once
// Text encodings: conversion between the game's encoding and UTF-8 (over iconv; no other file
// includes iconv.h), and a UTF-8 check.

#include <cstddef>
#include <string>
#include <string_view>

// The name under which the texts of a game are recorded when no encoding is given.
inline constexpr const char* Utf8Name = "UTF-8";

// True for the names iconv gives UTF-8 ("UTF-8", "utf8", ...).
bool IsUtf8Name(std::string_view Name);

// Offset of the first byte that does not belong to well-formed UTF-8 (overlong forms,
// surrogates and code points past U+10FFFF refused), or npos when all of Text is valid.
std::size_t FindInvalidUtf8(std::string_view Text);

// The UTF-8 byte-order mark, as a "UTF-8 with BOM" save puts it at the start of a file.
inline constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

// The character of well-formed UTF-8 Text that starts at byte At, for a message: the character
// between quotes, its code point and its column (1-based, in characters), as in
// "\"\xE2\x82\xAC\" (U+20AC) at column 5". Control characters are shown by code point only.
std::string DescribeCharacterAt(std::string_view Text, std::size_t At);

// Converts texts from one encoding to another, exactly (no transliteration, nothing dropped).
class TTextConverter {
 public:
  // Throws EFormatError ("Unknown encoding NAME ...") when iconv knows neither name or cannot
  // convert between them.
  TTextConverter(const std::string& From, const std::string& To);
  ~TTextConverter();
  TTextConverter(const TTextConverter&) = delete;
  TTextConverter& operator=(const TTextConverter&) = delete;

  // Converts In into Out. False when a byte of In cannot be converted (invalid in the source
  // encoding, no counterpart in the target one, or cut short); FailedAt then holds its offset.
  bool Convert(std::string_view In, std::string& Out, std::size_t& FailedAt);
  const std::string& From() const { return FromName; }
  const std::string& To() const { return ToName; }

 private:
  bool KeepsAscii();

  std::string FromName, ToName;
  void* Handle;
  signed char AsciiKept = -1;  // whether ASCII comes out as it went in; -1: not asked yet
};
