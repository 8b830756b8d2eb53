#pragma once

#include "Toolkits/Framework/Core/Data.h"
#include "Toolkits/Framework/Core/ToolkitError.h"

#include <cstdint>
#include <set>
#include <string>

// Data records of the metadata search protocol: one data item (event, search result, media data
// or live status report) with a chosen subset of its properties, in network byte order, sent as
// one HTTP/1.1 chunk. A record is
//     type (1 byte: 0 error, 1 event, 2 search, 3 media, 4 live status),
//     property count (2 bytes) and entries (type, 2-byte name length, name, value),
//     the body of its type;
// an error record is the type 0 and a 4-byte length and text, without properties. Properties of
// the seven plain types travel (boolean, byte array, double, 32- and 64-bit integer, string, UTC
// time); an item carrying another kind under a selected name is not sent.
//
// The functions keep no state; any thread may call them. The caller owns the buffers and sizes
// the write buffer with GetChunkSize or GetErrorChunkSize before writing.
namespace NmToolkit
{
// The record size of `data` with the properties of `names` it has, or 0 when it cannot be sent:
// images, media data vectors, items of other classes, properties of other kinds, names longer
// than 65535 bytes, more than 65535 properties, texts or byte arrays of 2^32 bytes or more.
uint64_t GetSerializedSize(const ImData& data, const std::set<std::string>& names);
// Writes the record at `cursor` and moves the cursor past it; false, writing nothing, for an item
// GetSerializedSize gives 0 for.
bool SerializeData(const ImData& data, const std::set<std::string>& names, uint8_t*& cursor);

// The chunk of a record of `recordSize` bytes: size in lower-case hexadecimal, CR LF, the
// record, CR LF.
uint64_t GetChunkSize(uint64_t recordSize);
// Writes the chunk of the record of `data` at `cursor` and moves the cursor past it;
// `recordSize` is its GetSerializedSize. False when the record cannot be written; the chunk head
// is written by then and the buffer is to be discarded.
bool WriteDataChunk(const ImData& data, const std::set<std::string>& names, uint64_t recordSize, uint8_t*& cursor);

// The chunk of the error record that reports `error` to the peer: the text is `prefix`, " : "
// and the error's description. 0 for a text of 2^32 bytes or more.
uint64_t GetErrorChunkSize(const std::string& prefix, const ImToolkitError& error);
// Writes that chunk at `cursor` and moves the cursor past it; false, writing nothing, where
// GetErrorChunkSize gives 0.
bool WriteErrorChunk(const std::string& prefix, const ImToolkitError& error, uint8_t*& cursor);

// Reads the record at the start of a chunk of `size` bytes (the chunk's own bytes, without its
// framing; an empty chunk ends the body and is not a record). On success stores a new item in
// `data`, deleting the one it held, moves `cursor` past the record and returns true. Returns
// false, leaving `data` and `cursor` alone, for a record that does not decode: an unknown record
// or property type, a field running past the chunk, an event body that is not a metadata stream
// packet, media bytes that give no media data. Bytes after the record are left unread.
//
// An error record throws CmStreamError<0> with the peer's text as detail. A live status report
// that does not parse throws as CmLiveStatusData does, a time a time stamp cannot hold (a search
// record's begin or end, an event packet's header time) throws NmTimeStamp::CmTimeError, and
// errors of the media data factory pass through.
bool DeserializeData(const uint8_t*& cursor, uint64_t size, ImData*& data);
} // namespace NmToolkit
