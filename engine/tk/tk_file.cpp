/*
 * Implements tk_file over stdio. The base constructor makes the name absolute and checks that a
 * file opened only for reading exists. tk_stdio_file then opens it in a mode chosen from the
 * flags. Every access measures the file again with get_length, seeks, and then reads or writes,
 * and each failed stdio call becomes a level-1 tk_exception.
 */
#include "tk/tk_file.h"

#include <vector>

#include "tk/tk_exception.h"
#include "tk/tk_fname.h"
#include "tk/tk_trace.h"

namespace {
const char* const kBadPath = "Bad path or busy with another process";
const char* const kOpenError = "Error opening file";
const char* const kReadError = "Error reading from file";
const char* const kWriteError = "Cannot write into file";
}  // namespace

tk_file::tk_file(const std::string& name, uint8_t mode) : mode_(mode), name_(name) {
    tk_trace(2, "tk_file::tk_file(%s)", name.c_str());
    TK_ASSERT(!name.empty());
    // The existence check and the later fopen both use this rewritten name.
    name_ = tk_fname(name).full_path();
    tk_trace(1, "Canonized file name: %s", name_.c_str());
    // A writable file may be missing here; with mode_write alone, the "r+b" fopen then reports it.
    if (!(mode & mode_write) && !tk_is_file_exist(name_, tk_read_access))
        throw tk_exception(kBadPath, 1);
}

tk_file::~tk_file() {
    tk_trace(2, "tk_file::~tk_file");
    // Closes without checking for write errors; close() is the checked way.
    if (stream_) std::fclose(stream_);
}

bool tk_close_stream(FILE* stream) {
    if (!stream) return true;
    // ferror is read before fclose because the stream cannot be asked anything once it is closed.
    const bool written = std::ferror(stream) == 0;
    return std::fclose(stream) == 0 && written;
}

void tk_close_written(FILE* stream) {
    if (!tk_close_stream(stream)) throw tk_exception(kWriteError, 1);
}

void tk_stdio_file::close() {
    tk_trace(2, "tk_stdio_file::close");
    FILE* stream = stream_;
    // Cleared first, so the destructor does not close the stream again even when this throws.
    stream_ = nullptr;
    tk_close_written(stream);
}

tk_stdio_file::tk_stdio_file(const std::string& name, uint8_t mode) : tk_file(name, mode) {
    const char* how = "rb";
    if ((mode & mode_write) && (mode & mode_create))
        how = "w+b";
    else if (mode & mode_write)
        how = "r+b";
    stream_ = std::fopen(name_.c_str(), how);
    if (!stream_) throw tk_exception(kOpenError, 1);
}

uint32_t tk_stdio_file::get_length() {
    tk_trace(1, "tk_stdio_file::get_length");
    // The current position is put back, so measuring leaves later reads and writes where they
    // were.
    long here = std::ftell(stream_);
    if (here < 0 || std::fseek(stream_, 0, SEEK_END) != 0) throw tk_exception(kReadError, 1);
    long size = std::ftell(stream_);
    if (size < 0 || std::fseek(stream_, here, SEEK_SET) != 0) throw tk_exception(kReadError, 1);
    tk_trace(1, "Got file size: %d", static_cast<int>(size));
    return static_cast<uint32_t>(size);
}

void tk_stdio_file::get_at(uint32_t offset, void* buffer, uint32_t length) {
    tk_trace(1, "tk_stdio_file::get_at(%d,%d)", static_cast<int>(offset), static_cast<int>(length));
    uint32_t size = get_length();
    // Summed in 64 bits, so offset 4294967295 with length 2 is refused instead of wrapping around.
    if (static_cast<uint64_t>(offset) + length > size) {
        tk_trace(2, "Reading out of range: offset=%d, length=%d, file size=%d",
                 static_cast<int>(offset), static_cast<int>(length), static_cast<int>(size));
        throw tk_exception(kReadError, 1);
    }
    if (std::fseek(stream_, static_cast<long>(offset), SEEK_SET) != 0)
        throw tk_exception(kReadError, 1);
    // A zero length reads nothing; with a count of 1, any short read fails.
    if (length && std::fread(buffer, length, 1, stream_) != 1) throw tk_exception(kReadError, 1);
}

uint8_t tk_stdio_file::get_byte_at(uint32_t offset) {
    uint8_t b[1];
    get_at(offset, b, 1);
    return b[0];
}

uint16_t tk_stdio_file::get_word_at(uint32_t offset) {
    uint8_t b[2];
    get_at(offset, b, 2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t tk_stdio_file::get_dword_at(uint32_t offset) {
    uint8_t b[4];
    get_at(offset, b, 4);
    // b[3] is widened before the shift because an int shifted left by 24 can overflow; bytes 01 02
    // 03 04 give 0x04030201.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

void tk_stdio_file::put_at(uint32_t offset, const void* bytes, uint32_t length) {
    tk_trace(1, "tk_stdio_file::put_at(%d,%d)", static_cast<int>(offset), static_cast<int>(length));
    uint32_t size = get_length();
    // On a 10-byte file, put_at(16, ...) first appends 6 zero bytes and then writes the data at
    // offset 16.
    if (offset > size) {
        tk_trace(1, "padding with nulls...");
        if (std::fseek(stream_, 0, SEEK_END) != 0) throw tk_exception(kReadError, 1);
        std::vector<char> zeros(offset - size, 0);
        if (std::fwrite(zeros.data(), 1, zeros.size(), stream_) != zeros.size())
            throw tk_exception(kWriteError, 1);
    }
    if (std::fseek(stream_, static_cast<long>(offset), SEEK_SET) != 0)
        throw tk_exception(kReadError, 1);
    if (length && std::fwrite(bytes, length, 1, stream_) != 1) throw tk_exception(kWriteError, 1);
    // A full disk shows only when the buffer goes out; find it here, not in
    // the destructor where nobody could hear of it.
    if (std::fflush(stream_) != 0) throw tk_exception(kWriteError, 1);
}
