// Crunched members of method 8 and squashed members of method 9: LZW with
// codes growing from 9 bits to 12 (method 8, after a width byte of 12) or 13
// (method 9), numbered in order of creation, a CLEAR code, and codes packed
// least significant bit first in groups of as many bytes as the width.
// Method 8 goes through the run-length stage, method 9 straight to emit.
#pragma once

enum class dynamic_form { twelve_bit, thirteen_bit };

void uncrunch_dynamic(dynamic_form form);
