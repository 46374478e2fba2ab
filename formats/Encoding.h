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
  std::string FromName, ToName;
  void* Handle;
};
