// Squeezed members (method 4): a Huffman decoding tree followed by the coded
// bits, least significant bit of each byte first. The decoded symbols go to
// the run-length stage.
#pragma once

// Decodes the current member to its end-of-file symbol, the end of its coded
// bytes, or the aborted flag.
void unsqueeze();
