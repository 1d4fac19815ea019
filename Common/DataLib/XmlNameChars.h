#pragma once
// XmlNameChars: which characters may start and continue an XML 1.0 name
// (the Letter, Digit, CombiningChar and Extender classes of XML 1.0 up to its
// fourth edition; ':' counts as a start character, as the grammar has it).
// Characters outside the BMP never belong to a name.

#include <cstdint>

class XmlNameChars {
public:
    static bool isNameStart(uint32_t c);
    static bool isNameChar(uint32_t c);
};
