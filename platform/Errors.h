#pragma once
// The platform's exceptions. Each carries the exact message a user sees.

#include <stdexcept>
#include <string>

// Base of every error the platform layer raises.
class EPlatformError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file that cannot be opened: "Cannot open file %s".
class EFOpenError : public EPlatformError {
 public:
  explicit EFOpenError(const std::string& Path) : EPlatformError("Cannot open file " + Path) {}
  // The same, with why: "Cannot open file /x/fifo: it is not a regular file".
  EFOpenError(const std::string& Path, const std::string& Reason)
      : EPlatformError("Cannot open file " + Path + ": " + Reason) {}
};

// A file that cannot be created or replaced: "Cannot create file %s".
class EFCreateError : public EPlatformError {
 public:
  explicit EFCreateError(const std::string& Path) : EPlatformError("Cannot create file " + Path) {}
  // The same, with why: "Cannot create file /x/trans.txt: it is read-only".
  EFCreateError(const std::string& Path, const std::string& Reason)
      : EPlatformError("Cannot create file " + Path + ": " + Reason) {}
};

// A stream that holds fewer bytes than a read needs: "Stream read error".
class EReadError : public EPlatformError {
 public:
  EReadError() : EPlatformError("Stream read error") {}
  // The same, naming the file and why: "menu.pak: Stream read error: the pack is 31 bytes,
  // shorter than its 32-byte header".
  EReadError(const std::string& Where, const std::string& Reason)
      : EPlatformError(Where + ": Stream read error: " + Reason) {}
};

// A stream that cannot take the bytes written to it: "Stream write error", or, from a file,
// the file and why: "Cannot write file /game/menu.pak: No space left on device".
class EWriteError : public EPlatformError {
 public:
  EWriteError() : EPlatformError("Stream write error") {}
  EWriteError(const std::string& Path, const std::string& Reason)
      : EPlatformError("Cannot write file " + Path + ": " + Reason) {}
};

// A string list index outside the list: "List index out of bounds (%d)".
class EStringListError : public EPlatformError {
 public:
  explicit EStringListError(long long Index)
      : EPlatformError("List index out of bounds (" + std::to_string(Index) + ")"), Index(Index) {}
  long long Index;
};

// A file that is not a picture the readers accept: "Bitmap image is not valid", or a message
// that names the file and the check that failed ("menu_0003.png: PNG image is not valid: ...").
class EInvalidGraphic : public EPlatformError {
 public:
  EInvalidGraphic() : EPlatformError("Bitmap image is not valid") {}
  explicit EInvalidGraphic(const std::string& Message) : EPlatformError(Message) {}
};

// Any other failure with its own message (a format problem that says where).
class EFormatError : public EPlatformError {
 public:
  using EPlatformError::EPlatformError;
};
