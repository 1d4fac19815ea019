#pragma once
// The glue between the XML reader and the library: reading from a DLBuffer
// and printing a failed parse's cause.

#include "DLBuffer.h"
#include "XmlReader.h"

// The reader's pull function over an in-memory buffer: copies up to size bytes
// from the buffer's position on, advances the position, stores the number copied
// through got. Nonzero when fewer than size bytes were left. Pass the DLBuffer*
// as the source: XmlReader_Parse(reader, DLXmlReadBuffer, &buffer, nullptr).
int DLXmlReadBuffer(unsigned char* buffer, int size, int* got, void* source);

// The document readers' error handler: "Parsing error: <message>" (not for a
// parse a handler stopped), then "ErrorLine: <n> ErrorColumn: <n>", on standard
// output.
void DLXmlPrintError(XmlReader* reader);
