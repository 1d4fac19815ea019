#pragma once

#include <cstddef>

// Base64 with the standard alphabet and '=' padding, no line breaks.
class DLBase64 {
public:
    // 4 * ceil(n / 3) + 1: the text for n bytes and its NUL.
    static int encodedSize(int n);
    // 3 * (L / 4), less one per trailing '=' (at most two), L = strlen(text).
    // Only an estimate for well-formed text: size decode's output with
    // decodedLength, which counts what decode really writes.
    static int decodedSize(const char* text);
    // Writes the text and a NUL into output, which holds encodedSize(n) bytes.
    static void encode(const unsigned char* input, int n, char* output);
    // The number of bytes decode writes for these len bytes of text.
    static int decodedLength(const char* text, int len);
    // Skips bytes outside the alphabet, decodes on after a padded group and drops
    // an incomplete last group. Returns the bytes written, or -1 when they
    // would not fit into outputRoom (nothing is written beyond it).
    static int decode(const char* text, int len, unsigned char* output, int outputRoom);
    // The bytes of text when encode gives back exactly these len characters
    // (whole groups of the alphabet, '=' only to fill the last, no line
    // breaks, no bits left over); else -1. output holds 3 * (len / 4) bytes,
    // and on -1 what it holds is of no use.
    static int decodeCanonical(const char* text, int len, unsigned char* output);
};
