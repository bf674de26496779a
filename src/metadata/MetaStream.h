#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

// The one error a metadata parser raises on malformed or truncated input. what() is the
// message the readers are known by ("Stream read error", "Invalid marker"); the format label
// and the absolute file offset say where it happened.
class EMetaParseError : public std::runtime_error {
public:
  EMetaParseError(std::string Format, int64_t Offset, const std::string& Message);
  const std::string& Format() const { return FFormat; }
  int64_t Offset() const { return FOffset; }
  // "JPEG at offset 1234: Invalid marker", for logs.
  std::string Describe() const;

private:
  std::string FFormat;
  int64_t FOffset;
};

// A metadata file that cannot be opened for reading.
class EFOpenError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* MetaStreamReadError = "Stream read error";

class TMetaMemoryStream;

// Offset + Size for positions taken from a file, which may hold any value: false when the
// sum is negative or does not fit, so a hostile size never wraps round to a small offset.
inline bool MetaCheckedAdd(int64_t Offset, uint64_t Size, int64_t& Sum)
{
  if (Offset < 0 || Size > static_cast<uint64_t>(INT64_MAX))
    return false;
  return !__builtin_add_overflow(Offset, static_cast<int64_t>(Size), &Sum);
}

// Bounds-checked reader over a file or a block of bytes. Three kinds of read:
// - plain reads (Read, ReadString) give as many bytes as there are and never raise;
// - fixed-size reads (numbers, ReadBuffer, CopyBlock) need all their bytes and raise
//   EMetaParseError "Stream read error" otherwise;
// - the position may be moved anywhere, also past the end, where reads then find nothing.
// Bytes come from a window (the whole block, or the file buffer); a read outside it asks
// the source to move the window.
class TMetaStream {
public:
  virtual ~TMetaStream() = default;
  TMetaStream(const TMetaStream&) = delete;
  TMetaStream& operator=(const TMetaStream&) = delete;

  int64_t Position() const { return FPosition; }
  void SetPosition(int64_t Pos) { FPosition = Pos; }
  int64_t Size() const { return FSize; }
  // Bytes between the position and the end, 0 when the position is at or past the end.
  int64_t Remaining() const { return FPosition >= 0 && FPosition < FSize ? FSize - FPosition : 0; }

  // Label of the format being parsed, carried by the errors raised from this stream.
  const std::string& Format() const { return FFormat; }
  void SetFormat(std::string Format) { FFormat = std::move(Format); }

  size_t Read(void* Buffer, size_t Count);
  std::string ReadString(size_t Count); // plain: cut to the bytes there are
  void ReadBuffer(void* Buffer, size_t Count);
  uint8_t ReadU8();
  uint16_t ReadU16LE();
  uint16_t ReadU16BE();
  uint32_t ReadU32LE();
  uint32_t ReadU32BE();
  uint64_t ReadU64LE();
  uint64_t ReadU64BE();
  uint16_t ReadU16(bool BigEndian) { return BigEndian ? ReadU16BE() : ReadU16LE(); }
  uint32_t ReadU32(bool BigEndian) { return BigEndian ? ReadU32BE() : ReadU32LE(); }
  uint64_t ReadU64(bool BigEndian) { return BigEndian ? ReadU64BE() : ReadU64LE(); }
  // Exactly Count bytes from the position on, as a stream of its own; Count <= 0 gives an
  // empty stream and leaves the position alone.
  TMetaMemoryStream CopyBlock(int64_t Count);

  [[noreturn]] void RaiseReadError() const { Raise(MetaStreamReadError); }
  [[noreturn]] void Raise(const std::string& Message) const;

protected:
  TMetaStream(int64_t Size, int64_t Origin) : FSize(Size), FOrigin(Origin) {}
  TMetaStream(TMetaStream&&) = default;
  void SetSize(int64_t Size) { FSize = Size; }
  int64_t Origin() const { return FOrigin; }
  // Makes the window hold the byte at Pos (0 <= Pos < Size); false when the source fails.
  virtual bool Fill(int64_t Pos) = 0;
  // The Count bytes at Pos (all of them within the stream) as a stream of their own.
  virtual TMetaMemoryStream Cut(int64_t Pos, int64_t Count);

  const uint8_t* FWindow = nullptr; // bytes of [FWindowStart, FWindowEnd)
  int64_t FWindowStart = 0;
  int64_t FWindowEnd = 0;

private:
  template <class T> T ReadFixed(bool BigEndian);
  // Pointer to Count contiguous bytes at the position when the window holds them.
  const uint8_t* Direct(size_t Count) const;

  int64_t FPosition = 0;
  int64_t FSize;
  int64_t FOrigin; // offset of byte 0 in the outermost file, for error messages
  std::string FFormat;
};

// A block of bytes, shared with the blocks cut out of it (cutting copies nothing).
class TMetaMemoryStream : public TMetaStream {
public:
  explicit TMetaMemoryStream(std::string Data, int64_t Origin = 0);
  TMetaMemoryStream(std::shared_ptr<const std::string> Data, size_t Begin, size_t Count, int64_t Origin);
  TMetaMemoryStream(TMetaMemoryStream&&) = default;
  std::string_view View() const { return {reinterpret_cast<const char*>(FWindow), static_cast<size_t>(Size())}; }

protected:
  bool Fill(int64_t) override { return false; } // the window is the whole block
  TMetaMemoryStream Cut(int64_t Pos, int64_t Count) override;

private:
  std::shared_ptr<const std::string> FData;
};

// A file opened read-only, read through a buffer.
class TMetaFileStream : public TMetaStream {
public:
  // Raises EFOpenError when the file cannot be opened.
  explicit TMetaFileStream(const std::string& FileName);
  ~TMetaFileStream() override;

protected:
  bool Fill(int64_t Pos) override;

private:
  int FHandle = -1;
  std::unique_ptr<uint8_t[]> FBuffer;
};
