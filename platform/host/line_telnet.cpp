// The telnet decoder as a state machine over the caller's bytes, and the
// option table that keeps every answer from looping.
#include "platform/host/line_telnet.h"

#include "platform/shared/control_codes.h"

namespace {

// Where the decoder stands in the caller's byte stream.
enum class telnet_state : uint8_t {
    data,          // plain bytes
    after_cr,      // a carriage return passed on; NUL or LF behind it is dropped
    command,       // after IAC
    option,        // after IAC WILL/WONT/DO/DONT: the option byte comes
    sub,           // inside IAC SB ... IAC SE
    sub_command,   // IAC inside a subnegotiation
};

constexpr uint8_t cmd_se = 240;
constexpr uint8_t cmd_sb = 250;
constexpr uint8_t cmd_will = 251;
constexpr uint8_t cmd_wont = 252;
constexpr uint8_t cmd_do = 253;
constexpr uint8_t cmd_dont = 254;
constexpr uint8_t option_echo = 1;
constexpr uint8_t option_suppress_go_ahead = 3;
constexpr int option_count = 256;
constexpr int reply_capacity = 1024;

telnet_state state = telnet_state::data;  // decoder position
uint8_t verb = 0;                          // WILL/WONT/DO/DONT awaiting its option
bool ours[option_count] = {};              // options this side has on
bool theirs[option_count] = {};            // options the caller has on
bool refused_ours[option_count] = {};      // a WONT has been sent: never again
bool refused_theirs[option_count] = {};    // a DONT has been sent: never again
uint8_t replies[reply_capacity];           // answers waiting to be sent
int reply_count = 0;

bool offered(uint8_t option) { return option == option_echo || option == option_suppress_go_ahead; }

void reply(uint8_t command, uint8_t option) {
    if (reply_count + 3 > reply_capacity) return;  // a flood of requests loses answers, never data
    replies[reply_count++] = telnet_iac;
    replies[reply_count++] = command;
    replies[reply_count++] = option;
}

// The caller asks this side to enable (DO) or disable (DONT) an option.
void request_ours(bool enable, uint8_t option) {
    if (enable == ours[option]) return;  // already so: no answer, as the protocol asks
    if (enable && !offered(option)) {
        if (!refused_ours[option]) reply(cmd_wont, option);
        refused_ours[option] = true;
        return;
    }
    ours[option] = enable;
    reply(enable ? cmd_will : cmd_wont, option);
}

// The caller offers (WILL) or withdraws (WONT) an option on its side: only
// suppress go-ahead is welcome.
void request_theirs(bool enable, uint8_t option) {
    if (enable == theirs[option]) return;
    if (enable && option != option_suppress_go_ahead) {
        if (!refused_theirs[option]) reply(cmd_dont, option);
        refused_theirs[option] = true;
        return;
    }
    theirs[option] = enable;
    reply(enable ? cmd_do : cmd_dont, option);
}

void negotiate(uint8_t option) {
    if (verb == cmd_do) request_ours(true, option);
    if (verb == cmd_dont) request_ours(false, option);
    if (verb == cmd_will) request_theirs(true, option);
    if (verb == cmd_wont) request_theirs(false, option);
}

}  // namespace

int telnet_decode(const uint8_t* in, int count, uint8_t* out) {
    int n = 0;
    for (int i = 0; i < count; ++i) {
        uint8_t c = in[i];
        switch (state) {
            case telnet_state::after_cr:
                state = telnet_state::data;
                if (c == 0 || c == line_feed) break;
                [[fallthrough]];
            case telnet_state::data:
                if (c == telnet_iac) {
                    state = telnet_state::command;
                } else {
                    out[n++] = c;
                    if (c == carriage_return) state = telnet_state::after_cr;
                }
                break;
            case telnet_state::command:
                if (c == telnet_iac) {
                    out[n++] = c;
                    state = telnet_state::data;
                } else if (c >= cmd_will) {
                    verb = c;
                    state = telnet_state::option;
                } else {
                    state = c == cmd_sb ? telnet_state::sub : telnet_state::data;
                }
                break;
            case telnet_state::option:
                negotiate(c);
                state = telnet_state::data;
                break;
            case telnet_state::sub:
                if (c == telnet_iac) state = telnet_state::sub_command;
                break;
            case telnet_state::sub_command:
                state = c == cmd_se ? telnet_state::data : telnet_state::sub;
                break;
        }
    }
    return n;
}

int telnet_encode(uint8_t byte, uint8_t* out) {
    out[0] = byte;
    if (byte != telnet_iac) return 1;
    out[1] = telnet_iac;
    return 2;
}

int telnet_take_replies(uint8_t* out, int room) {
    int n = reply_count < room ? reply_count : room;
    for (int i = 0; i < n; ++i) out[i] = replies[i];
    for (int i = n; i < reply_count; ++i) replies[i - n] = replies[i];
    reply_count -= n;
    return n;
}

void reset_telnet() {
    state = telnet_state::data;
    verb = 0;
    for (int i = 0; i < option_count; ++i) ours[i] = theirs[i] = refused_ours[i] = refused_theirs[i] = false;
    reply_count = 0;
    ours[option_echo] = true;
    ours[option_suppress_go_ahead] = true;
    reply(cmd_will, option_echo);
    reply(cmd_will, option_suppress_go_ahead);
}
