// Files with random access by offset. Every failing operation raises a
// level-1 tk_exception with one of the toolkit's file messages; bytes
// written before a failure stay. Offsets, lengths and sizes are bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class tk_file {
public:
    enum : uint8_t {
        mode_write = 1,   // may be written; need not exist yet
        mode_create = 2,  // with mode_write: create, or empty an existing file
    };

    // The name is stored made absolute. Without mode_write the file must be
    // readable: "Bad path or busy with another process". Empty name:
    // tk_mail_assertion.
    tk_file(const std::string& name, uint8_t mode);
    virtual ~tk_file();
    tk_file(const tk_file&) = delete;
    tk_file& operator=(const tk_file&) = delete;

    virtual void get_at(uint32_t offset, void* buffer, uint32_t length) = 0;
    virtual uint8_t get_byte_at(uint32_t offset) = 0;
    virtual uint16_t get_word_at(uint32_t offset) = 0;   // little-endian
    virtual uint32_t get_dword_at(uint32_t offset) = 0;  // little-endian
    virtual void put_at(uint32_t offset, const void* bytes, uint32_t length) = 0;
    virtual uint32_t get_length() = 0;

    const std::string& name() const { return name_; }

protected:
    FILE* stream_ = nullptr;
    uint8_t mode_;
    std::string name_;
};

// tk_file over a buffered stdio stream: "w+b" for write|create, "r+b" for
// write, "rb" otherwise; "Error opening file" when the open fails.
class tk_stdio_file : public tk_file {
public:
    tk_stdio_file(const std::string& name, uint8_t mode);

    void get_at(uint32_t offset, void* buffer, uint32_t length) override;
    uint8_t get_byte_at(uint32_t offset) override;
    uint16_t get_word_at(uint32_t offset) override;
    uint32_t get_dword_at(uint32_t offset) override;
    // Writing past the end first pads the gap with zero bytes.
    void put_at(uint32_t offset, const void* bytes, uint32_t length) override;
    uint32_t get_length() override;
    // Closes the file now, raising "Cannot write into file" when what was
    // written did not all reach it (the last buffered bytes are written
    // here). The destructor closes an open file without that check.
    void close();
};

// Closes a stream that was written through stdio and says whether all of
// it reached the file: false when an earlier write failed or the final
// flush or close fails. Null is a success. Never throws.
bool tk_close_stream(FILE* stream);
// The same, raising tk_exception("Cannot write into file", 1) on failure.
void tk_close_written(FILE* stream);
