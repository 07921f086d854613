// The date and time texts of a member's line.
#include "viewer/member_columns.h"

#include "door/door_output.h"

namespace {

// "aa-bb-cc  ": the three values (each below 100) as two decimal digits,
// the mark between them and two blanks after.
text20 fields_text(uint8_t mark, int first, int second, int third) {
    text20 text;
    const int values[3] = {first, second, third};
    for (int i = 0; i < 3; ++i) {
        text.chars[i * 3] = uint8_t('0' + values[i] / 10);
        text.chars[i * 3 + 1] = uint8_t('0' + values[i] % 10);
        text.chars[i * 3 + 2] = i < 2 ? mark : uint8_t(' ');
    }
    text.chars[9] = ' ';
    text.length = 10;
    return text;
}

}  // namespace

text20 date_text(uint16_t date) {
    return fields_text('-', (date >> 5) & 0x0F, date & 0x1F, (1980 + (date >> 9)) % 100);
}

text20 time_text(uint16_t time) {
    return fields_text(':', time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2);
}

void format_date(uint16_t date) { display(date_text(date)); }

void format_time(uint16_t time) { display(time_text(time)); }
