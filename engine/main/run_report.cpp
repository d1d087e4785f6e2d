#include "main/run_report.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// Length of the valid UTF-8 sequence starting at s[i], 0 when there is none
// (a stray continuation byte, an overlong form, a surrogate, beyond U+10FFFF
// or cut short).
size_t utf8_sequence_length(const std::string& s, size_t i) {
    // The cast keeps bytes of 0x80 and above from reading as negative chars.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    size_t len;
    uint32_t cp, min;
    // Lead bit patterns 110xxxxx, 1110xxxx and 11110xxx select lengths 2, 3 and 4. min rejects
    // overlong forms: C0 80 decodes to 0, which is below 0x80, so it returns 0.
    if ((lead & 0xE0) == 0xC0) {
        len = 2, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        len = 3, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        len = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // For example, ED A0 80 decodes to U+D800 and is rejected. The caller then advances one byte
    // at a time, so each of the three bytes becomes its own U+FFFD.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

std::string hex_of(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        // High nibble first: byte 0xC3 becomes "c3".
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string number_text(double v, int decimals) {
    char text[64];
    // Fixed notation, rounded: 1.23456 with 3 decimals gives "1.235".
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

}  // namespace

const char* run_result_name(run_result r) {
    switch (r) {
    case run_result::converted:
        return "converted";
    case run_result::skipped:
        return "skipped";
    case run_result::failed:
        return "failed";
    case run_result::over_time_limit:
        return "over_time_limit";
    case run_result::over_memory_limit:
        return "over_memory_limit";
    case run_result::interrupted:
        return "interrupted";
    }
    // Reached only for a value outside the named enumerators.
    return "failed";
}

std::string json_quoted(const std::string& bytes, bool* lossy) {
    std::string out = "\"";
    for (size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        const size_t len = utf8_sequence_length(bytes, i);
        if (len == 0) {
            out += "\\ufffd";
            if (lossy) *lossy = true;
            ++i;
            continue;
        }
        if (len > 1) {
            // JSON strings may carry UTF-8 as is, so valid sequences are copied raw rather than
            // escaped.
            out.append(bytes, i, len);
            i += len;
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", c);
                out += esc;
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    return out + "\"";
}

std::string run_report_line(const run_report_fields& f) {
    bool source_lossy = false, dest_lossy = false;
    std::string line = "{\"source\":" + json_quoted(f.source, &source_lossy);
    line += ",\"destination\":" + json_quoted(f.destination, &dest_lossy);
    line += ",\"status\":\"" + std::string(run_result_name(f.result)) + "\"";
    line += ",\"exit_status\":" + std::to_string(f.exit_status);
    line += ",\"pages_converted\":" + std::to_string(f.pages_converted);
    // -1 (not known) is printed as null. Any other value is printed as a number.
    line += ",\"pages_asked\":" + (f.pages_asked < 0 ? "null" : std::to_string(f.pages_asked));
    line += ",\"seconds\":" + number_text(f.seconds, 3);
    line += ",\"peak_memory_mib\":" + number_text(f.peak_memory_mib, 1);
    line += ",\"error\":" + (f.error.empty() ? "null" : json_quoted(f.error));
    line += ",\"version\":" + json_quoted(f.version);
    // The hex is taken from the original bytes, so a path that was made lossy above can still be
    // recovered exactly.
    if (source_lossy) line += ",\"source_hex\":\"" + hex_of(f.source) + "\"";
    if (dest_lossy) line += ",\"destination_hex\":\"" + hex_of(f.destination) + "\"";
    return line + "}\n";
}

bool append_whole_line(int fd, const std::string& line) {
    for (;;) {
        const ssize_t n = ::write(fd, line.data(), line.size());
        if (n < 0 && errno == EINTR) continue;
        // A short write returns false without writing the remainder, so the rest never lands as a
        // separate piece.
        return n == static_cast<ssize_t>(line.size());
    }
}
