// The telnet codec alone: decoding the caller's bytes cut anywhere, the
// answers to each negotiation, and 0xFF doubled on the way out.
#include "platform/host/line_telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string will_echo = "\xFF\xFB\x01", will_sga = "\xFF\xFB\x03";
const std::string opening_offers = will_echo + will_sga;

struct decoded {
    std::string data;
    std::string answers;
};

// Calls the codec until it has nothing left, so the result does not depend on how many bytes fit
// into one call. The order of the answers is kept.
std::string take_all_replies(int room = 1024) {
    std::string answers;
    std::vector<uint8_t> out(static_cast<size_t>(room));
    for (int n; (n = telnet_take_replies(out.data(), room)) > 0;) answers.append(out.begin(), out.begin() + n);
    return answers;
}

// A fresh session with its opening offers taken, then the bytes decoded in
// reads cut at the given offsets.
decoded decode_in_reads(const std::string& bytes, const std::vector<size_t>& cuts) {
    reset_telnet();
    // A reset queues the opening offers again. They are taken and dropped here, or they would
    // stand in front of the answers of every case.
    take_all_replies();
    decoded d;
    size_t from = 0;
    std::vector<size_t> ends = cuts;
    ends.push_back(bytes.size());
    // The codec is not reset between reads, so a sequence cut in two must be carried over inside
    // it. Cuts have to ascend and stay within the bytes, because to - from is unsigned and would
    // wrap.
    for (size_t to : ends) {
        // The extra byte keeps the buffer from being empty when a read has no bytes.
        std::vector<uint8_t> out(to - from + 1);
        int n = telnet_decode(reinterpret_cast<const uint8_t*>(bytes.data() + from), int(to - from), out.data());
        // Decoding may drop bytes but never adds any, so a buffer as long as the input is enough
        // for a caller.
        EXPECT_LE(n, int(to - from));
        d.data.append(out.begin(), out.begin() + n);
        from = to;
    }
    d.answers = take_all_replies();
    return d;
}

struct decode_case {
    const char* what;
    std::string in;
    std::string data;
    std::string answers;
};

// Options: 1 echo, 3 suppress go-ahead (both offered), 24 terminal type and
// 31 window size (refused). Verbs: FB WILL, FC WONT, FD DO, FE DONT.
const decode_case decode_cases[] = {
    {"plain bytes pass", "hello", "hello", ""},
    {"IAC IAC is one 0xFF of data", "a\xFF\xFF" "b", "a\xFF" "b", ""},
    {"CR NUL is one CR", std::string("x\r\0y", 4), "x\ry", ""},
    {"CR LF is one CR", "x\r\ny", "x\ry", ""},
    {"CR CR LF keeps both CRs", "\r\r\n", "\r\r", ""},
    {"CR then data keeps the data", "\ra", "\ra", ""},
    {"LF alone stays", "a\nb", "a\nb", ""},
    {"a command without option is dropped", "a\xFF\xF1" "b\xFF\xF6" "c", "abc", ""},
    {"subnegotiation is dropped whole", std::string("a\xFF\xFA\x18\x00VT100\xFF\xF0" "b", 13), "ab", ""},
    {"IAC IAC inside a subnegotiation does not end it", "\xFF\xFA\x18\xFF\xFF\xF0x\xFF\xF0" "b", "b", ""},
    {"DO of an option on is not answered", "\xFF\xFD\x01\xFF\xFD\x03", "", ""},
    {"DO of a refused option is refused once", "\xFF\xFD\x18\xFF\xFD\x18", "", "\xFF\xFC\x18"},
    {"DONT of an option off is not answered", "\xFF\xFE\x18", "", ""},
    {"DONT echo turns it off, DO turns it back on",
     "\xFF\xFE\x01\xFF\xFE\x01\xFF\xFD\x01\xFF\xFD\x01", "", "\xFF\xFC\x01\xFF\xFB\x01"},
    {"WILL suppress go-ahead is welcome once", "\xFF\xFB\x03\xFF\xFB\x03", "", "\xFF\xFD\x03"},
    {"WILL of another option is refused once", "\xFF\xFB\x1F\xFF\xFB\x1F\xFF\xFB\x1F", "", "\xFF\xFE\x1F"},
    {"WONT of an option off is not answered", "\xFF\xFC\x1F\xFF\xFC\x03", "", ""},
    {"WONT after WILL is acknowledged", "\xFF\xFB\x03\xFF\xFC\x03", "", "\xFF\xFD\x03\xFF\xFE\x03"},
    {"the caller's refusal of an offer is not answered again", "\xFF\xFC\x01\xFF\xFE\x03\xFF\xFE\x03", "",
     "\xFF\xFC\x03"},
    {"data around negotiation", "ab\xFF\xFD\x18" "cd\xFF\xFF", "abcd\xFF", "\xFF\xFC\x18"},
};

