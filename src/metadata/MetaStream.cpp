/*
 * Reads bytes through a window: TMetaStream keeps a position and an in-memory window
 * [FWindowStart, FWindowEnd) of the data, copies from it, and calls Fill when the position leaves
 * it. TMetaMemoryStream sets its window to all of its shared data when it is built.
 * TMetaFileStream refills a 64 KiB buffer with pread at the requested position. Errors carry
 * FOrigin plus the position, so a block cut from a file reports offsets within that file.
 * CopyBlock and Cut make memory sub-streams whose origin is the absolute offset where they start.
 */
#include "metadata/MetaStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "util/AtomicFile.h"

EMetaParseError::EMetaParseError(std::string Format, int64_t Offset, const std::string& Message)
    : std::runtime_error(Message), FFormat(std::move(Format)), FOffset(Offset)
{
}

// Without a format name the message reads like "data at offset 120: …".
std::string EMetaParseError::Describe() const
{
  return (FFormat.empty() ? std::string("data") : FFormat) + " at offset " + std::to_string(FOffset) + ": " + what();
}

// A block cut at file offset 1000 that fails at its own position 8 reports offset 1008.
void TMetaStream::Raise(const std::string& Message) const
{
  throw EMetaParseError(FFormat, FOrigin + FPosition, Message);
}

// A pointer is returned only when all Count bytes lie in the current window. Otherwise the caller
// takes the path that can refill the window.
const uint8_t* TMetaStream::Direct(size_t Count) const
{
  // The size test subtracts inside the window and compares unsigned, so a large Count cannot wrap
  // around.
  if (FPosition >= FWindowStart && FPosition < FWindowEnd && Count <= static_cast<uint64_t>(FWindowEnd - FPosition))
    return FWindow + (FPosition - FWindowStart);
  return nullptr;
}

size_t TMetaStream::Read(void* Buffer, size_t Count)
{
  uint8_t* out = static_cast<uint8_t*>(Buffer);
  size_t done = 0;
  // Count is clamped to what Remaining() reports, so a read at the end returns 0 rather than
  // failing.
  Count = static_cast<size_t>(std::min<uint64_t>(Count, static_cast<uint64_t>(Remaining())));
  while (done < Count) {
    // The window is refilled only when the position is outside it. If Fill fails, the loop stops
    // and the short count is returned.
    if (!(FPosition >= FWindowStart && FPosition < FWindowEnd) && !Fill(FPosition))
      break;
    // Each pass copies at most what is left in the window, so a read that crosses a window
    // boundary takes several passes.
    size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(Count - done), FWindowEnd - FPosition));
    std::memcpy(out + done, FWindow + (FPosition - FWindowStart), n);
    done += n;
    FPosition += static_cast<int64_t>(n);
  }
  return done;
}

std::string TMetaStream::ReadString(size_t Count)
{
  // Never allocate more than the stream can give: counts come from the file.
  Count = static_cast<size_t>(std::min<uint64_t>(Count, static_cast<uint64_t>(Remaining())));
  std::string s(Count, '\0');
  // The string is cut to the bytes actually read, which may be fewer if a refill failed.
  s.resize(Read(s.data(), Count));
  return s;
}

// All-or-nothing: fewer bytes than asked raises the read error. Bytes already read may still have
// moved the position.
void TMetaStream::ReadBuffer(void* Buffer, size_t Count)
{
  if (Count > static_cast<uint64_t>(Remaining()))
    RaiseReadError();
  if (Read(Buffer, Count) != Count)
    RaiseReadError();
}

// The value is assembled byte by byte, so the result does not depend on the host's byte order.
// Bytes 12 34 give 0x1234 big-endian and 0x3412 little-endian.
template <class T> T TMetaStream::ReadFixed(bool BigEndian)
{
  uint8_t b[sizeof(T)];
  // Fast path: when the window holds every byte, the bytes are copied and the position advanced
  // directly, without going through Read.
  if (const uint8_t* p = Direct(sizeof(T))) {
    std::memcpy(b, p, sizeof(T));
    FPosition += sizeof(T);
  } else {
    ReadBuffer(b, sizeof(T));
  }
  T v = 0;
  for (size_t i = 0; i < sizeof(T); ++i)
    v |= static_cast<T>(static_cast<T>(b[BigEndian ? i : sizeof(T) - 1 - i]) << (8 * (sizeof(T) - 1 - i)));
  return v;
}

uint8_t TMetaStream::ReadU8() { return ReadFixed<uint8_t>(false); }
uint16_t TMetaStream::ReadU16LE() { return ReadFixed<uint16_t>(false); }
uint16_t TMetaStream::ReadU16BE() { return ReadFixed<uint16_t>(true); }
uint32_t TMetaStream::ReadU32LE() { return ReadFixed<uint32_t>(false); }
uint32_t TMetaStream::ReadU32BE() { return ReadFixed<uint32_t>(true); }
uint64_t TMetaStream::ReadU64LE() { return ReadFixed<uint64_t>(false); }
uint64_t TMetaStream::ReadU64BE() { return ReadFixed<uint64_t>(true); }

