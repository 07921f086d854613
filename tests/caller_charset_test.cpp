// The caller's character set: what a UTF-8 caller is sent for each byte,
// and on the wire, where telnet's doubling of 0xFF applies to the bytes sent.
#include <gtest/gtest.h>

#include <string>

#include "platform/host/caller_charset.h"
#include "platform/host/host_line.h"
#include "platform/host/host_start_notes.h"
#include "platform/host/line_exchange.h"
#include "tests/support/serial_line.h"

namespace {

// The string is built from the returned count, not up to a NUL, so byte 0 comes back as a
// one-character string.
std::string sent_for(uint8_t byte) {
    uint8_t out[caller_char_max] = {};
    int n = caller_bytes(byte, out);
    return std::string(reinterpret_cast<char*>(out), size_t(n));
}

class CallerCharset : public ::testing::Test {
protected:
    void TearDown() override {
        reset_host_line();
        close_line(line);
    }
    test_line line;
};

TEST_F(CallerCharset, Utf8SendsTheGlyphsOfBytes128To255) {
    // Bytes below 128, controls included, must come through unchanged; from 128 up each becomes
    // two or three bytes. Byte 0 needs the counted constructor, as a plain literal would end at
    // once and give an empty string.
    const std::pair<uint8_t, std::string> cases[] = {
        {'A', "A"},           {13, "\r"},           {10, "\n"},           {8, "\b"},
        {7, "\a"},            {0, std::string(1, '\0')}, {127, "\x7F"},
        {0x80, "\xC3\x87"},   // C cedilla
        {0x82, "\xC3\xA9"},   // e acute
        {0xB3, "\xE2\x94\x82"},  // box drawing, vertical
        {0xC9, "\xE2\x95\x94"},  // double down and right
        {0xDB, "\xE2\x96\x88"},  // full block
        {0xE3, "\xCF\x80"},      // pi
        {0xFE, "\xE2\x96\xA0"},  // black square
        {0xFF, "\xC2\xA0"},      // no-break space
    };
    for (const char* value : {"utf-8", "UTF-8", "utf8"}) {
        start_caller_charset_from(value);
        for (const auto& [byte, utf8] : cases) EXPECT_EQ(sent_for(byte), utf8) << value << " " << int(byte);
    }
    // With no setting each byte goes out as it is. 0xFF is a single byte even here, since telnet's
    // doubling is not part of caller_bytes.
    start_caller_charset_from("");
    for (const auto& c : cases) EXPECT_EQ(sent_for(c.first), std::string(1, char(c.first))) << "by default";
}

TEST_F(CallerCharset, OnTheWireTelnetDoublesOnlyA0xFFThatIsSent) {
    struct wire_case {
        const char* charset;
        bool telnet;
        // The literals are split before b because it is a hex digit and would be read into the
        // escape. In UTF-8, 0xFF becomes C2 A0, which holds no 0xFF, so telnet has nothing to
        // double and both utf-8 rows expect the same bytes.
        std::string expected;
    } cases[] = {
        {"", true, "a\x80\xFF\xFF" "b"},
        {"utf-8", true, "a\xC3\x87\xC2\xA0" "b"},
        {"utf-8", false, "a\xC3\x87\xC2\xA0" "b"},
        {"latin-1", true, "a\x80\xFF\xFF" "b"},
    };
    for (const wire_case& c : cases) {
        SCOPED_TRACE(c.charset);
        line = make_socket_line();
        start_serial_model(fd_setting(line, c.telnet));
        start_caller_charset_from(c.charset);
        // Taken off first, or these six bytes would be compared as the start of the text.
        if (c.telnet) caller_receive(line, 6);  // the opening offers
        for (char byte : std::string("a\x80\xFF" "b")) line_send(uint8_t(byte));
        EXPECT_EQ(caller_receive(line, c.expected.size()), c.expected);
        std::string notice;
        // Only latin-1 leaves a notice, and its bytes go out as with no setting.
        EXPECT_EQ(take_start_notice(notice), c.charset == std::string("latin-1")) << notice;
        // The next round overwrites line, so this round's is closed here; TearDown would reach
        // only the last.
        reset_host_line();
        close_line(line);
    }
}

}  // namespace