TEST(LineTelnet, DecodingWholeCutAnywhereAndByteByByte) {
    for (const auto& c : decode_cases) {
        decoded whole = decode_in_reads(c.in, {});
        EXPECT_EQ(whole.data, c.data) << c.what;
        EXPECT_EQ(whole.answers, c.answers) << c.what;
        // Covers each inner position: the four bytes x CR NUL y are cut at 1, 2 and 3, and the cut
        // at 2 parts CR from NUL, so the codec must remember the CR to drop the NUL in the next
        // read.
        for (size_t cut = 1; cut < c.in.size(); ++cut) {
            decoded split = decode_in_reads(c.in, {cut});
            EXPECT_EQ(split.data, c.data) << c.what << ", cut at " << cut;
            EXPECT_EQ(split.answers, c.answers) << c.what << ", cut at " << cut;
        }
        std::vector<size_t> every;
        for (size_t at = 1; at < c.in.size(); ++at) every.push_back(at);
        // Here each read holds one byte, so a three-byte negotiation is spread over three calls
        // and its state has to survive two borders instead of one.
        decoded bytes = decode_in_reads(c.in, every);
        EXPECT_EQ(bytes.data, c.data) << c.what << ", byte by byte";
        EXPECT_EQ(bytes.answers, c.answers) << c.what << ", byte by byte";
    }
}

TEST(LineTelnet, OpeningOffersWaitAfterResetAndComeOutInAnyRoom) {
    // The two offers take six bytes together, so the rooms run from one byte per call, through
    // sizes that cut an offer in two, to one byte more than needed.
    for (int room = 1; room <= 7; ++room) {
        reset_telnet();
        std::vector<uint8_t> out(static_cast<size_t>(room));
        std::string taken;
        for (int n; (n = telnet_take_replies(out.data(), room)) > 0;) {
            EXPECT_LE(n, room);
            taken.append(out.begin(), out.begin() + n);
        }
        EXPECT_EQ(taken, opening_offers) << "room " << room;
    }
}

TEST(LineTelnet, AFloodOfUnreadAnswersLosesAnswersNeverData) {
    reset_telnet();
    take_all_replies();
    std::string flood;
    for (int i = 0; i < 400; ++i) flood += "\xFF\xFE\x01\xFF\xFD\x01x";  // each pair is answered twice
    // Each round is 7 bytes long, two commands of 3 and one x, so this holds 2800 bytes although
    // only the 400 x come out.
    std::vector<uint8_t> out(flood.size());
    int n = telnet_decode(reinterpret_cast<const uint8_t*>(flood.data()), int(flood.size()), out.data());
    EXPECT_EQ(std::string(out.begin(), out.begin() + n), std::string(400, 'x'));
    std::string answers = take_all_replies();
    // The 400 rounds ask for 800 answers, 2400 bytes in all. 1023 bytes are 341 answers of three
    // bytes, and the rest are dropped without stopping the data.
    EXPECT_EQ(answers.size(), 1023u);  // whole answers only, as many as the queue holds
    // Answers start at multiples of 3 and alternate between WONT and WILL echo, so WONT falls on
    // 0, 6, 12 and so on. An answer stored only in part would shift all that follow.
    for (size_t at = 0; at + 3 <= answers.size(); at += 3)
        EXPECT_EQ(answers.substr(at, 3), at % 6 == 0 ? "\xFF\xFC\x01" : "\xFF\xFB\x01") << at;
}

TEST(LineTelnet, EncodingDoublesOnlyIacAndDecodesBackToEveryByte) {
    for (int b = 0; b < 256; ++b) {
        uint8_t out[2] = {};
        int n = telnet_encode(uint8_t(b), out);
        std::string sent(out, out + n);
        EXPECT_EQ(sent, b == 0xFF ? std::string("\xFF\xFF") : std::string(1, char(b))) << b;
        // A lone CR must also come back at once: the decoder hands it over when it arrives and
        // drops only a NUL or LF that follows, instead of holding the CR until the next byte.
        decoded back = decode_in_reads(sent, {});
        EXPECT_EQ(back.data, std::string(1, char(b))) << b;
        EXPECT_EQ(back.answers, "") << b;
    }
}

}  // namespace
