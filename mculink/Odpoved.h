// The link's decoding of what the microcontroller sends back: one receive
// block at a time, each standing for one answer value.
#pragma once

#include <cstdint>
#include <string>

// The text of a received block: its first bytes up to the first zero byte,
// at most 511 of them; a negative length is an empty block.
std::string textBloku(const unsigned char* data, std::int32_t delka);

// The answer value of a block's text. An answer that is no number (noise on
// the line, a misbehaving peer) counts as inactive: 0.
std::int32_t hodnotaOdpovedi(const std::string& text);

// The block's text as our texts' UTF-8: each byte from 0x80 up is the
// character windows-1250 gives it (0xE9 -> "é"), U+FFFD where it has none.
std::string textOdpovedi(const std::string& bajty);