// A Count above Remaining() raises. A Count of zero or less gives an empty block at the current
// position and leaves the position unchanged.
TMetaMemoryStream TMetaStream::CopyBlock(int64_t Count)
{
  if (Count > Remaining())
    RaiseReadError();
  // The empty block is built directly rather than cut, so its origin is still the absolute offset
  // of the current position.
  const bool empty = Count <= 0;
  TMetaMemoryStream block = empty ? TMetaMemoryStream(std::string(), FOrigin + FPosition) : Cut(FPosition, Count);
  // An empty block too carries the format, so the error of its first read names it.
  block.SetFormat(FFormat);
  // The position moves past the block only after a successful cut, so a failed cut leaves it where
  // it was.
  if (!empty)
    FPosition += Count;
  return block;
}

// The current position is saved and restored around the read, so cutting never moves this stream,
// even when the read falls short and raises.
TMetaMemoryStream TMetaStream::Cut(int64_t Pos, int64_t Count)
{
  int64_t keep = FPosition;
  FPosition = Pos;
  std::string data(static_cast<size_t>(Count), '\0');
  size_t got = Read(data.data(), data.size());
  FPosition = keep;
  if (got != data.size())
    RaiseReadError();
  return TMetaMemoryStream(std::move(data), FOrigin + Pos);
}

TMetaMemoryStream::TMetaMemoryStream(std::string Data, int64_t Origin)
    : TMetaMemoryStream(std::make_shared<const std::string>(std::move(Data)), 0, std::string::npos, Origin)
{
}

// Begin and Count are clamped to the data: 10 bytes with Begin 8 and Count npos give a 2-byte
// stream. The window covers every byte, and the stream's positions start at 0.
TMetaMemoryStream::TMetaMemoryStream(std::shared_ptr<const std::string> Data, size_t Begin, size_t Count, int64_t Origin)
    : TMetaStream(0, Origin), FData(std::move(Data))
{
  Begin = std::min(Begin, FData->size());
  Count = std::min(Count, FData->size() - Begin);
  SetSize(static_cast<int64_t>(Count));
  // The window points into the shared string, which FData keeps alive for as long as any stream
  // built on it exists.
  FWindow = reinterpret_cast<const uint8_t*>(FData->data()) + Begin;
  FWindowStart = 0;
  FWindowEnd = static_cast<int64_t>(Count);
}

// The cut shares FData instead of copying. begin is this stream's offset within the shared string,
// so a cut of a cut still indexes the first buffer.
TMetaMemoryStream TMetaMemoryStream::Cut(int64_t Pos, int64_t Count)
{
  size_t begin = static_cast<size_t>(FWindow - reinterpret_cast<const uint8_t*>(FData->data()));
  return TMetaMemoryStream(FData, begin + static_cast<size_t>(Pos), static_cast<size_t>(Count), Origin() + Pos);
}

namespace {
// Large enough for the header segments of nearly every JPEG in one read.
constexpr size_t FileBufferSize = 64 * 1024;
} // namespace

// Opening a non-regular file fails. The size is taken from the stat result at open time and stays
// fixed.
TMetaFileStream::TMetaFileStream(const std::string& FileName) : TMetaStream(0, 0)
{
  // Only regular files: a FIFO named like a photo must not block the reading.
  struct stat st {};
  // errno is cleared first, so a failure that leaves it at zero is reported as "Not a regular
  // file".
  errno = 0;
  FHandle = OpenRegularFile(FileName, st);
  if (FHandle < 0)
    throw EFOpenError("Cannot open file \"" + FileName + "\". " +
                      (errno != 0 ? std::strerror(errno) : "Not a regular file"));
  SetSize(st.st_size);
  FBuffer = std::make_unique<uint8_t[]>(FileBufferSize);
}

// Only a handle that was opened is closed.
TMetaFileStream::~TMetaFileStream()
{
  if (FHandle >= 0)
    ::close(FHandle);
}

// pread reads at Pos without relying on a shared file offset, and is retried when interrupted by a
// signal. End of file or an error returns false, and Read then stops short.
bool TMetaFileStream::Fill(int64_t Pos)
{
  ssize_t got;
  do
    got = ::pread(FHandle, FBuffer.get(), FileBufferSize, Pos);
  while (got < 0 && errno == EINTR);
  if (got <= 0)
    return false;
  // The window is moved to the buffer only after a successful read.
  FWindow = FBuffer.get();
  FWindowStart = Pos;
  // Bytes a file gained after it was opened stay out of the window: the fixed-size reads
  // take the window as it is and would otherwise read past Size().
  FWindowEnd = std::min<int64_t>(Pos + got, Size());
  return true;
}
