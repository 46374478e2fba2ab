#pragma once
// Reading a picture file, BMP or PNG, into a TPicture.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Picture.h"

class TFileStream;

// Reads a BMP or a PNG, told apart by their first bytes, not by the name. Name goes into the
// messages (the file name without its directory). Throws EInvalidGraphic with a message that
// begins with Name: "menu_0003.bmp: Bitmap image is not valid", "menu_0003.png: PNG image is
// not valid: <the check that failed>", or "<Name>: neither a BMP nor a PNG picture".
TPicture LoadPictureFromBytes(const std::uint8_t* Bytes, std::size_t Size, const std::string& Name);
// As above from a file; throws EFOpenError when it cannot be opened.
TPicture LoadPicture(const std::string& Path);
// As above from the start of a file already opened for reading.
TPicture LoadPicture(TFileStream& Stream);
